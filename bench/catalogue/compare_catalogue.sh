#!/usr/bin/env bash
# Times the catalogue commands on COUNT photographs of 640 x 480 (default 1000):
# - zeljpeg import against the sqlite3 shell inserting the same files with readfile(), one
#   transaction each (both store the bytes as they are);
# - zeljpeg report of the same table against decoding every JPEG and compressing it again at
#   quality 90 with djpeg and cjpeg, with the PDF's size against the stored JPEGs.
# Usage: bench/catalogue/compare_catalogue.sh BUILD_DIR [COUNT] [REPEATS]
# The imports run REPEATS times (default 5), ours and the shell's in turn (each first every other
# time), each into a new database; the medians are compared, with the fastest and slowest run of
# each. ZEL_BENCH_DIR=/dev/shm puts the files in memory.
set -euo pipefail
BUILD=${1:?usage: compare_catalogue.sh BUILD_DIR [COUNT] [REPEATS]}
COUNT=${2:-1000}
REPEATS=${3:-5}
ZELJPEG="$BUILD/tools/zeljpeg/zeljpeg"
work=$(mktemp -d "${ZEL_BENCH_DIR:-${TMPDIR:-/tmp}}/catalogue-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The demonstration's 640 x 480 photograph at ten qualities, cycled to COUNT files.
"$BUILD/tools/demo/zel_demo_photos" "$work"
mkdir "$work/files"
djpeg "$work/harbour.jpg" > "$work/harbour.ppm"
for ((q = 0; q < 10; q++)); do cjpeg -quality $((80 + q)) "$work/harbour.ppm" > "$work/q$q.jpg"; done
for ((i = 0; i < COUNT; i++)); do cp "$work/q$((i % 10)).jpg" "$work/files/$(printf 'p%04d.jpg' "$i")"; done

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.3f to %.3f", low, high }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

for f in "$work"/files/*.jpg; do echo "INSERT INTO photos (name, image) VALUES ('$(basename "$f")', readfile('$f'));"; done > "$work/insert.sql"
ours_runs=() shell_runs=()
import_ours() {
  rm -f "$work/ours.db"
  ours_runs+=("$(seconds "$ZELJPEG" import --quiet "$work/ours.db" photos "$work"/files/*.jpg)")
}
import_shell() {
  rm -f "$work/shell.db"
  sqlite3 "$work/shell.db" "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB)"
  shell_runs+=("$(seconds sqlite3 "$work/shell.db" ".read $work/insert.sql")")
}
load_before=$(load)
# Each side goes first every other time, so that neither always follows the other's writing.
for ((r = 0; r < REPEATS; r++)); do
  if ((r % 2 == 0)); then import_ours; import_shell; else import_shell; import_ours; fi
done
ours=$(median "${ours_runs[@]}")
shell=$(median "${shell_runs[@]}")
printf 'import of %d JPEGs (median of %d): zeljpeg %.3f s (%s), sqlite3 readfile() %.3f s (%s), ratio %.2f; load average %s, then %s\n' \
  "$COUNT" "$REPEATS" "$ours" "$(spread "${ours_runs[@]}")" "$shell" "$(spread "${shell_runs[@]}")" \
  "$(echo "$ours / $shell" | bc -l)" "$load_before" "$(load)"

report=$(seconds "$ZELJPEG" report --quiet "$work/ours.db" photos "$work/report.pdf" --per-page 6)
recode() { for f in "$work"/files/*.jpg; do djpeg "$f" | cjpeg -quality 90 > /dev/null; done; }
again=$(seconds recode)
stored=$(du -cb "$work"/files/*.jpg | tail -1 | cut -f1)
pdf=$(stat -c %s "$work/report.pdf")
printf 'report of %d records: %.2f s, decoding and compressing again %.2f s, ratio %.2f; PDF %d bytes, %.3f of the stored JPEGs\n' \
  "$COUNT" "$report" "$again" "$(echo "$report / $again" | bc -l)" "$pdf" "$(echo "$pdf / $stored" | bc -l)"
