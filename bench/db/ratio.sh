#!/usr/bin/env bash
# Runs the BLOB benchmark (5 repetitions, interleaved in random order) and prints the data set's time
# over SQLite's own API for writes and reads, from the fastest and the median repetition of each.
# Usage: bench/db/ratio.sh BUILD_DIR [extra benchmark flags]
set -euo pipefail
build=${1:?build directory}
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/db/db_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, statistics, sys
times = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        times.setdefault(b["name"].split("/")[0], []).append(b["real_time"])
def show(label, a, b):
    if a in times and b in times:
        ta, tb = times[a], times[b]
        print(f"{label}: {min(ta):8.1f} ms vs {min(tb):8.1f} ms fastest, ratio {min(ta) / min(tb):.3f}; "
              f"median ratio {statistics.median(ta) / statistics.median(tb):.3f}")
show("Write, data set / SQLite API          ", "BM_Write_DataSet", "BM_Write_SQLiteAPI")
show("Read,  data set / SQLite blob API     ", "BM_Read_DataSet", "BM_Read_SQLiteAPI")
show("Read,  data set / SELECT whole values ", "BM_Read_DataSet", "BM_Read_SQLiteSelect")
PY
