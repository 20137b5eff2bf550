#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  clang libclang-rt-14-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libjpeg-turbo-progs
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 poppler-utils
  libpq-dev postgresql postgresql-common
  libcairo2-dev libpixman-1-dev libfreetype-dev libpng-dev fonts-dejavu-core
  netpbm libcli11-dev file bc
  libexif-dev liblcms2-dev libimage-exiftool-perl libxxhash-dev xxhash
  libxcb1-dev libxcb-shm0-dev xvfb xauth x11-utils x11-apps xdotool xclip
  python3 time hyperfine
  help2man doxygen
  # The photographs of scripts/demo.sh (94 MB, no dependencies).
  plasma-workspace-wallpapers
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
