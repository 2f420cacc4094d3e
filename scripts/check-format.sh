#!/usr/bin/env bash
# Checks every native source in the repository against .clang-format; prints each
# difference and fails when there is one. `clang-format -i FILE` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} native sources follow .clang-format"
