#!/usr/bin/env bash
# Renders the window icons from logo-mark.svg (needs rsvg-convert, package librsvg2-bin).
# The PNGs are committed; run this again only after changing the mark.
set -euo pipefail
cd "$(dirname "$0")"
for size in 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --output "window/icon-${size}.png" logo-mark.svg
done
