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
if ! cmake --build build -j"$(nproc)" --target zeljpeg zelcatalog zel_demo_metafile zel_demo_photos >"$log" 2>&1; then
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

# A dozen photographs of several sizes (one grey, one progressive, one CMYK), a metafile drawn by
# the stand-in's graphics classes, and a bitmap file.
build/tools/demo/zel_demo_photos "$OUT/photos"
build/tools/demo/zel_demo_metafile "$OUT/photos/drawing.emf"
"$ZELJPEG" convert --quiet "$OUT/photos/lantern.jpg" "$OUT/photos/scan.bmp"

echo "demo: zeljpeg import $DB photos (14 pictures)"
"$ZELJPEG" import --quality 85 "$DB" photos "$OUT"/photos/*.jpg "$OUT/photos/scan.bmp" "$OUT/photos/drawing.emf"
sqlite3 "$DB" "SELECT printf('  %2d  %-24s %7d bytes', id, name, length(image)) FROM photos"

echo "demo: zeljpeg show: a grid page of 4 x 3 copies, and record 1 at its own size"
"$ZELJPEG" show "$DB" photos "$OUT/grid.png" --grid 4x3 --size 160x120
"$ZELJPEG" show "$DB" photos "$OUT/record-1.png" --id 1

echo "demo: zeljpeg set: record 4's image replaced with the metafile, record 7's removed"
"$ZELJPEG" set "$DB" photos --id 4 "$OUT/photos/drawing.emf"
"$ZELJPEG" set "$DB" photos --id 7 --clear
"$ZELJPEG" show "$DB" photos "$OUT/grid-after-set.png" --grid 4x3 --size 160x120

echo "demo: zeljpeg report: the catalogue printed to PDF"
"$ZELJPEG" report --quiet "$DB" photos "$OUT/catalogue.pdf" --title "Demo catalogue" --per-page 5
if command -v pdfinfo >/dev/null; then pdfinfo "$OUT/catalogue.pdf" | grep -E '^(Title|Pages|File size):' | sed 's/^/  /'; fi

# The codec commands on one photograph: its header, every output type, and back to JPEG.
echo "demo: zeljpeg info, decode, encode and convert"
"$ZELJPEG" info "$OUT/photos/harbour.jpg" | sed 's/^/  /'
for type in 24bit 8bit 4bit grayscale; do
  "$ZELJPEG" decode --quiet --output "$type" "$OUT/photos/harbour.jpg" "$OUT/harbour-$type.bmp"
done
"$ZELJPEG" encode --quiet --quality 85 --comment "made by the zeljpeg demo" "$OUT/harbour-24bit.bmp" "$OUT/reencoded.jpg"
"$ZELJPEG" convert --quiet --width 800 --height 500 "$OUT/photos/drawing.emf" "$OUT/drawing.jpg"
"$ZELJPEG" convert --quiet --display 8 "$OUT/drawing.jpg" "$OUT/drawing-256-colours.bmp"
echo
echo "demo: files written to $OUT:"
ls -l "$OUT"
echo "demo: on a desktop, the catalogue in a window: build/tools/zelcatalog/zelcatalog $DB"
