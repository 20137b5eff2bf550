# Sourced by the compare_*.sh scripts: bench_programs BUILD_DIR TOOL... sets `zeljpeg` and `photo`
# (the programs of the build under test) and stops with a message naming what is missing.
bench_programs() {
  local build=$1 tool
  shift
  zeljpeg=$build/tools/zeljpeg/zeljpeg
  photo=$build/bench/codec/bench_photo
  for tool in "$zeljpeg" "$photo"; do
    [ -x "$tool" ] || { echo "missing $tool: build the targets zeljpeg and bench_photo" >&2; exit 1; }
  done
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
  done
}
