#!/usr/bin/env bash
# Starts and stops X servers in a loop, as other programs on a busy machine do, so that what runs
# beside it shows whether it keeps to servers of its own (tests/x11/ServersSideBySide.sh, and by
# hand beside a whole test run):
#
#   bash scripts/x_server_churn.sh [SECONDS [FIRST LAST [WORKERS]]]
#
# Runs for SECONDS (0, the default: until stopped) with WORKERS workers (default 6), each starting
# one server at a time and stopping it after up to 0.3 s, in turn: on a display number drawn from
# FIRST..LAST (default 0..15, where servers that pick a free display find one first) with a lock
# file, as a program that chose the number itself does; on such a number without a lock file, as
# a server that picked its display (-displayfd) holds it; and on a display the server picks. Stopping
# the script (SIGTERM, SIGINT) stops its servers.
set -uo pipefail
seconds=${1:-0}
first=${2:-0}
last=${3:-15}
workers=${4:-6}
command -v Xvfb >/dev/null || { echo "x_server_churn: Xvfb not found (Debian package xvfb)" >&2; exit 77; }

worker() {
  local kind=$1 server="" end=$((SECONDS + seconds))
  trap '[ -n "$server" ] && kill -KILL "$server" 2>/dev/null && wait "$server" 2>/dev/null; exit 0' TERM INT
  while [ "$seconds" -eq 0 ] || [ "$SECONDS" -lt "$end" ]; do
    local number=$((first + RANDOM % (last - first + 1)))
    case $kind in
      0) Xvfb ":$number" -nolisten tcp >/dev/null 2>&1 & ;;
      1) Xvfb ":$number" -nolock -nolisten tcp >/dev/null 2>&1 & ;;
      2) Xvfb -displayfd 1 -nolisten tcp >/dev/null 2>&1 & ;;
    esac
    server=$!
    sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
  done
}

pids=()
for i in $(seq "$workers"); do
  worker $((i % 3)) 2>/dev/null &
  pids+=($!)
done
trap 'trap - EXIT; kill -TERM "${pids[@]}" 2>/dev/null; wait; exit 0' TERM INT EXIT
wait
