#!/usr/bin/env bash
# Draws the PNG icons of the hicolor theme from arcavo.svg. The PNGs are kept
# in the tree, so only a change of the picture needs this (and rsvg-convert,
# from Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" arcavo.svg -o "hicolor/${size}x${size}/apps/arcavo.png"
done
