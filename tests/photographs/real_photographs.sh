#!/usr/bin/env bash
# real_photographs.sh ZELJPEG SOURCE_DIR: zeljpeg on camera photographs (the demonstration's, taken
# from plasma-workspace-wallpapers by scripts/demo_photographs.sh) against the reference tools that
# read and write the same files: djpeg and cjpeg for the codec commands, jpegtran for the lossless
# transforms, exiftool for what `info` and `list` read from the camera's metadata, sqlite3 for what
# the catalogue stores. Every comparison is byte for byte or value for value; the first difference
# fails the test with the photograph and the command that made it.
# Exits 77 (skipped) when the photographs are not installed.
set -euo pipefail

zeljpeg=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zel-photographs-XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! bash "$source/scripts/demo_photographs.sh" "$work/in" >"$work/names" 2>"$work/why"; then
  echo "skipped: $(head -n 1 "$work/why")"
  exit 77
fi
for tool in djpeg cjpeg jpegtran exiftool sqlite3 bmptopnm; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# same DESCRIPTION OURS REFERENCE: the two files are equal byte for byte.
same() {
  cmp -s "$2" "$3" || fail "$1 ($(cmp "$2" "$3" 2>&1 | head -n 1))"
}

# The decoder's options and the reference decoder's, pairwise. A bitmap file of colour output is
# compared byte for byte too; one of quantized colours by its pixels (bmptopnm), as ours may be
# written at another depth with the same colours. Grey photographs decode to the 64-level grey
# palette of the bitmap output, by design unlike djpeg's 256 levels: only their PNM is compared.
decode_cases=(
  "--pnm|-pnm"
  "|-bmp|colour"
  "--pnm --scale 1/2|-pnm -scale 1/2"
  "--pnm --scale 3/8|-pnm -scale 3/8"
  "--pnm --scale 1/8|-pnm -scale 1/8"
  "--pnm --dct float --nosmooth|-pnm -dct float -nosmooth"
  "--colors 256|-pnm -colors 256|colour pixels"
  "--colors 16 --onepass --dither ordered|-pnm -colors 16 -onepass -dither ordered|colour pixels"
)
encode_cases=(
  "|"
  "--quality 95 --progressive|-quality 95 -progressive"
  "--grayscale --optimize|-grayscale -optimize"
)
transform_cases=(
  "--rotate 90|-rotate 90"
  "--rotate 270 --trim|-rotate 270 -trim"
  "--flip horizontal --copy all|-flip horizontal -copy all"
  "--transpose --copy none|-transpose -copy none"
  "--crop 640x480+101+77 --copy all|-crop 640x480+101+77 -copy all"
  "--grayscale --progressive|-grayscale -progressive"
)

# exiftool's value of TAG in photograph NAME (read once per photograph, into NAME/exif).
tags=(ImageWidth ImageHeight ColorComponents Make Model DateTimeOriginal ISO FNumber ExposureTime ProfileDescription)
read_exif() { exiftool -q -q -m -s -s "${tags[@]/#/-}" "$1" >"$work/$(basename "$1" .jpg)/exif"; }
exif() { sed -n "s/^$1: //p" "$work/$(basename "$2" .jpg)/exif"; }

# against COMMAND TOOL INPUT CASE...: zeljpeg COMMAND and TOOL on INPUT for each case
# "OURS|THEIRS[|KIND]"; KIND colour skips grey photographs, KIND ending in pixels compares the
# pixels of our bitmap file. Uses the loop's photograph: name, out, components.
against() {
  local command=$1 tool=$2 input=$3 case ours theirs kind
  shift 3
  for case in "$@"; do
    IFS='|' read -r ours theirs kind <<<"$case"
    if [[ $kind == colour* ]] && [ "$components" = 1 ]; then continue; fi
    # shellcheck disable=SC2086
    "$zeljpeg" "$command" $ours "$input" "$out/ours" || { fail "$name: zeljpeg $command $ours"; continue; }
    if [[ $kind == *pixels ]]; then bmptopnm "$out/ours" >"$out/ours.ppm" 2>/dev/null; mv "$out/ours.ppm" "$out/ours"; fi
    # shellcheck disable=SC2086
    "$tool" $theirs "$input" >"$out/theirs"
    same "$name: zeljpeg $command $ours against $tool $theirs" "$out/ours" "$out/theirs"
  done
}

photos=()
for photo in "$work"/in/*.jpg; do
  photos+=("$photo")
  name=$(basename "$photo" .jpg)
  out="$work/$name"
  mkdir -p "$out"
  read_exif "$photo"

  components=$(exif ColorComponents "$photo")
  against decode djpeg "$photo" "${decode_cases[@]}"
  djpeg -pnm "$photo" >"$out/pixels.ppm"
  against encode cjpeg "$out/pixels.ppm" "${encode_cases[@]}"
  against transform jpegtran "$photo" "${transform_cases[@]}"

  # What info reads from the header and the camera's EXIF block, against exiftool.
  "$zeljpeg" info "$photo" >"$out/info"
  field() { sed -n "s/^$1: //p" "$out/info"; }
  [ "$(field width)x$(field height)" = "$(exif ImageWidth "$photo")x$(exif ImageHeight "$photo")" ] ||
    fail "$name: info size $(field width)x$(field height)"
  for pair in "make|Make" "model|Model" "date taken|DateTimeOriginal" "iso|ISO" "f-number|FNumber" \
    "exposure time|ExposureTime" "icc description|ProfileDescription"; do
    key=${pair%%|*} tag=${pair#*|}
    expected=$(exif "$tag" "$photo")
    [ "$(field "$key")" = "$expected" ] || fail "$name: info '$key' is '$(field "$key")', exiftool's $tag '$expected'"
  done
done
[ ${#photos[@]} -gt 0 ] || { echo "skipped: no photographs"; exit 77; }

# The catalogue: every photograph stored byte for byte (sqlite3's writefile as the reader), listed
# with exiftool's size and date, and exported back unchanged.
db="$work/catalogue.db"
"$zeljpeg" import "$db" photos "${photos[@]}" >/dev/null
"$zeljpeg" list "$db" photos --format csv >"$work/list.csv"
mkdir "$work/export"
"$zeljpeg" export "$db" photos "$work/export" >/dev/null
for photo in "${photos[@]}"; do
  base=$(basename "$photo")
  # shellcheck disable=SC2016
  sqlite3 "$db" "SELECT writefile('$work/stored.jpg', image) FROM photos WHERE name = '$base'" >/dev/null
  same "$base: the stored BLOB" "$work/stored.jpg" "$photo"
  same "$base: the exported file" "$work/export/$base" "$photo"
  expected="$base,$(stat -c %s "$photo"),$(exif ImageWidth "$photo"),$(exif ImageHeight "$photo"),$(exif DateTimeOriginal "$photo")"
  grep -qxF -- "$(grep -F ",$base," "$work/list.csv" | cut -d, -f2-)" <<<"$expected" ||
    fail "$base: list says '$(grep -F ",$base," "$work/list.csv")', expected '…,$expected'"
done

if ((failures)); then
  echo "$failures difference(s) on ${#photos[@]} photographs" >&2
  exit 1
fi
echo "${#photos[@]} photographs: decode, encode, transform, info, import, list and export agree with the reference tools"
