#!/usr/bin/env bash
# Runs the data-aware image benchmark (5 repetitions, interleaved in random order) and prints the
# bound control's time over LoadPictureFromStream's on the same bytes, and the memory figures.
# Usage: bench/dbjpeg/ratio.sh BUILD_DIR [extra benchmark flags]
set -euo pipefail
build=${1:?build directory}
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/dbjpeg/dbjpeg_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, statistics, sys
times, cpu, counters = {}, {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        name = b["name"].split("/")[0]
        times.setdefault(name, []).append(b["real_time"])
        cpu.setdefault(name, []).append(b["cpu_time"])
        counters.setdefault(name, []).append(b)
def show(label, a, b, source):
    if a in source and b in source:
        ta, tb = source[a], source[b]
        print(f"{label}: {min(ta):8.1f} ms vs {min(tb):8.1f} ms fastest, ratio {min(ta) / min(tb):.3f}; "
              f"median ratio {statistics.median(ta) / statistics.median(tb):.3f}")
show("200 records, bound control / LoadPictureFromStream, wall", "BM_Navigate_BoundControl", "BM_LoadPictureFromStream", times)
show("200 records, bound control / LoadPictureFromStream, CPU ", "BM_Navigate_BoundControl", "BM_LoadPictureFromStream", cpu)
show("200 records, BLOB reads alone / LoadPictureFromStream, CPU", "BM_Navigate_BlobsOnly", "BM_LoadPictureFromStream", cpu)
for name, runs in counters.items():
    if name == "BM_Navigate_Memory":
        growth = [r["rss_growth_KB"] for r in runs]
        print(f"resident memory: peak over records 1-100 {runs[0]['peak_first_100_KB']:.0f} KB, over 101-200 "
              f"{runs[0]['peak_second_100_KB']:.0f} KB; growth per run {', '.join(f'{g:.0f}' for g in growth)} KB")
    if name == "BM_Paired":
        ratios = sorted(r["ratio"] for r in runs)
        print(f"paired, CPU time: bound {runs[0]['bound_ms']:.1f} ms vs decode {runs[0]['decode_ms']:.1f} ms per 200 records; "
              f"ratio per run {', '.join(f'{x:.3f}' for x in ratios)}, median {statistics.median(ratios):.3f}")
    if name.startswith("BM_PaintGridPage"):
        print(f"{name}: {min(times[name]):.2f} ms fastest, median {statistics.median(times[name]):.2f} ms")
PY
