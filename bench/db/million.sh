#!/usr/bin/env bash
# A catalogue of a million records against one of a thousand, on SQLite and on PostgreSQL: the
# time of `zeljpeg show --id` deep in the table over the first record, of a deep `show --grid`
# page over the first page, the peak memory of `show` and `report` at both sizes, `show --id`
# against the sqlite3 shell and djpeg, and `zeljpeg import` of 1,000 files into PostgreSQL
# against psql inserting the same files one transaction each. Not run by CI (building the two
# million-record catalogues takes minutes and about 2 GB of disk).
#
# Usage: bench/db/million.sh BUILD_DIR [RECORDS]
#   RECORDS          the large catalogue's records (default 1000000); the small one has 1,000
#   RUNS=N           timed runs of each command (default 10, after 2 warm-up runs)
#   REPORT=0         leave out the report of the large catalogue (at a million records it prints
#                    166,667 pages and takes many minutes)
#   ZEL_BENCH_DIR    where the catalogues are made (default: a temporary folder under /tmp)
#   BASELINE=FILE    another zeljpeg (an older build) measured the same way on the deep commands
# The PostgreSQL part runs on a private cluster (scripts/pg_private_cluster.sh), made and removed
# by the script. Needs hyperfine, sqlite3, psql, pg_virtualenv, cjpeg and djpeg.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" = "--postgresql-part" ]; then
  shift
  part=postgresql
else
  part=main
fi
build=$(cd "${1:?build directory}" && pwd)
large=${2:-1000000}
small=1000
runs=${RUNS:-10}
zeljpeg=$build/tools/zeljpeg/zeljpeg
[ -x "$zeljpeg" ] || { echo "million: $zeljpeg not built" >&2; exit 1; }

# Prints median, min and max of the runs of a hyperfine JSON file, and keeps the median.
stats() {
  python3 - "$@" <<'PY'
import json, statistics, sys
for name in sys.argv[1:]:
    t = [x * 1000 for x in json.load(open(name))["results"][0]["times"]]
    print(f"{statistics.median(t):.2f} {min(t):.2f} {max(t):.2f}")
PY
}
# time_runs LABEL COMMAND...: times a command, prints its figures, leaves its median in $median.
time_runs() {
  local label=$1
  shift
  local out
  out=$(mktemp "$work/hyperfine.XXXXXX.json")
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$out" -- "$(printf '%q ' "$@")" >/dev/null 2>&1 ||
    { echo "million: $label failed: $*" >&2; "$@" >/dev/null; exit 1; }
  read -r median min max < <(stats "$out")
  printf '  %-44s median %9.2f ms  min %9.2f  max %9.2f\n' "$label" "$median" "$min" "$max"
}
# peak LABEL COMMAND...: the largest resident set of three runs, in KB, left in $peak.
peak() {
  local label=$1
  shift
  peak=0
  for _ in 1 2 3; do
    local kb
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
    kb=$(tail -1 "$work/peak")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  printf '  %-44s peak %8.1f MB\n' "$label" "$(echo "$peak / 1024" | bc -l)"
}
# peak_pair LABEL SMALL_ARGS LARGE_ARGS: the peaks of `show` on the two catalogues and their ratio.
peak_pair() {
  # shellcheck disable=SC2086
  peak "$1 ($small)" "$zeljpeg" show --quiet "$db_small" "$t_small" "$work/out.png" $2
  local a=$peak
  # shellcheck disable=SC2086
  peak "$1 ($large)" "$zeljpeg" show --quiet "$db_large" "$t_large" "$work/out.png" $3
  ratio "$1: $large / $small" "$peak" "$a" 1.1
}
ratio() { # ratio LABEL A B LIMIT: A/B and whether it is within LIMIT
  python3 -c "import sys; a,b,l=map(float,sys.argv[2:5]); r=a/b; print(f'  {sys.argv[1]:<44s} ratio {r:6.3f}  (goal <= {l}: {\"met\" if r <= l else \"NOT met\"})')" "$@"
}

