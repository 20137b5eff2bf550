#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer configuration, runs every test in both,
# and runs the fuzz targets for a bounded time under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)
# GoogleTest's variables of the caller's would steer the suites run without ctest (a GTEST_FILTER
# selects no case, and the suite passes on none).
unset "${!GTEST_@}"
# ccache when the machine has it (a later run on the same machine then compiles little); the run
# needs none. Paths below this folder count as relative, so a clone elsewhere finds the same entries.
LAUNCHER=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build -j"$JOBS"
ctest --test-dir build --output-on-failure -j"$JOBS"
bash scripts/install_check.sh build

# ThreadSanitizer: the suite that runs several threads at once (only that suite is built).
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TSAN=ON -DZEL_BENCH=OFF \
  -DZEL_ONLY=threads -DZEL_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build-tsan -j"$JOBS" --target threads_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/threads/threads_tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_FUZZ=ON \
  -DZEL_BENCH=OFF -DZEL_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build build-asan -j"$JOBS"
ctest --test-dir build-asan --output-on-failure -j"$JOBS"

if [ -d build-asan/fuzz ]; then
  bash scripts/fuzz.sh build-asan "${FUZZ_SECONDS:-60}"
fi
echo "all tests passed"
