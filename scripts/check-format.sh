#!/usr/bin/env bash
# Checks every native source in the repository against .clang-format; prints each
# difference and fails when there is one. `clang-format -i FILE` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."

# Folders still being written join the check once their code has been formatted.
not_yet_formatted='^(tollan|stand-ins|tests/tollan)/'

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' | grep -Ev "$not_yet_formatted")
clang-format --dry-run -Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} native sources follow .clang-format"
