#!/usr/bin/env bash
# What the caller's environment may not change about a test run:
#  - ctest (through TestEnvironment.cmake) hands no test libpq's, GoogleTest's or the programs' own
#    variables, DISPLAY, XAUTHORITY, PSQLRC or a TMPDIR with a blank, and hands on everything else;
#  - scripts/pg_private_cluster.sh gives its command its own cluster whatever PG* variables, locale,
#    TMPDIR and ~/.psqlrc the caller has, and starts the cluster again on another port when it does
#    not start, running the command once.
# Usage: environment_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
mkdir "$work/tmp dir"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

hostile=(PGHOST=db.invalid PGPORT=1 PGUSER=intruder PGPASSWORD=wrong PGDATABASE=none PGSERVICE=nosuchservice
         PGSSLMODE=require PGSERVICEFILE=/nonexistent GTEST_FILTER=NoSuchTest GTEST_TOTAL_SHARDS=7 GTEST_SHARD_INDEX=6
         ZEL_WINDOWS=x11 DISPLAY=:0 XAUTHORITY=/nonexistent PSQLRC=/nonexistent)

mkdir "$work/ctest"
cat >"$work/ctest/CTestTestfile.cmake" <<EOF
include("$source_dir/tests/support/TestEnvironment.cmake")
add_test(probe env)
EOF
env "${hostile[@]}" KEPT_BY_CTEST=yes TMPDIR="$work/tmp dir" ctest --test-dir "$work/ctest" -V >"$work/ctest.log" 2>&1 ||
  { cat "$work/ctest.log"; fail "the probe did not run"; }
grep -q "KEPT_BY_CTEST=yes" "$work/ctest.log" || fail "ctest lost a variable it should hand on"
if leaked=$(grep -E "^[0-9]+: (PG[A-Z]*|GTEST_[A-Z_]*|ZEL_WINDOWS|DISPLAY|XAUTHORITY|PSQLRC|TMPDIR)=" "$work/ctest.log"); then
  fail "a test sees the caller's $leaked"
fi

command -v pg_virtualenv >/dev/null || { echo "pg_virtualenv not found: the private cluster is not checked"; exit 0; }
mkdir "$work/home"
printf '\\timing on\n\\echo from the psqlrc\n' >"$work/home/.psqlrc"
cluster="$source_dir/scripts/pg_private_cluster.sh"
env "${hostile[@]}" HOME="$work/home" LC_ALL=xx_XX.UTF-8 LANG=xx_XX.UTF-8 TMPDIR="$work/tmp dir" \
  bash "$cluster" bash -c 'psql -Atc "SHOW port" >"$0" && echo "$PGPORT" >>"$0" && echo "$TMPDIR" >>"$0"' \
  "$work/out" >"$work/cluster.log" 2>&1 ||
  { cat "$work/cluster.log" >&2; fail "the command failed on the private cluster"; }
out=$(cat "$work/out")
[ "$(sed -n 1p <<<"$out")" = "$(sed -n 2p <<<"$out")" ] && [ "$(wc -l <<<"$out")" = 3 ] ||
  fail "psql did not print just the private cluster's port: $out"
[ "$(sed -n 3p <<<"$out")" = "$work/tmp dir" ] || fail "the command did not get the caller's TMPDIR: $out"
[ -z "$(ls "$work/tmp dir")" ] || fail "the cluster left $(ls "$work/tmp dir") in TMPDIR"

# A cluster that does not start at first: started again, the command run once, its status kept.
mkdir "$work/bin"
cat >"$work/bin/pg_virtualenv" <<'EOF'
#!/usr/bin/env bash
tries=$(( $(cat "$TRIES" 2>/dev/null || echo 0) + 1 )); echo "$tries" >"$TRIES"
[ "$tries" -ge 2 ] || { echo "port taken" >&2; exit 1; }
shift 3
exec "$@"
EOF
chmod +x "$work/bin/pg_virtualenv"
status=0
TRIES=$work/tries PATH="$work/bin:$PATH" bash "$cluster" bash -c 'echo ran >>"$0"; exit 5' "$work/runs" 2>/dev/null ||
  status=$?
[ "$status" = 5 ] || fail "the command's status was not kept: $status"
[ "$(cat "$work/tries")" = 2 ] || fail "the cluster was not started again ($(cat "$work/tries") tries)"
[ "$(cat "$work/runs")" = ran ] || fail "the command ran $(wc -l <"$work/runs") times"
echo "environment test passed"
