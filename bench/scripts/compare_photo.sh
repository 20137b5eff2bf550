#!/usr/bin/env bash
# Times the photograph commands as whole processes on one 12-megapixel photo-like picture (JPEG
# quality 90, 4:2:0), and prints wall time and peak memory with their ratios:
#   zeljpeg transform --rotate 90                       vs jpegtran -rotate 90 (the same bytes, checked)
#   zeljpeg show of the photograph tagged "Rotate 90 CW" vs zeljpeg show of it untagged (both upright
#                                                          by default; the turned one is checked by size)
# Usage: bench/scripts/compare_photo.sh BUILD_DIR [RUNS]
# Wall time is the median of RUNS runs (default 9), the two taking turns; peak memory is the largest
# resident set of a run.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
runs=${2:-9}
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_programs "$build" cjpeg jpegtran exiftool python3 cmp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$photo" "$work/photo.ppm"
cjpeg -quality 90 -outfile "$work/photo.jpg" "$work/photo.ppm"
rm "$work/photo.ppm"
# The same photograph with an EXIF block saying "Rotate 90 CW", and with one saying "as stored".
cp "$work/photo.jpg" "$work/plain.jpg"
exiftool -q -overwrite_original -Orientation#=1 "$work/plain.jpg"
cp "$work/photo.jpg" "$work/turned.jpg"
exiftool -q -overwrite_original -Orientation#=6 "$work/turned.jpg"
"$zeljpeg" import --quiet "$work/plain.db" photos "$work/plain.jpg"
"$zeljpeg" import --quiet "$work/turned.db" photos "$work/turned.jpg"

PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}" python3 - "$work" "$zeljpeg" "$runs" <<'PY'
import statistics, struct, subprocess, sys

work, zeljpeg, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
j = f"{work}/photo.jpg"
# name, first, second (the base of the ratio), check after the runs
pairs = [
    ("transform --rotate 90", [zeljpeg, "transform", "--rotate", "90", j, f"{work}/ours.jpg"],
     ["jpegtran", "-rotate", "90", "-outfile", f"{work}/ref.jpg", j], "bytes"),
    ("show, tagged Rotate 90 CW", [zeljpeg, "show", f"{work}/turned.db", "photos", f"{work}/turned.bmp"],
     [zeljpeg, "show", f"{work}/plain.db", "photos", f"{work}/plain.bmp"], "turned"),
]

from process_timing import run

def bmp_size(path):
    with open(path, "rb") as f:
        header = f.read(26)
    return struct.unpack("<ii", header[18:26])

print(f"{'':30}{'first s':>10}{'second s':>10}{'time ratio':>11}{'first MB':>10}{'second MB':>11}")
for name, first, second, check in pairs:
    times_a, times_b, mem_a, mem_b = [], [], [], []
    run(first), run(second)  # warm the page cache
    for _ in range(runs):
        t, m = run(first); times_a.append(t); mem_a.append(m)
        t, m = run(second); times_b.append(t); mem_b.append(m)
    if check == "bytes" and subprocess.run(["cmp", "-s", f"{work}/ours.jpg", f"{work}/ref.jpg"]).returncode != 0:
        sys.exit(f"{name}: zeljpeg's output differs from jpegtran's")
    if check == "turned":
        w, h = bmp_size(first[-1])
        pw, ph = bmp_size(second[-1])
        if (w, h) != (ph, pw):
            sys.exit(f"{name}: the tagged photograph was not turned ({w}x{h} against {pw}x{ph})")
    ta, tb = statistics.median(times_a), statistics.median(times_b)
    print(f"{name:30}{ta:10.3f}{tb:10.3f}{ta / tb:11.3f}{max(mem_a) / 1024:10.1f}{max(mem_b) / 1024:11.1f}")
PY
