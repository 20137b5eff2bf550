#!/usr/bin/env bash
# Sets up the machine, builds the package and runs the zeljpeg command on a picture it makes
# itself: decoding in every output type and encoding back. Prints where the files went.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the two programs the demonstration runs; the compiler's output is shown only when it fails.
echo "demo: building zeljpeg"
log=$(mktemp)
if ! cmake --build build -j"$(nproc)" --target zeljpeg zel_demo_metafile >"$log" 2>&1; then
  cat "$log"
  rm -f "$log"
  exit 1
fi
rm -f "$log"

ZELJPEG=build/tools/zeljpeg/zeljpeg
OUT=${DEMO_OUT:-out/demo}
mkdir -p "$OUT"

# A photo-like test picture, made here: a gradient with a disc and stripes, as a JPEG.
python3 - "$OUT/picture.ppm" <<'PY'
import math, sys
w, h = 640, 480
rows = bytearray()
for y in range(h):
    for x in range(w):
        fx, fy = x / (w - 1), y / (h - 1)
        r, g = int(255 * fx), int(255 * fy)
        b = int(128 + 100 * math.sin(6.28 * (fx + fy)))
        if (fx - 0.6) ** 2 + (fy - 0.4) ** 2 < 0.04:
            r, g, b = 250, 240, 30
        if (x // 7) % 5 == 0 and fy > 0.7:
            r = g = b = 20
        rows += bytes((r, g, b))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h) + rows)
PY
cjpeg -quality 90 -outfile "$OUT/picture.jpg" "$OUT/picture.ppm"

"$ZELJPEG" info "$OUT/picture.jpg"
for type in 24bit 8bit 4bit grayscale; do
  "$ZELJPEG" decode --quiet --output "$type" "$OUT/picture.jpg" "$OUT/picture-$type.bmp"
done
"$ZELJPEG" encode --quiet --quality 85 --comment "made by the zeljpeg demo" "$OUT/picture-24bit.bmp" "$OUT/reencoded.jpg"
"$ZELJPEG" encode --quiet --grayscale --progressive "$OUT/picture-8bit.bmp" "$OUT/grey-progressive.jpg"
"$ZELJPEG" info "$OUT/reencoded.jpg"

# A metafile drawn by the stand-in's graphics classes, rendered and compressed through the picture
# framework, and the JPEG converted back to a bitmap file on a 256-colour display.
build/tools/demo/zel_demo_metafile "$OUT/drawing.emf"
"$ZELJPEG" convert --quiet --width 800 --height 500 "$OUT/drawing.emf" "$OUT/drawing.jpg"
"$ZELJPEG" convert --quiet --display 8 "$OUT/drawing.jpg" "$OUT/drawing-256-colours.bmp"
"$ZELJPEG" convert --quiet --crop 100,100,420,340 "$OUT/picture.jpg" "$OUT/picture-cropped.jpg"
echo
echo "demo: files written to $OUT:"
ls -l "$OUT"
