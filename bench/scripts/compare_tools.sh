#!/usr/bin/env bash
# Times zeljpeg against the reference tools as whole processes on one 12-megapixel photo-like
# picture (JPEG quality 90, 4:2:0), and prints wall time and peak memory with their ratios:
#   zeljpeg decode                      vs djpeg -bmp
#   zeljpeg decode --output grayscale   vs djpeg -grayscale -bmp
#   zeljpeg decode --output 8bit        vs djpeg -colors 64 -bmp
#   zeljpeg encode --quality 90         vs cjpeg -quality 90
# and the three decodes again with /dev/null as the output, to show the cost of the file apart.
# Then, when the codec benchmark is built, runs it and prints the components' time over TurboJPEG's.
#
# Usage: bench/scripts/compare_tools.sh BUILD_DIR [RUNS]
# Wall time is the median of RUNS runs (default 9), ours and the reference taking turns; peak memory
# is the largest resident set of a run (the same figure as GNU time's "Maximum resident set size").
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
runs=${2:-9}
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_programs "$build" djpeg cjpeg python3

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
ours_out, ref_out = f"{work}/ours.out", f"{work}/ref.out"
pairs = [
    ("decode 24-bit", [zeljpeg, "decode", "--quiet", j, ours_out], ["djpeg", "-bmp", "-outfile", ref_out, j], True),
    ("decode grayscale", [zeljpeg, "decode", "--quiet", "--output", "grayscale", j, ours_out],
     ["djpeg", "-grayscale", "-bmp", "-outfile", ref_out, j], False),
    ("decode 8-bit", [zeljpeg, "decode", "--quiet", "--output", "8bit", j, ours_out],
     ["djpeg", "-colors", "64", "-bmp", "-outfile", ref_out, j], False),
    ("encode q90", [zeljpeg, "encode", "--quiet", "--quality", "90", b, ours_out],
     ["cjpeg", "-quality", "90", "-outfile", ref_out, b], True),
]
# The same decodes without the cost of writing the file: grey and 8-bit files of a colour image are
# three times the reference's size, since the components size their pixel block for three bytes a
# pixel and ConvertToDIB writes all of it.
for name, ours, ref, _ in pairs[:3]:
    pairs.append((name + " >null", ours[:-1] + ["/dev/null"], [("/dev/null" if a == ref_out else a) for a in ref], False))

from process_timing import run

print(f"{'':24}{'zeljpeg s':>10}{'reference s':>12}{'time ratio':>11}{'zeljpeg MB':>12}{'reference MB':>13}{'memory +MB':>11}")
for name, ours, ref, same_bytes in pairs:
    times_o, times_r, mem_o, mem_r = [], [], [], []
    run(ours), run(ref)  # warm the page cache
    for _ in range(runs):
        t, m = run(ours); times_o.append(t); mem_o.append(m)
        t, m = run(ref); times_r.append(t); mem_r.append(m)
    # Compared by cmp: reading the files here would grow this process, whose peak the children's
    # figures would then inherit.
    if same_bytes and subprocess.run(["cmp", "-s", ours_out, ref_out]).returncode != 0:
        sys.exit(f"{name}: zeljpeg's output differs from the reference's")
    to, tr = statistics.median(times_o), statistics.median(times_r)
    mo, mr = max(mem_o) / 1024, max(mem_r) / 1024
    print(f"{name:24}{to:10.3f}{tr:12.3f}{to / tr:11.3f}{mo:12.1f}{mr:13.1f}{mo - mr:+11.1f}")
PY

bench=$build/bench/codec/codec_bench
if [ -x "$bench" ]; then
  json=$work/codec.json
  "$bench" --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
  python3 - "$json" <<'PY'
import json, sys
median = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        median[b["run_name"].split("/")[0]] = b["real_time"]
print()
print("In one process, median of 10 repetitions, interleaved (ms):")
for name, t in median.items():
    print(f"  {name:40}{t:9.1f}")
def ratio(a, b, what):
    if a in median and b in median:
        print(f"  {what:58}{median[a] / median[b]:6.3f}")
print("Ratios:")
ratio("BM_Decode_ReadDIBitmapFromStream", "BM_Decode_tjDecompress2", "ReadDIBitmapFromStream / tjDecompress2")
ratio("BM_Decode_ReadDIBitmap_BlockReused", "BM_Decode_tjDecompress2", "ReadDIBitmap, block reused / tjDecompress2")
ratio("BM_Decode_ReadDIBitmapFromStream", "BM_Decode_tjDecompress2_FreshBlock", "ReadDIBitmapFromStream / tjDecompress2, fresh block")
ratio("BM_Encode_WriteDIBitmap", "BM_Encode_tjCompress2_AccurateDCT", "WriteDIBitmap / tjCompress2, both accurate DCT")
ratio("BM_Encode_WriteDIBitmap_FastDCT", "BM_Encode_tjCompress2", "WriteDIBitmap / tjCompress2, both fast DCT (tj default)")
ratio("BM_Encode_WriteDIBitmap", "BM_Encode_tjCompress2", "WriteDIBitmap (accurate DCT) / tjCompress2 (its default)")
PY
fi
