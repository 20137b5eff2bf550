#!/usr/bin/env bash
# Installs a finished build to a temporary prefix and uses it as another project would: the installed
# programs must start from the prefix alone (zeldesign loading the installed package), every
# installed header must compile on its own and with all the others with only the prefix's include
# folder on the path, and a small consumer (tests/install/consumer), built once with find_package and
# once with pkg-config, must decode a JPEG exactly as djpeg does; the CMake one also from the same
# JPEG embedded as a resource with the installed package's zel_add_resource. A program that knows
# JPEG only through the picture framework (tests/install/consumer/PictureConsumer.cpp), built both
# ways and linked with --as-needed, must load the package by linking it alone and load the JPEG as
# djpeg decodes it.
#   bash scripts/install_check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
JOBS=$(nproc)
CXX=${CXX:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$prefix" >/dev/null
unset LD_LIBRARY_PATH

[ -x "$prefix/bin/zeljpeg" ] || fail "zeljpeg is not installed"
# (ldd's output is kept first: grep -q may stop reading early, and pipefail would count ldd's broken pipe.)
libraries=$(ldd "$prefix/bin/zeljpeg")
grep -q "libZeljpgc4.so.* => $prefix/" <<<"$libraries" || fail "zeljpeg does not load the installed library"
for program in "$prefix"/bin/*; do
  libraries=$(ldd "$program")
  ! grep "not found" <<<"$libraries" || fail "$(basename "$program") misses libraries"
  "$program" --help >/dev/null || fail "the installed $(basename "$program") does not start"
done

# Each program's manual page, made from its --help (zeljpeg's with every command's).
for program in zeljpeg zelcatalog zeldesign; do
  [ -s "$prefix/share/man/man1/$program.1" ] || fail "no manual page for $program"
done
grep -q '^\.SS import' "$prefix/share/man/man1/zeljpeg.1" || fail "zeljpeg's manual page lacks its commands"

# The installed design-time host loads the installed package as a design environment does.
if [ -x "$prefix/bin/zeldesign" ]; then
  palette=$("$prefix/bin/zeldesign" palette "$(find "$prefix" -name 'libZeljpgc4.so')") ||
    fail "the installed zeldesign cannot load the installed package"
  grep -q "TJPEGFileDecompressor" <<<"$palette" || fail "the installed package registers no components"
fi

headers=$(cd "$prefix/include" && ls Zeljpgc4/*.hpp)
[ -n "$headers" ] || fail "no headers installed"
if ls "$prefix"/include/Zeljpgc4/*Internal.hpp >/dev/null 2>&1; then fail "internal headers installed"; fi
# Each header alone, through the path a consumer writes.
echo "$headers" | xargs -P"$JOBS" -I{} sh -c \
  'echo "#include <{}>" | '"$CXX"' -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$1" -x c++ - ||
   { echo "install check: {} does not compile on its own" >&2; exit 255; }' sh "$prefix/include"

# All of them together, as a program that uses every unit does.
for header in $headers; do echo "#include <$header>"; done >"$work/all.cpp"
"$CXX" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" "$work/all.cpp" ||
  fail "the installed headers do not compile together"

jpeg=tests/codec/fixtures/photo.jpg
djpeg -ppm -outfile "$work/expected.ppm" "$jpeg"

cmake -S tests/install/consumer -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/cmake-consumer" -j"$JOBS" >/dev/null

pc=$(find "$prefix" -name zeljpgc4.pc)
[ -n "$pc" ] || fail "no zeljpgc4.pc installed"
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046
"$CXX" -std=c++20 -Wall -Wextra -Werror tests/install/consumer/Consumer.cpp -o "$work/pkgconfig-consumer" \
  $(pkg-config --cflags --libs zeljpgc4) -Wl,-rpath,"$(pkg-config --variable=libdir zeljpgc4)"

# shellcheck disable=SC2046
"$CXX" -std=c++20 -Wall -Wextra -Werror -Wl,--as-needed tests/install/consumer/PictureConsumer.cpp \
  -o "$work/pkgconfig-picture-consumer" $(pkg-config --cflags --libs zeljpgc4) \
  -Wl,-rpath,"$(pkg-config --variable=libdir zeljpgc4)"

for consumer in "$work/cmake-consumer/zeljpgc4_consumer" "$work/pkgconfig-consumer"; do
  "$consumer" "$jpeg" "$work/decoded.ppm" || fail "$consumer failed"
  cmp -s "$work/expected.ppm" "$work/decoded.ppm" || fail "$consumer decodes differently from djpeg"
  rm "$work/decoded.ppm"
done
"$work/cmake-consumer/zeljpgc4_consumer" --resource "$work/decoded.ppm" || fail "the embedded JPEG cannot be read"
cmp -s "$work/expected.ppm" "$work/decoded.ppm" || fail "the embedded JPEG decodes differently from djpeg"
for consumer in "$work/cmake-consumer/zeljpgc4_picture_consumer" "$work/pkgconfig-picture-consumer"; do
  libraries=$(readelf -d "$consumer")
  grep -q 'NEEDED.*libZeljpgc4' <<<"$libraries" || fail "$consumer (--as-needed) does not load the package"
  "$consumer" "$jpeg" "$work/picture.bmp" >/dev/null || fail "$consumer failed"
  bmptopnm "$work/picture.bmp" 2>/dev/null >"$work/decoded.ppm"
  cmp -s "$work/expected.ppm" "$work/decoded.ppm" || fail "$consumer loads the picture differently from djpeg"
  rm "$work/picture.bmp" "$work/decoded.ppm"
done
echo "install check passed: $(echo "$headers" | wc -w) headers, find_package (with a resource) and pkg-config consumers, picture-only consumers linked with --as-needed"
