#!/bin/sh
# Draws the guide's diagrams with ImageMagick. The PNG files are kept in images/, so that
# building the guide needs only the help compiler; run this again after changing a drawing.
set -e
cd "$(dirname "$0")/images"
font=DejaVu-Sans

# The main window: menu bar, the two tabs, the grid, the detail box and the status bar.
convert -size 480x300 xc:white -font $font -pointsize 11 -stroke '#404040' -fill none \
  -draw "rectangle 0,0 479,299" \
  -fill '#e8e8e8' -draw "rectangle 1,1 478,20" \
  -fill black -stroke none -draw "text 8,15 'File    Edit    Help'" \
  -stroke '#404040' -fill '#f4f4f4' -draw "rectangle 8,28 130,46" \
  -fill white -draw "rectangle 130,28 210,46" \
  -stroke none -fill black -draw "text 14,42 'Diagnostic Data'" -draw "text 144,42 'Filters'" \
  -stroke '#404040' -fill none -draw "rectangle 8,46 471,268" \
  -fill '#dde6f4' -draw "rectangle 16,54 463,72" \
  -stroke none -fill black \
  -draw "text 22,67 'Date          Process   Source   No.   Component   Level   Diagnostic'" \
  -fill '#f2f2f2' -draw "rectangle 17,91 462,108" -draw "rectangle 17,127 462,144" \
  -fill '#3875d7' -draw "rectangle 17,109 462,126" \
  -fill '#606060' -draw "text 22,86 '... one row per trace line ...'" \
  -fill white -draw "text 22,122 'the current row'" \
  -stroke '#404040' -fill none -draw "rectangle 16,54 463,210" \
  -fill white -draw "rectangle 16,218 463,260" \
  -stroke none -fill '#606060' -draw "text 22,234 'Full text of the current row'" \
  -fill '#e8e8e8' -stroke '#404040' -draw "rectangle 1,276 478,298" \
  -stroke none -fill black -draw "text 8,291 'Messages'" -draw "text 300,291 'Line 17 of 250'" \
  -draw "text 410,291 '10:42:07'" \
  window.png

# A heading before and after clicks: ascending, then descending.
convert -size 360x70 xc:white -font $font -pointsize 12 \
  -stroke '#404040' -fill '#dde6f4' -draw "rectangle 5,8 115,30" \
  -draw "rectangle 125,8 235,30" -draw "rectangle 245,8 355,30" \
  -stroke none -fill black -draw "text 14,24 'Process'" -draw "text 134,24 'Process  ▲'" \
  -draw "text 254,24 'Process  ▼'" -fill '#505050' -pointsize 11 \
  -draw "text 14,50 'not sorted'" -draw "text 134,50 'first click'" \
  -draw "text 254,50 'second click'" -draw "text 134,64 'ascending'" \
  -draw "text 254,64 'descending'" \
  sorting.png

# The filter tree: a component with its trace kinds.
convert -size 420x120 xc:white -font DejaVu-Sans-Mono -pointsize 11 -fill black \
  -draw "text 8,20 '[-] [ ] Mailbox Component'" \
  -draw "text 40,40 '[x] MBX Process   Level: 10   Source: S1'" \
  -draw "text 40,60 '[x] MBX Process   Level: 20   Source: S1'" \
  -draw "text 40,80 '[ ] MTA Process   Level: 10   Source: S2'" \
  -draw "text 8,104 '[+] [x] Telephony Component'" \
  filters.png