# The measurements of one engine: DB_SMALL and DB_LARGE name the two catalogues.
measure() {
  engine=$1 db_small=$2 t_small=$3 db_large=$4 t_large=$5
  local out=$work/out.png
  echo "$engine, $large records:"
  time_runs "show --id 1" "$zeljpeg" show --quiet "$db_large" "$t_large" "$out" --id 1
  local first=$median
  time_runs "show --id $((large / 2))" "$zeljpeg" show --quiet "$db_large" "$t_large" "$out" --id $((large / 2))
  local middle=$median
  time_runs "show --id $large" "$zeljpeg" show --quiet "$db_large" "$t_large" "$out" --id "$large"
  local last=$median
  time_runs "show --grid 3x2" "$zeljpeg" show --quiet "$db_large" "$t_large" "$out" --grid 3x2
  local page=$median
  time_runs "show --grid 3x2 --id $((large - 3))" "$zeljpeg" show --quiet "$db_large" "$t_large" "$out" --grid 3x2 \
    --id $((large - 3))
  local deep=$median
  ratio "show --id middle / first" "$middle" "$first" 1.2
  ratio "show --id last / first" "$last" "$first" 1.2
  ratio "show --grid deep page / first page" "$deep" "$page" 1.2
  if [ "$engine" = SQLite ]; then
    time_runs "sqlite3 writefile + djpeg" sh -c "sqlite3 '$db_large' \"SELECT writefile('$work/one.jpg', image) FROM \
photos WHERE id = $((large / 2))\" >/dev/null && djpeg -outfile '$work/one.ppm' '$work/one.jpg'"
    ratio "show --id middle / (sqlite3 + djpeg)" "$middle" "$median" 1.5
  fi
  if [ -n "${BASELINE:-}" ]; then
    echo "$engine, $large records, $BASELINE:"
    time_runs "show --id $((large / 2))" "$BASELINE" show --quiet "$db_large" "$t_large" "$out" --id $((large / 2))
    time_runs "show --grid 3x2 --id $((large - 3))" "$BASELINE" show --quiet "$db_large" "$t_large" "$out" \
      --grid 3x2 --id $((large - 3))
    peak "show --grid 3x2 deep ($large)" "$BASELINE" show --quiet "$db_large" "$t_large" "$out" --grid 3x2 \
      --id $((large - 3))
    peak "report ($small)" "$BASELINE" report --quiet "$db_small" "$t_small" "$work/report.pdf"
  fi
  echo "$engine, peak memory, $small against $large records:"
  peak_pair "show --id 1" "--id 1" "--id 1"
  peak_pair "show --id middle" "--id $((small / 2))" "--id $((large / 2))"
  peak_pair "show --grid 3x2 deep" "--grid 3x2 --id $((small - 3))" "--grid 3x2 --id $((large - 3))"
  peak "report ($small)" "$zeljpeg" report --quiet "$db_small" "$t_small" "$work/report.pdf"
  local a=$peak
  if [ "${REPORT:-1}" != 0 ]; then
    peak "report ($large)" "$zeljpeg" report --quiet "$db_large" "$t_large" "$work/report.pdf"
    ratio "report: $large / $small" "$peak" "$a" 1.1
  fi
}

if [ "$part" = main ]; then
  work=${ZEL_BENCH_DIR:-/tmp}
  work=$(mktemp -d "$work/zel-million.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # One small JPEG (32x24), repeated in every record.
  python3 -c "import sys; sys.stdout.buffer.write(b'P6 32 24 255\n' + bytes((x * 8, y * 10, 128) [c] for y in range(24) for x in range(32) for c in range(3)))" >"$work/tiny.ppm"
  cjpeg -quality 75 "$work/tiny.ppm" >"$work/tiny.jpg"
  echo "records: $(stat -c %s "$work/tiny.jpg")-byte JPEG; $runs runs each"
  for n in $small $large; do
    # SQLite's own bulk path: one INSERT ... SELECT over a recursive CTE, in one transaction.
    sqlite3 "$work/photos_$n.db" <<SQL
CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT, image BLOB);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $n)
INSERT INTO photos (id, name, image) SELECT i, 'photo' || i || '.jpg', readfile('$work/tiny.jpg') FROM n;
SQL
  done
  measure SQLite "$work/photos_$small.db" photos "$work/photos_$large.db" photos
  rm -f "$work"/photos_*.db
  ZEL_MILLION_WORK=$work bash "$root/scripts/pg_private_cluster.sh" bash "$0" --postgresql-part "$build" "$large"
  exit 0
fi

# On the private cluster that libpq's environment names.
work=$ZEL_MILLION_WORK
hex=$(xxd -p "$work/tiny.jpg" | tr -d '\n')
for n in $small $large; do
  # PostgreSQL's own bulk path: one INSERT ... SELECT over generate_series.
  psql -q -v ON_ERROR_STOP=1 <<SQL
CREATE TABLE photos_$n (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name text, image bytea);
INSERT INTO photos_$n (name, image) SELECT 'photo' || i || '.jpg', decode('$hex', 'hex') FROM generate_series(1, $n) AS i;
VACUUM ANALYZE photos_$n;
SQL
done
measure PostgreSQL postgresql:// "photos_$small" postgresql:// "photos_$large"

echo "PostgreSQL, import of 1,000 files:"
mkdir -p "$work/files"
for i in $(seq 1 1000); do cp "$work/tiny.jpg" "$work/files/photo$i.jpg"; done
chmod -R a+rX "$work"
psql -q -c "CREATE TABLE imported (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name text, image bytea)"
# psql: one statement, so one transaction, per file; the server reads the file itself.
for i in $(seq 1 1000); do
  echo "INSERT INTO imported (name, image) VALUES ('photo$i.jpg', pg_read_binary_file('$work/files/photo$i.jpg'));"
done >"$work/insert.sql"
out=$(mktemp "$work/hyperfine.XXXXXX.json")
hyperfine -N --warmup 1 --runs "$runs" --prepare "psql -q -c 'TRUNCATE imported'" --export-json "$out" \
  -- "psql -q -v ON_ERROR_STOP=1 -f $work/insert.sql" >/dev/null
read -r psql_median min max < <(stats "$out")
printf '  %-44s median %9.2f ms  min %9.2f  max %9.2f\n' "psql, one transaction a file" "$psql_median" "$min" "$max"
out=$(mktemp "$work/hyperfine.XXXXXX.json")
hyperfine -N --warmup 1 --runs "$runs" --prepare "psql -q -c 'TRUNCATE imported'" --export-json "$out" \
  -- "$zeljpeg import --quiet postgresql:// imported $(printf "$work/files/photo%d.jpg " $(seq 1 1000))" >/dev/null
read -r median min max < <(stats "$out")
printf '  %-44s median %9.2f ms  min %9.2f  max %9.2f\n' "zeljpeg import" "$median" "$min" "$max"
ratio "zeljpeg import / psql" "$median" "$psql_median" 1.0
