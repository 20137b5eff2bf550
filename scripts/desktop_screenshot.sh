#!/usr/bin/env bash
# The picture of zelcatalog in the README (docs/images/zelcatalog.png): the demonstration's
# catalogue (scripts/demo.sh: its photographs, one of them as a bitmap file, and the metafile; the
# generated photographs of tools/demo where the photographs' package is missing), the program shown
# on an X server of its own (x_server.sh) and its window read back with xwd once what it shows has
# settled. The tests run it into the build folder; run it by hand to make the README's picture anew:
#
#   bash scripts/desktop_screenshot.sh build docs/images/zelcatalog.png
#
# Exit status 0 when the picture is written, 77 when a program it needs is missing (the test then
# counts as skipped), 1 otherwise.
set -euo pipefail
BUILD=${1:?usage: desktop_screenshot.sh BUILD_DIR OUT.png}
OUT=${2:?usage: desktop_screenshot.sh BUILD_DIR OUT.png}
for program in Xvfb xauth xdpyinfo xwd xwdtopnm pnmtopng xdotool; do
  if ! command -v "$program" >/dev/null; then
    echo "desktop_screenshot: $program not found (Debian packages xvfb, xauth, x11-utils, x11-apps, netpbm, xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos"
zeljpeg="$BUILD/tools/zeljpeg/zeljpeg"
if bash "$(dirname "$0")/demo_photographs.sh" "$work/photos" >/dev/null 2>&1; then
  "$zeljpeg" convert --quiet --width 1280 "$work/photos/path.jpg" "$work/photos/scan.bmp"
  rm "$work/photos/path.jpg"
  "$BUILD/tools/demo/zel_demo_metafile" "$work/photos/drawing.emf"
  "$zeljpeg" import --quiet --quality 85 "$work/catalogue.db" photos "$work"/photos/*.jpg "$work/photos/scan.bmp" \
    "$work/photos/drawing.emf"
else
  rm -rf "$work/photos" && mkdir "$work/photos"
  "$BUILD/tools/demo/zel_demo_photos" "$work/photos" >/dev/null
  "$zeljpeg" import --quiet "$work/catalogue.db" photos "$work"/photos/*.jpg
fi
export ZELCATALOG="$BUILD/tools/zelcatalog/zelcatalog" DATABASE="$work/catalogue.db" WORK="$work"

# On the server: start the program, wait for its window, read it until two readings agree, close it.
bash "$(dirname "$0")/x_server.sh" -screen 0 1024x768x24 -- bash -c '
  set -uo pipefail
  "$ZELCATALOG" "$DATABASE" 2>"$WORK/stderr" &
  pid=$!
  window=""
  for _ in $(seq 300); do
    # (mapped: a window not yet shown cannot be read)
    window=$(xdotool search --onlyvisible --name "^catalogue\.db - photos\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break  # the program ended without a window
    sleep 0.1
  done
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null; cat "$WORK/stderr" >&2; echo "desktop_screenshot: no window" >&2; exit 1
  fi
  # Two readings in a row that agree; a reading that fails counts as none.
  settled=""
  : >"$WORK/previous.ppm"
  for _ in $(seq 150); do
    if xwd -silent -id "$window" 2>/dev/null | xwdtopnm 2>/dev/null >"$WORK/window.ppm" && [ -s "$WORK/window.ppm" ]; then
      cmp -s "$WORK/window.ppm" "$WORK/previous.ppm" && settled=1 && break
      mv "$WORK/window.ppm" "$WORK/previous.ppm"
    fi
    sleep 0.2
  done
  xdotool windowclose "$window"
  wait "$pid" || exit
  [ -n "$settled" ] || { echo "desktop_screenshot: the window did not settle" >&2; exit 1; }
'
pnmtopng -compression 9 "$work/window.ppm" >"$work/zelcatalog.png"
mv "$work/zelcatalog.png" "$OUT"
echo "desktop_screenshot: $OUT"
