#!/bin/bash
# Draws the library's button and state pictures into this folder with ImageMagick; run it again
# after changing one. Transparent PNGs without time stamps, so a new run gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")"

blue='#2f6db5'
grey='#9a9898'
dark='#393a42'
pressed='#dcdbdb'

draw() { # file, size, ImageMagick drawing options...
    local file=$1 size=$2
    shift 2
    convert -size "$size" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$file"
}

# The small close button, up and pressed.
cross=(-strokewidth 2 -draw 'line 3,3 8,8' -draw 'line 8,3 3,8')
draw close_small_up.png 12x12 -stroke "$grey" "${cross[@]}"
draw close_small_down.png 12x12 -fill "$pressed" -draw 'roundrectangle 0,0 11,11 2,2' -stroke "$dark" "${cross[@]}"

# The remote keyboard button: a keyboard, up or pressed, in use or not.
keyboard() { # colour: the keyboard's drawing options into `keys`
    keys=(-fill none -stroke "$1" -strokewidth 2 -draw 'roundrectangle 3,7 20,17 2,2' -stroke none -fill "$1"
        -draw 'rectangle 6,10 7,11' -draw 'rectangle 9,10 10,11' -draw 'rectangle 12,10 13,11'
        -draw 'rectangle 15,10 16,11' -draw 'rectangle 8,13 15,14')
}
down=(-fill "$pressed" -draw 'roundrectangle 0,0 23,23 3,3')
keyboard "$blue"
draw rkf_up.png 24x24 "${keys[@]}"
draw rkf_down.png 24x24 "${down[@]}" "${keys[@]}"
keyboard "$grey"
draw rkf_disabled.png 24x24 "${keys[@]}"
draw rkf_down_disabled.png 24x24 "${down[@]}" "${keys[@]}"

# The pointer of the person who shows the screen.
draw icon.showing.mouse.png 16x16 -fill "$blue" -stroke white -strokewidth 1 \
    -draw 'polygon 3.5,1.5 3.5,13.5 6.5,10.5 8.5,14.5 10.5,13.5 8.5,9.5 12.5,9.5'
