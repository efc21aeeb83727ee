#!/bin/bash
# Draws the client's pictures into client/ with ImageMagick; run it again after changing one.
# Transparent PNGs without time stamps, so a new run gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/client"

green='#a1cf00'
orange='#f0aa00'
red='#c92f06'
blue='#2f6db5'
grey='#9a9898'

# Shapes that several pictures share, at the 22 by 22 size of the trays.
disc='circle 11,11 11,1'
pointer='polygon 6,3 6,18 10,14 13,20 15,19 12,13 17,13'
screenFrame='rectangle 4,5 17,14'
screenFoot='rectangle 7,17 15,18'
recordingDot='circle 17,17 17,13'

draw() { # file, size, ImageMagick drawing options...
    local file=$1 size=$2
    shift 2
    convert -size "$size" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$file"
}
screen() { # file, colour, further options...
    local file=$1 colour=$2
    shift 2
    draw "$file" 22x22 -fill none -stroke "$colour" -strokewidth 2 -draw "$screenFrame" \
        -stroke none -fill "$colour" -draw "$screenFoot" "$@"
}
withRecording=(-fill "$red" -stroke white -strokewidth 1 -draw "$recordingDot")

draw check_green.png 30x22 -stroke "$green" -strokewidth 4 -draw 'line 3,11 11,18' -draw 'line 11,18 27,3'
draw close_white_normal.png 12x12 -stroke white -strokewidth 2 -draw 'line 2,2 9,9' -draw 'line 9,2 2,9'
draw info_hover.png 17x17 -fill "$blue" -draw 'circle 8,8 8,0' \
    -fill white -draw 'rectangle 7,7 9,13' -draw 'rectangle 7,3 9,5'

draw remote_control_normal.png 22x22 -fill "$grey" -draw "$pointer"
draw remote_control_hover.png 22x22 -fill "$green" -draw "$pointer"
screen remote_view_normal.png "$grey"
screen remote_view_hover.png "$green"

draw tray_icon_standard.png 22x22 -fill "$blue" -draw "$disc"
draw tray_icon_grau.png 22x22 -fill "$grey" -draw "$disc"
draw tray_icon_recording.png 22x22 -fill "$blue" -draw "$disc" "${withRecording[@]}"
screen tray_icon_show.png "$blue"
screen tray_icon_show_recording.png "$blue" "${withRecording[@]}"
draw tray_icon_controling_recording.png 22x22 -fill "$blue" -draw "$pointer" "${withRecording[@]}"

draw trayicon_16x16_haken.png 16x16 -fill "$green" -draw 'circle 8,8 8,1' \
    -fill none -stroke white -strokewidth 2 -draw 'polyline 4,8 7,11 12,5'
draw trayicon_16x16_achtung.png 16x16 -fill "$orange" -draw 'polygon 8,1 15,14 1,14' \
    -fill white -draw 'rectangle 7,5 8,10' -draw 'rectangle 7,12 8,13'
draw trayicon_16x16_hand.png 16x16 -fill "$blue" -draw 'roundrectangle 3,7 13,15 3,3' \
    -draw 'rectangle 3,3 4,9' -draw 'rectangle 6,1 7,9' -draw 'rectangle 9,2 10,9' -draw 'rectangle 12,4 13,9'
# The waiting view's picture beside its withdrawal; the shared elements hold none of that name.
draw cancel_support_request_normal.png 20x20 -fill "$grey" -draw 'circle 10,10 10,1' \
    -stroke white -strokewidth 2 -draw 'line 6,6 13,13' -draw 'line 13,6 6,13'
# The main window's settings button, plain and under the pointer: a cog with a see-through hub, in
# the header's text colour and in the orange of the help button's hover.
cog() { # file, colour
    draw "$1" 32x32 -fill none -stroke "$2" -strokewidth 5 -draw 'circle 15.5,15.5 15.5,8' -strokewidth 4 \
        -draw 'line 15.5,3 15.5,8 line 15.5,23 15.5,28 line 3,15.5 8,15.5 line 23,15.5 28,15.5' \
        -draw 'line 6.7,6.7 10,10 line 21,21 24.3,24.3 line 24.3,6.7 21,10 line 10,21 6.7,24.3'
}
cog Settings_normal.png '#eaeaea'
cog Settings_hover.png "$orange"
