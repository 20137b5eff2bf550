#!/usr/bin/env bash
# Every ratio of the speed and memory goals in one run, each as the median, the minimum and the
# maximum of per-pair ratios (ours and the reference taking turns), with the
# median times and the largest resident sets:
#   zeljpeg --version                        vs djpeg -version
#   decode, encode, convert of 1 MP          vs djpeg -bmp / cjpeg (convert at --display 24, the
#                                               bytes of djpeg -bmp)
#   decode and encode of 12 and 48 MP        vs djpeg -bmp / cjpeg
#   convert jpg->bmp and bmp->jpg at 48 MP   vs djpeg -bmp / cjpeg, with peak memory over the peer's
#   import of 1,000 JPEGs                    vs the sqlite3 shell inserting them in one transaction
#   show --id of one record of 10,000        vs sqlite3 writefile() + djpeg -bmp (to .bmp) and
#                                               + djpeg -pnm | pnmtopng (to .png)
#   show --grid 4x3 of 12 MP photographs     vs djpeg -scale 1/8 of each, pasted into one picture
#   report of 100 12 MP photographs          vs the same command of BASELINE (when given)
#
# Usage: bench/scripts/compare_limits.sh BUILD_DIR [RUNS] [BASELINE_ZELJPEG]
# RUNS pairs each (default 7; --version takes 31, the 48 MP and report cases at most 3). ZEL_BENCH_DIR
# puts the files elsewhere (default $TMPDIR or /tmp); ZEL_BENCH_CPU pins the runs to that core.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
runs=${2:-7}
baseline=${3:-}
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_programs "$build" djpeg cjpeg sqlite3 pnmtopng pamscale pnmcat python3 /usr/bin/time

