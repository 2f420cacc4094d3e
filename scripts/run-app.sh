#!/usr/bin/env bash
# Starts the desktop application; under a virtual display when there is no display.
set -euo pipefail
app="${1:?usage: run-app.sh <path to quillmere-vale>}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi
echo "run-app: no display, starting under xvfb-run" >&2
exec xvfb-run -a -s "-screen 0 1400x1000x24" "$app"
