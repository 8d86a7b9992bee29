#!/usr/bin/env bash
# Draws the program's pictures into resources/: the 32 x 32, 16-colour icon (PNG and ICO)
# and the 87 x 90 JPEG of the author window. Needs ImageMagick.
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/resources"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# An alarm clock on a 32-unit grid: two feet, two bells, a red rim, a white face, hands.
clock() {
    cat <<MVG
scale $1,$1
stroke-linecap round
stroke '#07188b' stroke-width 1.5
line 10,25 6,30
line 22,25 26,30
fill '#d4a017' circle 7,7 7,2
fill '#d4a017' circle 25,7 25,2
fill '#c81e1e' circle 16,17 16,4
fill '#ffffff' stroke-width 1 circle 16,17 16,7
stroke '#000000' stroke-width 1.5
line 16,17 16,10
line 16,17 21,19
MVG
}

clock 1 > "$tmp/icon.mvg"
clock 3 > "$tmp/picture.mvg"
convert -size 32x32 xc:none -draw "$(cat "$tmp/icon.mvg")" -colors 16 "PNG8:$out/zvontik.png"
convert "$out/zvontik.png" "$out/zvontik.ico"
convert -size 96x96 'xc:rgb(176,193,238)' -draw "$(cat "$tmp/picture.mvg")" -resize '87x90!' \
    -quality 92 "$out/author.jpg"
identify "$out/zvontik.png" "$out/zvontik.ico" "$out/author.jpg"
