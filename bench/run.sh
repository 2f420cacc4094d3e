#!/usr/bin/env bash
# make bench: the shell's command round trip and start-up beside a bare WebKitGTK window, and
# the study record read and recomputed in the real window. Prints a summary; never fails on speed.
set -euo pipefail
build="$(realpath "${1:?usage: bench/run.sh <build dir>}")"
cd "$(dirname "$0")"
node run.mjs "$build/tests/window/quillmere-vale-automation" "$build/bench/bare-webview" "$build/bench/spawn-turn" "$build/bench/verified-download" "$build/src/quillmere-vale" "$build/bench/libengine-painting.so"
