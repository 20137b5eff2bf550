#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb). The server picks a free display itself and
# reports it (-displayfd): it binds the display's socket or moves on to the next number, so servers
# started side by side, by this script or by anything else on the machine, never end up on one
# display. It admits only clients that show the cookie of a fresh authority file, and the command
# starts once the server answers, with DISPLAY and XAUTHORITY set. When the command ends the server
# is stopped and waited for, and the script exits with the command's status. Used by the X11 tests
# (tests/x11/XServer.cpp) and scripts/desktop_screenshot.sh.
#
#   bash scripts/x_server.sh [XVFB_ARGUMENTS...] -- COMMAND [ARGUMENTS...]
#   bash scripts/x_server.sh -screen 0 1024x768x24 -- xdpyinfo
#
# Exit status: the command's; 70 when no server could be started (what Xvfb said goes to standard
# error). Needs Xvfb, xauth and xdpyinfo (Debian packages xvfb, xauth, x11-utils).
set -uo pipefail
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: x_server.sh [XVFB_ARGUMENTS...] -- COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/zel-x-server-XXXXXX") || exit 70
pid=""
stop_server() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}
trap 'stop_server; rm -rf "$dir"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server reads the cookie from its own file (it takes every entry there, whatever display it
# names); the command's file names the display the server reports.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$dir/server" && : >"$dir/client" || exit 70
xauth -q -f "$dir/server" add :0 . "$cookie" || exit 70

display=""
for attempt in 1 2 3; do
  : >"$dir/display"
  # -noreset: without it the server resets whenever its last client goes (the check below is the
  # first), and a client connecting meanwhile may be refused. Standard output too goes to the log:
  # the command's output is the script's alone.
  Xvfb -displayfd 3 -auth "$dir/server" -nolisten tcp -noreset "${server_args[@]}" 3>"$dir/display" >"$dir/log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    read -r number <"$dir/display" 2>/dev/null && [ -n "$number" ] && display=":$number" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$display" ] && break
  stop_server
  echo "x_server: Xvfb did not start (attempt $attempt):" >&2
  cat "$dir/log" >&2
done
[ -n "$display" ] || exit 70

xauth -q -f "$dir/client" add "$display" . "$cookie" || exit 70
export DISPLAY=$display XAUTHORITY=$dir/client
answered=""
for _ in $(seq 200); do
  xdpyinfo >/dev/null 2>&1 && answered=1 && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$answered" ]; then
  echo "x_server: the X server on $display does not answer:" >&2
  cat "$dir/log" >&2
  exit 70
fi

"$@"
status=$?
stop_server
exit "$status"
