#!/bin/bash
# Draws the application library's pictures into shared/ with ImageMagick; run it again after
# changing one. Transparent pictures without time stamps, so a new run gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/shared"

green='#a1cf00'
orange='#f0aa00'
blue='#2f6db5'
grey='#9a9898'
dark='#4f4e52'
faint='#c7c4c428'

draw() { # file, size, ImageMagick drawing options...
    local file=$1 size=$2
    shift 2
    convert -size "$size" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$file"
}

# The window and tray icon: a face on a blue disc, at the two sizes window managers ask for.
face() { # size
    local s=$1
    convert -size 32x32 xc:none -fill "$blue" -draw 'circle 16,16 16,1' -fill white \
        -draw 'circle 11,12 11,9' -draw 'circle 21,12 21,9' \
        -fill none -stroke white -strokewidth 3 -draw 'arc 8,12 24,25 20,160' \
        -resize "${s}x${s}" -strip "PNG32:face$s.png"
}
face 16
face 32
convert face16.png face32.png -strip faces.ico
rm face16.png face32.png

for state in online:"$green" busy:"$orange" offline:"$grey"; do
    draw "status_${state%%:*}.png" 12x12 -fill "${state#*:}" -draw 'circle 5.5,5.5 5.5,0.5'
done

check='polyline 4,9 8,13 14,5'
draw haken_up.png 18x18 -fill none -stroke "$dark" -strokewidth 2 -draw "$check"
draw haken_down.png 18x18 -fill none -stroke "$green" -strokewidth 2 -draw "$check"
draw haken_disabled.png 18x18 -fill none -stroke "$faint" -strokewidth 2 -draw "$check"

draw circle_up.png 18x18 -fill "$dark" -draw 'circle 8.5,8.5 8.5,4.5'
draw circle_down.png 18x18 -fill "$green" -draw 'circle 8.5,8.5 8.5,4.5'
draw circle_disabled.png 18x18 -fill "$faint" -draw 'circle 8.5,8.5 8.5,4.5'
draw circle_outline_down.png 18x18 -fill none -stroke '#c7c4c4' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.5'
draw circle_outline_disabled.png 18x18 -fill none -stroke "$faint" -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.5'
