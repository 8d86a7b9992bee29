#!/usr/bin/env bash
# Draws the program's pictures into resources/: the 32 x 32, 16-colour window icon (PNG
# and ICO), the menu icons of the hicolor theme at every size, and the 87 x 90 JPEG of the
# author window. Needs ImageMagick.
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

# The same clock for the smallest sizes, where a pixel is two grid units or more: no feet,
# bold bells and rim, two thick hands, so it still reads as a clock at 16 px.
small_clock() {
    cat <<MVG
scale $1,$1
stroke-linecap round
stroke none
fill '#d4a017' circle 6,7 6,1
fill '#d4a017' circle 26,7 26,1
fill '#c81e1e' circle 16,18 16,3
fill '#ffffff' circle 16,18 16,8
stroke '#000000' stroke-width 3
line 16,18 16,11
line 16,18 21,20
MVG
}

clock 1 > "$tmp/icon.mvg"
clock 3 > "$tmp/picture.mvg"
convert -size 32x32 xc:none -draw "$(cat "$tmp/icon.mvg")" -colors 16 "PNG8:$out/zvontik.png"
convert "$out/zvontik.png" "$out/zvontik.ico"
convert -size 96x96 'xc:rgb(176,193,238)' -draw "$(cat "$tmp/picture.mvg")" -resize '87x90!' \
    -quality 92 "$out/author.jpg"

# Each size drawn at its own scale, not scaled from another picture.
for size in 16 22 24 32 48 64 128 256; do
    scale=$(awk "BEGIN { print $size / 32 }")
    if [ "$size" -lt 32 ]; then small_clock "$scale"; else clock "$scale"; fi > "$tmp/$size.mvg"
    mkdir -p "$out/icons/${size}x${size}"
    convert -size "${size}x${size}" xc:none -draw "$(cat "$tmp/$size.mvg")" \
        "PNG32:$out/icons/${size}x${size}/zvontik.png"
done
identify "$out/zvontik.png" "$out/zvontik.ico" "$out/author.jpg" "$out"/icons/*/zvontik.png
