#!/usr/bin/env bash
# Renders the PNG icons from halvenor.svg (run after changing the drawing; needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" halvenor.svg -o "halvenor-$size.png"
done
