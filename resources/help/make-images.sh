#!/bin/sh
# Draws the guide's diagrams with ImageMagick. The PNG files are kept in images/, so that
# building the guide needs only the help compiler; run this again after changing a drawing.
set -e
cd "$(dirname "$0")/images"
font=DejaVu-Sans

# The pictures of the main window (window.png, textfilter.png) are not drawn here: the
# build takes them of the real window (window_picture.cpp).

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
