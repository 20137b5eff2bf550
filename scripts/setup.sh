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
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: not root and no sudo; install as root: ${missing[*]}" >&2; exit 1; }
    SUDO=(sudo)
  fi
  # A new machine may still be updating its package lists or running an upgrade of its own (the
  # lock), and a mirror may fail now and then: each step waits for the lock, and is tried again.
  APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
  retry() {
    local attempt
    for attempt in 1 2 3; do
      "$@" && return 0
      echo "setup: '$*' failed (attempt $attempt of 3)" >&2
      [ "$attempt" -lt 3 ] && sleep $((attempt * 10))
    done
    return 1
  }
  echo "setup: installing ${missing[*]}"
  retry "${APT[@]}" update -qq
  retry "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
