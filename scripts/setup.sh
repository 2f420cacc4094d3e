#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test the application.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libasio-dev libcurl4-openssl-dev libarchive-dev libssl-dev libsodium-dev
  nlohmann-json3-dev libsqlite3-dev libbrotli-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-x11 fonts-noto-cjk fonts-noto-color-emoji librsvg2-bin webp
  chromium
  postgresql-15
  python3 openssl git minisign
)

missing=()
# The machine image brings Node.js 20 with npm; Debian's own is the fallback.
command -v npm >/dev/null || missing+=(nodejs npm)
for package in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=web/node_modules/.lock-installed
if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
  (cd web && npm ci --no-audit --no-fund)
  cp web/package-lock.json "$stamp"
fi

stamp=stand-ins/cloud-backend/node_modules/.lock-installed
if [ ! -f "$stamp" ] || ! cmp -s stand-ins/cloud-backend/package-lock.json "$stamp"; then
  (cd stand-ins/cloud-backend && npm ci --no-audit --no-fund)
  cp stand-ins/cloud-backend/package-lock.json "$stamp"
fi
