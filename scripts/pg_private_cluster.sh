#!/usr/bin/env bash
# Runs a command on a private PostgreSQL cluster that lives as long as the command: pg_virtualenv
# (postgresql-common) makes it in a temporary folder, as root or not, names it in libpq's
# environment (PGHOST, PGPORT, PGUSER, PGPASSWORD, PGDATABASE) and removes it afterwards. The
# port is chosen here, at random among free ones, so that test runs at once never meet on one.
# Usage: pg_private_cluster.sh COMMAND [ARGS...]
#
# Nothing of the caller's environment reaches another server or changes what the command sees:
# every PG* variable is cleared first (a PGSERVICE, PGSSLMODE or PGHOST of the caller would
# otherwise win over or add to what pg_virtualenv sets), psql reads no start-up file of the
# caller's (~/.psqlrc), and the cluster and the command run in the C.UTF-8 locale (a locale of the
# caller's that the machine lacks makes pg_createcluster refuse to start). When the cluster does
# not start, as when another program took the chosen port in the meantime, it is tried again on
# another port; the command itself runs once.
set -euo pipefail
command -v pg_virtualenv >/dev/null || { echo "pg_private_cluster: pg_virtualenv not found (scripts/setup.sh installs postgresql-common)" >&2; exit 1; }
[ $# -gt 0 ] || { echo "usage: pg_private_cluster.sh COMMAND [ARGS...]" >&2; exit 2; }

while read -r name; do unset "$name"; done < <(compgen -e | grep '^PG' || true)
export PSQLRC=/dev/null
unset LANGUAGE
if locale -a 2>/dev/null | grep -qix 'c\.utf-\?8'; then export LC_ALL=C.UTF-8; else export LC_ALL=C; fi

state=$(mktemp -d "${TMPDIR:-/tmp}/zel-pg-cluster-XXXXXX")
cluster_tmp=${TMPDIR:-/tmp}
[[ $cluster_tmp =~ ^[A-Za-z0-9._/+-]+$ ]] || cluster_tmp=/tmp
child=""
trap '[ -z "$child" ] || kill -TERM "$child" 2>/dev/null; rm -rf "$state"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

for _ in 1 2 3; do
  port=""
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 30000))
    # A port is free when nothing listens on it and no socket file of it is left.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && [ ! -e "/var/run/postgresql/.s.PGSQL.$candidate" ]; then
      port=$candidate
      break
    fi
  done
  [ -n "$port" ] || { echo "pg_private_cluster: no free port found" >&2; exit 1; }
  # The command marks that the cluster is up before it starts. (In the background so that a signal
  # to this script reaches pg_virtualenv, which then stops and removes its cluster; standard input
  # stays the caller's.)
  # pg_virtualenv's own temporary folder goes to /tmp when TMPDIR's path has blanks or shell
  # characters, which it does not quote; the command gets the caller's TMPDIR back.
  TMPDIR=$cluster_tmp pg_virtualenv -t -c "-p $port" \
    bash -c ': >"$0" && if [ -n "$1" ]; then export TMPDIR=$1; else unset TMPDIR; fi && shift && exec "$@"' \
    "$state/started" "${TMPDIR-}" "$@" <&0 &
  child=$!
  status=0
  wait "$child" || status=$?
  child=""
  [ -e "$state/started" ] && exit "$status"
  echo "pg_private_cluster: the cluster on port $port did not start (status $status); trying another port" >&2
done
echo "pg_private_cluster: no cluster started" >&2
exit 1
