#!/usr/bin/env bash
# Runs a command on a private PostgreSQL cluster that lives as long as the command: pg_virtualenv
# (postgresql-common) makes it in a temporary folder, as root or not, names it in libpq's
# environment (PGHOST, PGPORT, PGUSER, PGPASSWORD, PGDATABASE) and removes it afterwards. The
# port is chosen here, at random among free ones, so that test runs at once never meet on one.
# Usage: pg_private_cluster.sh COMMAND [ARGS...]
set -euo pipefail
command -v pg_virtualenv >/dev/null || { echo "pg_private_cluster: pg_virtualenv not found (scripts/setup.sh installs postgresql-common)" >&2; exit 1; }
for _ in $(seq 1 50); do
  port=$((20000 + RANDOM % 30000))
  # A port is free when nothing listens on it and no socket file of it is left.
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && [ ! -e "/var/run/postgresql/.s.PGSQL.$port" ]; then
    exec pg_virtualenv -t -c "-p $port" "$@"
  fi
done
echo "pg_private_cluster: no free port found" >&2
exit 1
