#!/usr/bin/env bash
# make bench: the shell's command round trip and start-up beside a bare WebKitGTK window.
# Prints ratios; never fails on speed.
set -euo pipefail
build="$(realpath "${1:?usage: bench/run.sh <build dir>}")"
cd "$(dirname "$0")"
node shell_bench.mjs "$build/tests/window/quillmere-vale-automation" "$build/bench/bare-webview"
