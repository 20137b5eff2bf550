#!/usr/bin/env bash
# The main job: sets up the machine, builds the programs it runs, and keeps a photo catalogue in a
# SQLite file through the package's components: photographs (and a bitmap and a metafile) imported,
# a grid page and one record shown as the data-aware image control paints them, one record's image
# replaced and another's removed, the catalogue printed to PDF. Then a few of the codec commands.
# Prints where the files went.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs the demonstration runs; the compiler's output is shown only when it fails.
echo "demo: building zeljpeg and zelcatalog"
log=$(mktemp)
if ! cmake --build build -j"$(nproc)" --target zeljpeg zelcatalog zel_demo_metafile >"$log" 2>&1; then
  cat "$log"
  rm -f "$log"
  exit 1
fi
rm -f "$log"

ZELJPEG=build/tools/zeljpeg/zeljpeg
OUT=${DEMO_OUT:-out/demo}
rm -rf "$OUT"
mkdir -p "$OUT/photos"
DB="$OUT/catalogue.db"

# Eleven photographs of 2560 x 1600 (two of them progressive JPEG files), the wallpapers of the
# Debian package plasma-workspace-wallpapers that are photographs; one of them goes in as a bitmap
# file of 1280 x 800 instead. Then a metafile drawn by the stand-in's graphics classes.
bash scripts/demo_photographs.sh "$OUT/photos" >/dev/null
"$ZELJPEG" convert --quiet --width 1280 "$OUT/photos/path.jpg" "$OUT/photos/scan.bmp"
rm "$OUT/photos/path.jpg"
build/tools/demo/zel_demo_metafile "$OUT/photos/drawing.emf"

echo "demo: zeljpeg import $DB photos (12 pictures)"
"$ZELJPEG" import --quality 85 "$DB" photos "$OUT"/photos/*.jpg "$OUT/photos/scan.bmp" "$OUT/photos/drawing.emf"
sqlite3 "$DB" "SELECT printf('  %2d  %-24s %7d bytes', id, name, length(image)) FROM photos"

echo "demo: zeljpeg show: a grid page of 4 x 3 copies, and record 1 at its own size"
"$ZELJPEG" show "$DB" photos "$OUT/grid.png" --grid 4x3 --size 160x120
"$ZELJPEG" show "$DB" photos "$OUT/record-1.png" --id 1

echo "demo: zeljpeg set: record 4's image replaced with the metafile (and renamed), record 7's removed"
"$ZELJPEG" set "$DB" photos --id 4 "$OUT/photos/drawing.emf" --name drawing.emf
"$ZELJPEG" set "$DB" photos --id 7 --clear
"$ZELJPEG" show "$DB" photos "$OUT/grid-after-set.png" --grid 4x3 --size 160x120

echo "demo: zeljpeg report: the catalogue printed to PDF"
"$ZELJPEG" report --quiet "$DB" photos "$OUT/catalogue.pdf" --title "Demo catalogue" --per-page 5
if command -v pdfinfo >/dev/null; then pdfinfo "$OUT/catalogue.pdf" | grep -E '^(Title|Pages|File size):' | sed 's/^/  /'; fi

# The codec commands on one photograph: its header (with what its EXIF and ICC data say), every
# output type at half its size (1280 x 800, the codec's DCT scaling), and back to JPEG.
echo "demo: zeljpeg info, decode, encode and convert"
"$ZELJPEG" info "$OUT/photos/kite.jpg" | sed 's/^/  /'
for type in 24bit 8bit 4bit grayscale; do
  "$ZELJPEG" decode --quiet --scale 1/2 --output "$type" "$OUT/photos/kite.jpg" "$OUT/kite-$type.bmp"
done
"$ZELJPEG" encode --quiet --quality 85 --comment "made by the zeljpeg demo" "$OUT/kite-24bit.bmp" "$OUT/reencoded.jpg"
"$ZELJPEG" convert --quiet --width 800 --height 500 "$OUT/photos/drawing.emf" "$OUT/drawing.jpg"
"$ZELJPEG" convert --quiet --display 8 "$OUT/drawing.jpg" "$OUT/drawing-256-colours.bmp"
echo
echo "demo: files written to $OUT:"
ls -l "$OUT"
echo "demo: on a desktop, the catalogue in a window: build/tools/zelcatalog/zelcatalog $DB"
