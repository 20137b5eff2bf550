#!/usr/bin/env bash
# X servers started side by side by scripts/x_server.sh, while another program starts and stops
# servers beside them (scripts/x_server_churn.sh): each command runs on a server of its own (told apart by its screen's size, for the whole
# time it runs) that admits no client without its cookie. Exit status 77 (skipped) when a program
# it needs is missing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for program in Xvfb xauth xdpyinfo; do
  command -v "$program" >/dev/null || { echo "ServersSideBySide: $program not found" >&2; exit 77; }
done
# Beside: servers on the numbers free servers are found at first, and on those that programs which
# pick a number of their own chose so far (100 + their process number % 800).
bash "$root/scripts/x_server_churn.sh" 0 0 15 6 &
low=$!
bash "$root/scripts/x_server_churn.sh" 0 100 899 12 &
high=$!
trap 'kill -TERM "$low" "$high" 2>/dev/null; wait' EXIT

# On its server: the screen is its own now and a moment later, and a client without the cookie is
# refused.
check='
  own="dimensions: *$1x300 pixels"
  xdpyinfo | grep -q "$own" || { echo "$DISPLAY: not the server of width $1" >&2; exit 1; }
  if XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; then echo "$DISPLAY admits any client" >&2; exit 1; fi
  sleep 0.3
  xdpyinfo | grep -q "$own" || { echo "$DISPLAY: no longer the server of width $1" >&2; exit 1; }'
failed=0
for round in 1 2 3 4 5; do
  pids=()
  for i in $(seq 10); do
    width=$((400 + round * 20 + i))
    bash "$root/scripts/x_server.sh" -screen 0 "${width}x300x24" -- bash -c "$check" check "$width" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=$((failed + 1))
  done
done
[ "$failed" -eq 0 ] || { echo "ServersSideBySide: $failed of 50 commands failed" >&2; exit 1; }
echo "ServersSideBySide: 50 commands, each on its own server"
