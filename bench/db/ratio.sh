#!/usr/bin/env bash
# Runs the BLOB benchmark and prints the data set's time over SQLite's own API for reads and writes.
# Usage: bench/db/ratio.sh BUILD_DIR [extra benchmark flags]
set -euo pipefail
build=${1:?build directory}
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/db/db_bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
for op in ("Write", "Read"):
    ds, api = runs.get(f"BM_{op}_DataSet"), runs.get(f"BM_{op}_SQLiteAPI")
    if ds and api:
        print(f"{op:5}: data set {ds:8.1f} ms, SQLite API {api:8.1f} ms, ratio {ds / api:.3f}")
if "BM_Read_SQLiteSelect" in runs and "BM_Read_DataSet" in runs:
    print(f"Read : data set over SELECT of whole values {runs['BM_Read_DataSet'] / runs['BM_Read_SQLiteSelect']:.3f}")
PY
