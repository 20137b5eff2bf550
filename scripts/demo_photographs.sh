#!/usr/bin/env bash
# demo_photographs.sh FOLDER: copies the photographs of the demonstration into FOLDER, one file per
# wallpaper of the Debian package plasma-workspace-wallpapers (scripts/setup.sh installs it), named
# after the wallpaper in lower case ("kite.jpg"), and prints their names.
#
# Only the wallpapers that are photographs are taken; the package's drawings and rendered abstract
# pictures (Altai, Autumn, Canopee, Flow, Honeywave, PastelHills, SafeLanding, Shell, Volna, ...) are
# left out. Each wallpaper comes in several sizes, most of them links to one file: the regular file
# whose width is closest to 1920 pixels is taken (2560 x 1600 in version 5.27 of the package).
set -euo pipefail

PHOTOGRAPHS=(BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Grey Kite OneStandsOut Path summer_1am)
WALLPAPERS=${ZEL_WALLPAPERS:-/usr/share/wallpapers}

if [ $# -ne 1 ]; then
  echo "usage: demo_photographs.sh FOLDER" >&2
  exit 2
fi
dest=$1

missing=()
for name in "${PHOTOGRAPHS[@]}"; do
  [ -d "$WALLPAPERS/$name/contents/images" ] || missing+=("$name")
done
if ((${#missing[@]})); then
  echo "demo_photographs.sh: the photographs of the demonstration are not in $WALLPAPERS (${missing[*]} missing):" >&2
  echo "  install the Debian package plasma-workspace-wallpapers (bash scripts/setup.sh does)" >&2
  exit 1
fi

mkdir -p "$dest"
for name in "${PHOTOGRAPHS[@]}"; do
  best="" bestDistance=""
  for file in "$WALLPAPERS/$name"/contents/images/*.jpg; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    size=$(basename "$file" .jpg)  # WIDTHxHEIGHT
    width=${size%%x*}
    [[ $width =~ ^[0-9]+$ ]] || continue
    distance=$((width > 1920 ? width - 1920 : 1920 - width))
    if [ -z "$best" ] || ((distance < bestDistance)); then best=$file bestDistance=$distance; fi
  done
  if [ -z "$best" ]; then
    echo "demo_photographs.sh: $WALLPAPERS/$name has no JPEG file named WIDTHxHEIGHT.jpg" >&2
    exit 1
  fi
  target="$dest/${name,,}.jpg"
  cp "$best" "$target"
  echo "$target"
done
