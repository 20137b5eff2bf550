#!/usr/bin/env bash
# Runs every libFuzzer target in BUILD/fuzz for SECONDS each, starting from the checked-in corpus.
# The targets run side by side, JOBS at once (default: the CPUs this process may use, nproc), so
# the stage takes about SECONDS x targets / JOBS. An input that fails is kept as
# BUILD/fuzz/artifacts/TARGET-crash-... (or -leak-, -timeout-, -oom-) and its log is printed; an
# input that runs longer than 60 s fails as a timeout.
#   bash scripts/fuzz.sh [BUILD [SECONDS [JOBS]]]
set -euo pipefail
BUILD=${1:-build-asan}
SECONDS_EACH=${2:-60}
JOBS=${3:-$(nproc)}
cd "$(dirname "$0")/.."
shopt -s nullglob
artifacts=$BUILD/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait || true; rm -rf "$work"' EXIT

run_target() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir "$work/$name"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/$name"/ 2>/dev/null || true
  # -timeout: one input may take at most 60 s (libFuzzer's default is 1200 s, and -max_total_time
  # is looked at only between inputs), so an input that hangs fails the stage within a minute.
  "$target" -max_total_time="$SECONDS_EACH" -timeout=60 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 \
    -artifact_prefix="$artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1
}

targets=()
for target in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] && targets+=("$target")
done
echo "fuzz: ${#targets[@]} targets for ${SECONDS_EACH}s each, $JOBS at once"
declare -A running=()
failed=()
finish_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("${running[$pid]}")
    echo "fuzz: ${running[$pid]} failed (status $status):"
    tail -50 "$work/${running[$pid]}.log"
  fi
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$JOBS" ]; do finish_one; done
  echo "fuzz: $(basename "$target")"
  run_target "$target" &
  running[$!]=$(basename "$target")
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets passed"
