#!/usr/bin/env bash
# Times zeljpeg decode on many files at once (--out-dir, --jobs) against djpeg processes run in
# parallel by xargs -P on the same number of cores, and zeljpeg's speed-up from 1 to JOBS jobs.
# The files are FILES copies of a 12-megapixel photo-like JPEG (quality 90, 4:2:0), in four
# variants; every output is checked to be the reference decoder's bitmap file.
#
# Usage: bench/scripts/compare_batch.sh BUILD_DIR [FILES] [JOBS] [RUNS]
# (defaults 64 files, 8 jobs, 3 runs; the median wall time of the runs is printed). The files go to a
# temporary folder in ZEL_BENCH_DIR (default the system's); ZEL_BENCH_DIR=/dev/shm takes the disk out
# (64 outputs are 2.3 GB, twice).
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
files=${2:-64}
jobs=${3:-8}
runs=${4:-3}
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_programs "$build" djpeg cjpeg xargs python3

work=$(mktemp -d -p "${ZEL_BENCH_DIR:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/ours" "$work/ref"
"$photo" "$work/photo.ppm"
for q in 85 88 90 92; do cjpeg -quality "$q" -outfile "$work/q$q.jpg" "$work/photo.ppm"; done
rm "$work/photo.ppm"
qualities=(85 88 90 92)
for ((i = 0; i < files; i++)); do cp "$work/q${qualities[i % 4]}.jpg" "$work/in/p$i.jpg"; done

python3 - "$work" "$zeljpeg" "$jobs" "$runs" <<'PY'
import glob, os, shutil, statistics, subprocess, sys, time

work, zeljpeg, jobs, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
inputs = sorted(glob.glob(f"{work}/in/*.jpg"))

def clear(folder):
    shutil.rmtree(folder)
    os.mkdir(folder)

def timed(command, folder, shell=False):
    times = []
    for _ in range(runs):
        clear(folder)
        start = time.perf_counter()
        subprocess.run(command, shell=shell, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

ours = lambda n: timed([zeljpeg, "decode", "--quiet", "--jobs", str(n), "--out-dir", f"{work}/ours", *inputs], f"{work}/ours")
ref = timed(f"cd {work}/in && ls | sed 's/.jpg$//' | xargs -P {jobs} -I{{}} djpeg -bmp -outfile {work}/ref/{{}}.bmp {{}}.jpg",
            f"{work}/ref", shell=True)
parallel = ours(jobs)
# The pixel rows after the 54-byte headers of two 24-bit files (their image-size fields differ).
for name in os.listdir(f"{work}/ref"):
    with open(f"{work}/ours/{name}", "rb") as a, open(f"{work}/ref/{name}", "rb") as b:
        if a.read()[54:] != b.read()[54:]:
            sys.exit(f"{name}: the pixels differ from the reference decoder's")
single = ours(1)
print(f"{len(inputs)} files of 12 megapixels, median of {runs} runs")
print(f"zeljpeg decode --jobs {jobs}:        {parallel:7.2f} s")
print(f"djpeg -bmp, xargs -P {jobs}:         {ref:7.2f} s   ratio {parallel / ref:.2f}")
print(f"zeljpeg decode --jobs 1:        {single:7.2f} s   speed-up {single / parallel:.2f}x")
PY
