#!/usr/bin/env bash
# Times zeljpeg convert against the reference tools as whole processes on one 12-megapixel
# photo-like picture (JPEG quality 90, 4:2:0), and prints wall time and peak memory with their ratios:
#   zeljpeg convert photo.jpg out.bmp                  vs djpeg -bmp
#   zeljpeg convert --display 24 photo.jpg out.bmp     vs djpeg -bmp (the same pixel rows, checked)
#   zeljpeg convert --quality 90 photo.bmp out.jpg     vs cjpeg -quality 90 (the same bytes, checked)
# On the default display of 32 bits the bitmap made for the display, and so the file written, has four
# bytes a pixel where djpeg writes three; the --display 24 row shows the cost apart from that.
#
# Usage: bench/scripts/compare_convert.sh BUILD_DIR [RUNS]
# Wall time is the median of RUNS runs (default 9), ours and the reference taking turns; peak memory
# is the largest resident set of a run (the same figure as GNU time's "Maximum resident set size").
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
runs=${2:-9}
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_programs "$build" djpeg cjpeg python3 cmp

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$photo" "$work/photo.ppm"
cjpeg -quality 90 -outfile "$work/photo.jpg" "$work/photo.ppm"
djpeg -bmp -outfile "$work/photo.bmp" "$work/photo.jpg"
rm "$work/photo.ppm"

PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}" python3 - "$work" "$zeljpeg" "$runs" <<'PY'
import os, statistics, subprocess, sys, time

work, zeljpeg, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
j, b = f"{work}/photo.jpg", f"{work}/photo.bmp"
ours_bmp, ours_jpg, ref_out = f"{work}/ours.bmp", f"{work}/ours.jpg", f"{work}/ref.out"
# name, ours, reference, how the outputs are compared: "bytes", "pixels" (the rows after the 54-byte
# headers of two 24-bit files, whose image-size fields differ) or None.
pairs = [
    ("jpg to bmp", [zeljpeg, "convert", "--quiet", j, ours_bmp], ["djpeg", "-bmp", "-outfile", ref_out, j], None),
    ("jpg to bmp, 24-bit display", [zeljpeg, "convert", "--quiet", "--display", "24", j, ours_bmp],
     ["djpeg", "-bmp", "-outfile", ref_out, j], "pixels"),
    ("bmp to jpg q90", [zeljpeg, "convert", "--quiet", "--quality", "90", b, ours_jpg],
     ["cjpeg", "-quality", "90", "-outfile", ref_out, b], "bytes"),
]

from process_timing import run

print(f"{'':30}{'zeljpeg s':>10}{'reference s':>12}{'time ratio':>11}{'zeljpeg MB':>12}{'reference MB':>13}{'memory +MB':>11}")
for name, ours, ref, compare in pairs:
    times_o, times_r, mem_o, mem_r = [], [], [], []
    run(ours), run(ref)  # warm the page cache
    for _ in range(runs):
        t, m = run(ours); times_o.append(t); mem_o.append(m)
        t, m = run(ref); times_r.append(t); mem_r.append(m)
    # Compared by cmp: reading the files here would grow this process, whose peak the children's
    # figures would then inherit.
    if compare:
        skip = ["-i", "54"] if compare == "pixels" else []
        if subprocess.run(["cmp", "-s", *skip, ours[-1], ref_out]).returncode != 0:
            sys.exit(f"{name}: zeljpeg's output differs from the reference's")
    to, tr = statistics.median(times_o), statistics.median(times_r)
    mo, mr = max(mem_o) / 1024, max(mem_r) / 1024
    print(f"{name:30}{to:10.3f}{tr:12.3f}{to / tr:11.3f}{mo:12.1f}{mr:13.1f}{mo - mr:+11.1f}")
PY