work=$(mktemp -d "${ZEL_BENCH_DIR:-${TMPDIR:-/tmp}}/limits-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "making the pictures and catalogues in $work ..." >&2
"$photo" p12.ppm
pamscale -xsize 1155 -ysize 866 p12.ppm > p1.ppm
pamscale -xsize 8000 -ysize 6000 p12.ppm > p48.ppm
for s in 1 12 48; do
  cjpeg -quality 90 -outfile p$s.jpg p$s.ppm
  djpeg -bmp -outfile p$s.bmp p$s.jpg
  rm p$s.ppm
done
# 1,000 photographs of 640 x 480 (ten qualities, cycled), and a table of 10,000 records of them.
djpeg -scale 1/4 -pnm p12.jpg | pamscale -xsize 640 -ysize 480 > small.ppm
mkdir files
for ((q = 0; q < 10; q++)); do cjpeg -quality $((80 + q)) small.ppm > q$q.jpg; done
for ((i = 0; i < 1000; i++)); do cp q$((i % 10)).jpg files/$(printf 'p%04d.jpg' "$i"); done
{
  echo "BEGIN;"
  for f in files/*.jpg; do echo "INSERT INTO photos (name, image) VALUES ('${f#files/}', readfile('$f'));"; done
  echo "COMMIT;"
} > insert.sql
sqlite3 big.db "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB)"
for ((k = 0; k < 10; k++)); do sqlite3 big.db ".read insert.sql"; done
# Twelve and a hundred 12 MP photographs (the picture at several qualities).
for ((q = 0; q < 4; q++)); do djpeg -pnm p12.jpg | cjpeg -quality $((84 + 2 * q)) > big$q.jpg; done
"$zeljpeg" import --quiet grid.db photos $(for ((i = 0; i < 12; i++)); do echo big$((i % 4)).jpg; done)
"$zeljpeg" import --quiet report.db photos $(for ((i = 0; i < 100; i++)); do echo big$((i % 4)).jpg; done)

python3 - "$work" "$zeljpeg" "$runs" "$baseline" <<'PY'
import os, statistics, subprocess, sys, time

work, zeljpeg, runs, baseline = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
# On one core when ZEL_BENCH_CPU names it (the children inherit it); by default wherever the
# system puts them, since a pinned core that other work shares slows short runs the most.
if "ZEL_BENCH_CPU" in os.environ:
    os.sched_setaffinity(0, {int(os.environ["ZEL_BENCH_CPU"])})
peak = os.path.join(work, "peak.txt")


def run(argv, setup=None):
    """Wall seconds and peak resident set (KB) of one run. The peak comes from GNU time, whose own
    child starts small: a child of this process would count this process's memory until its exec."""
    if setup:
        setup()
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak] + argv, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, cwd=work)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {proc.stderr.decode(errors='replace')}")
    with open(peak) as f:
        return wall, int(f.read().split()[-1])


def sh(command):
    return ["bash", "-c", command]


def remove(*names):
    def setup():
        for n in names:
            try:
                os.remove(os.path.join(work, n))
            except FileNotFoundError:
                pass
    return setup


def new_table(name):
    def setup():
        remove(name)()
        subprocess.run(["sqlite3", os.path.join(work, name),
                        "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB)"], check=True)
    return setup


def same(a, b, skip=0):
    """Whether two output files agree from byte `skip` on."""
    return subprocess.run(["cmp", "-s", "-i", str(skip), os.path.join(work, a), os.path.join(work, b)]).returncode == 0


Z = zeljpeg
files = sorted(f"files/{f}" for f in os.listdir(os.path.join(work, "files")))
grid_ref = ("for i in 0 1 2 3 4 5 6 7 8 9 10 11; do djpeg -scale 1/8 -pnm big$((i % 4)).jpg > g$i.pnm; done; "
            "for r in 0 1 2; do pnmcat -lr g$((4*r)).pnm g$((4*r+1)).pnm g$((4*r+2)).pnm g$((4*r+3)).pnm > row$r.pnm; "
            "done; pnmcat -tb row0.pnm row1.pnm row2.pnm > grid.pnm")
one = "sqlite3 big.db \"SELECT writefile('one.jpg', image) FROM photos WHERE id = 5000\""
cases = [
    # name, ours, reference, goal, ours' setup, reference's setup, outputs that must agree, runs
    ("--version", [Z, "--version"], ["djpeg", "-version"], 1.5, None, None, None, 31),
    ("decode 1 MP", [Z, "decode", "--quiet", "p1.jpg", "o.bmp"], ["djpeg", "-bmp", "-outfile", "r.bmp", "p1.jpg"], 1.0,
     None, None, ("o.bmp", "r.bmp")),
    ("encode 1 MP", [Z, "encode", "--quiet", "p1.bmp", "o.jpg"], ["cjpeg", "-outfile", "r.jpg", "p1.bmp"], 1.0,
     None, None, ("o.jpg", "r.jpg")),
    # convert's bitmap files give the rows' size in the header, djpeg's 0: the rows are compared.
    ("convert 1 MP jpg->bmp", [Z, "convert", "--quiet", "--display", "24", "p1.jpg", "o.bmp"],
     ["djpeg", "-bmp", "-outfile", "r.bmp", "p1.jpg"], 1.0, None, None, ("o.bmp", "r.bmp", 54)),
    ("convert 1 MP bmp->jpg", [Z, "convert", "--quiet", "--display", "24", "p1.bmp", "o.jpg"],
     ["cjpeg", "-outfile", "r.jpg", "p1.bmp"], 1.0, None, None, ("o.jpg", "r.jpg")),
    ("decode 12 MP", [Z, "decode", "--quiet", "p12.jpg", "o.bmp"], ["djpeg", "-bmp", "-outfile", "r.bmp", "p12.jpg"],
     0.9, None, None, ("o.bmp", "r.bmp")),
    ("encode 12 MP", [Z, "encode", "--quiet", "p12.bmp", "o.jpg"], ["cjpeg", "-outfile", "r.jpg", "p12.bmp"], 0.9,
     None, None, ("o.jpg", "r.jpg")),
    ("decode 48 MP", [Z, "decode", "--quiet", "p48.jpg", "o.bmp"], ["djpeg", "-bmp", "-outfile", "r.bmp", "p48.jpg"],
     0.9, None, None, ("o.bmp", "r.bmp"), 3),
    ("encode 48 MP", [Z, "encode", "--quiet", "p48.bmp", "o.jpg"], ["cjpeg", "-outfile", "r.jpg", "p48.bmp"], 0.9,
     None, None, ("o.jpg", "r.jpg"), 3),
    ("convert 48 MP jpg->bmp", [Z, "convert", "--quiet", "--display", "24", "p48.jpg", "o.bmp"],
     ["djpeg", "-bmp", "-outfile", "r.bmp", "p48.jpg"], 1.0, None, None, ("o.bmp", "r.bmp", 54), 3),
    ("convert 48 MP bmp->jpg", [Z, "convert", "--quiet", "--display", "24", "p48.bmp", "o.jpg"],
     ["cjpeg", "-outfile", "r.jpg", "p48.bmp"], 1.0, None, None, ("o.jpg", "r.jpg"), 3),
    ("import 1,000 JPEGs", [Z, "import", "--quiet", "ours.db", "photos"] + files, ["sqlite3", "shell.db", ".read insert.sql"],
     1.0, remove("ours.db", "ours.db-journal"), new_table("shell.db")),
    ("show --id, 10,000 records, .bmp", [Z, "show", "--quiet", "big.db", "photos", "o.bmp", "--id", "5000", "--display", "24"],
     sh(one + " && djpeg -bmp -outfile r.bmp one.jpg"), 1.5, None, remove("one.jpg"), ("o.bmp", "r.bmp", 54)),
    ("show --id, 10,000 records, .png", [Z, "show", "--quiet", "big.db", "photos", "o.png", "--id", "5000"],
     sh(one + " && djpeg -pnm one.jpg | pnmtopng > r.png"), 2.0, None, remove("one.jpg")),
    ("show --grid 4x3 of 12 MP", [Z, "show", "--quiet", "grid.db", "photos", "o.bmp", "--grid", "4x3", "--size", "160x120"],
     sh(grid_ref), 1.2, None, None, None, 5),
]
if baseline:
    cases.append(("report of 100 12 MP (vs BASELINE)", [Z, "report", "--quiet", "report.db", "photos", "o.pdf"],
                  [baseline, "report", "--quiet", "report.db", "photos", "r.pdf"], 0.5, None, None, None, 3))

print(f"{'':36}{'ratio median':>13}{'min':>7}{'max':>7}{'goal':>6}{'ours s':>9}{'peer s':>9}{'ours MB':>9}"
      f"{'peer MB':>9}{'+MB':>7}")
for case in cases:
    name, ours, ref, goal = case[:4]
    ours_setup, ref_setup, outputs, case_runs = (list(case[4:]) + [None, None, None, None])[:4]
    n = case_runs if case_runs and case_runs > runs else min(runs, case_runs) if case_runs else runs
    run(ours, ours_setup), run(ref, ref_setup)  # warm the page cache
    ratios, to, tr, mo, mr = [], [], [], [], []
    for i in range(n):
        # Each side goes first every other time.
        if i % 2 == 0:
            a = run(ours, ours_setup); b = run(ref, ref_setup)
        else:
            b = run(ref, ref_setup); a = run(ours, ours_setup)
        ratios.append(a[0] / b[0]); to.append(a[0]); tr.append(b[0]); mo.append(a[1]); mr.append(b[1])
    if outputs and not same(*outputs):
        sys.exit(f"{name}: the outputs {outputs[0]} and {outputs[1]} differ")
    m = statistics.median(ratios)
    print(f"{name:36}{m:13.3f}{min(ratios):7.3f}{max(ratios):7.3f}{goal:6.2f}{statistics.median(to):9.4f}"
          f"{statistics.median(tr):9.4f}{max(mo) / 1024:9.1f}{max(mr) / 1024:9.1f}{(max(mo) - max(mr)) / 1024:+7.1f}"
          f"{'' if m <= goal else '  over the goal'}")
PY
