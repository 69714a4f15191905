#!/usr/bin/env bash
# Regenerates the game's bitmap fonts in data/fonts from DejaVu (fonts-dejavu-core, python3-pil).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dv=/usr/share/fonts/truetype/dejavu
out="$root/data/fonts"
mkdir -p "$out"
gen() { /usr/bin/python3 "$root/tools/fontgen/make_font.py" "$@"; }
gen "$dv/DejaVuSans.ttf" 14 "$out/sans_14"
gen "$dv/DejaVuSans.ttf" 18 "$out/sans_18"
gen "$dv/DejaVuSans-Bold.ttf" 18 "$out/sans_bold_18"
gen "$dv/DejaVuSans-Bold.ttf" 28 "$out/sans_bold_28" --line-gap 4
