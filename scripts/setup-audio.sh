#!/usr/bin/env bash
# Installs the speech engines and audio tools that rendering the built-in content's audio needs;
# with --compare also the other voices and the recogniser that compare-voices.mjs weighs them by.
# Kept apart from setup.sh: building and testing the application never renders audio.
set -euo pipefail

debian_packages=(festival festvox-us-slt-hts flite sox lame)
if [ "${1:-}" = --compare ]; then
  debian_packages+=(festvox-kallpc16k festvox-kdlpc16k espeak-ng pocketsphinx pocketsphinx-en-us)
fi

missing=()
for package in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup-audio: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
