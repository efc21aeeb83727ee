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

# The tray's chat badge, 25 by 20: an orange rounded box the count of unread postings is written on.
draw chat_notify_orange.png 25x20 -fill "$orange" -draw 'roundrectangle 0.5,0.5 24.5,19.5 6,6'

check='polyline 4,9 8,13 14,5'
draw haken_up.png 18x18 -fill none -stroke "$dark" -strokewidth 2 -draw "$check"
draw haken_down.png 18x18 -fill none -stroke "$green" -strokewidth 2 -draw "$check"
draw haken_disabled.png 18x18 -fill none -stroke "$faint" -strokewidth 2 -draw "$check"

draw circle_up.png 18x18 -fill "$dark" -draw 'circle 8.5,8.5 8.5,4.5'
draw circle_down.png 18x18 -fill "$green" -draw 'circle 8.5,8.5 8.5,4.5'
draw circle_disabled.png 18x18 -fill "$faint" -draw 'circle 8.5,8.5 8.5,4.5'
draw circle_outline_down.png 18x18 -fill none -stroke '#c7c4c4' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.5'
draw circle_outline_disabled.png 18x18 -fill none -stroke "$faint" -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.5'

# The information button, plain and under the pointer: an "i" on a disc.
info() { # file, colour
    draw "$1" 22x22 -fill "$2" -draw 'circle 10.5,10.5 10.5,1.5' -fill white -draw 'rectangle 9.5,9 11.5,16' \
        -draw 'circle 10.5,6 10.5,4.8'
}
info info_down.png "$grey"
info info_up.png "$orange"

# The chat's copy button, plain and under the pointer: two sheets, the front one with a folded corner.
copy() { # file, colour
    draw "$1" 17x19 -fill none -stroke "$2" -strokewidth 1 -draw 'rectangle 1.5,1.5 10.5,13.5' \
        -fill white -draw 'rectangle 5.5,5.5 14.5,17.5'
}
copy copy_normal.png "$dark"
copy copy_hover.png "$orange"

# The fifteen emoticons, 14 by 14: a disc in the emoticon's own colour with a mark of its own, so
# that each picture differs from every other one.
mkdir -p ../emoticon
emoticon() { # name, disc colour, mark drawing
    convert -size 14x14 xc:none -fill "$2" -draw 'circle 6.5,6.5 6.5,0.5' -fill none -stroke '#39383c' \
        -strokewidth 1 -draw "$3" -strip -define png:exclude-chunks=date,time "PNG32:../emoticon/$1"
}
emoticon emoticon_joy.png '#ffd800' 'line 3,8 10,8'
emoticon emoticon_need_help.png '#ff4a3d' 'line 6.5,3 6.5,10'
emoticon emoticon_grin.png '#ffd800' 'arc 3,5 10,10 20,160'
emoticon emoticon_yes.png '#a1cf00' 'polyline 3,7 6,10 11,4'
emoticon emoticon_coffee.png '#9b6a3c' 'rectangle 4,5 9,10'
emoticon emoticon_clap.png '#ffaa00' 'line 4,4 9,9'
emoticon emoticon_no.png '#e3342f' 'line 4,4 9,9 line 9,4 4,9'
emoticon emoticon_break.png '#c04fd8' 'line 5,4 5,9 line 8,4 8,9'
emoticon emoticon_presentation.png '#2f6db5' 'rectangle 3,3 10,8'
emoticon emoticon_support.png '#ff7f50' 'circle 6.5,6.5 6.5,3.5'
emoticon emoticon_phone.png '#3cb4a0' 'arc 3,3 10,10 200,340'
emoticon emoticon_clock.png '#ffffff' 'polyline 6.5,3 6.5,6.5 9,8'
emoticon emoticon_sad.png '#ffd800' 'arc 3,7 10,12 200,340'
emoticon emoticon_surpise.png '#ffd800' 'circle 6.5,8 6.5,6.5'
emoticon emoticon_unsure.png '#ffd800' 'line 3,9 10,7'

# The session states of the in-session strip, plain and active: files moving both ways, and the
# recording dot in its ring.
transfer() { # file, colour
    draw "$1" 22x22 -fill none -stroke "$2" -strokewidth 2 -draw 'line 7,4 7,17 line 15,5 15,18' \
        -stroke none -fill "$2" -draw 'polygon 3,8 7,3 11,8' -draw 'polygon 11,14 15,19 19,14'
}
transfer file_transfer_normal.png "$grey"
transfer file_transfer_hover.png "$orange"
record() { # file, colour
    draw "$1" 22x22 -fill none -stroke "$2" -strokewidth 2 -draw 'circle 10.5,10.5 10.5,2.5' \
        -stroke none -fill "$2" -draw 'circle 10.5,10.5 10.5,6.5'
}
record record_normal.png "$grey"
record record_hover.png '#c92f06'

# The product's line in the dark headers where a company gives no name, as high as the header.
convert -size 177x52 xc:none -fill '#eaeaea' -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
    -pointsize 13 -gravity west -annotate +0+0 'tavolux Support' -strip -define png:exclude-chunks=date,time \
    PNG32:tavoluxSupportLine.png
