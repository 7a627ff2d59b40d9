#!/usr/bin/env bash
# Renders the application icon's SVG into the PNG sizes the hicolor theme uses; run it
# after changing the SVG and commit the PNGs (the build itself needs no SVG renderer).
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "$here/hicolor/${size}x${size}.png" \
    "$here/vantor-diagnostic-viewer.svg"
done
