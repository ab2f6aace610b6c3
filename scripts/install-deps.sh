#!/usr/bin/env bash
# Installs what the build, the game, the tests and the stand-in servers need.
# Idempotent: a package already present is not touched, and apt is not called at all
# when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libboost-dev libcurl4-openssl-dev libssl-dev openssl
  libsqlite3-dev nlohmann-json3-dev libspdlog-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libopus-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev libgdk-pixbuf-2.0-dev webp-pixbuf-loader dbus-daemon
  zlib1g-dev libjpeg62-turbo-dev
  fonts-dejavu-core xvfb xauth
  xdg-utils
  nftables util-linux iproute2
  chromium
  nodejs python3
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for package in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages of the stand-in servers and of the network tests' fixture server. Node.js 20 or
# later is wanted (the servers' SQLite module needs it); Debian's own npm is taken when the
# Node.js installed came without one.
if ! command -v npm >/dev/null 2>&1; then
  echo "Installing Debian's npm"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
fi
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if ((node_major < 20)); then
  # Debian 12 ships Node.js 18, and the servers' SQLite module (better-sqlite3 12) builds only
  # for Node.js 20 or later, so carrying on would fail later with a less clear message.
  cat >&2 <<MESSAGE
error: the stand-in servers need Node.js 20 or later; this machine has $(node --version 2>/dev/null || echo "no Node.js").
Debian 12's own nodejs package is version 18. Install Node.js 20 or later (Debian 13's nodejs
package is 20, or take the official binaries from https://nodejs.org/en/download), make sure
'node' and 'npm' on PATH are that version, and run this script again.
MESSAGE
  exit 1
fi
for dir in server tests/net/fixture; do
  if [ -f "$dir/package.json" ]; then
    if [ ! -d "$dir/node_modules" ] || [ "$dir/package.json" -nt "$dir/node_modules" ] || \
       { [ -f "$dir/package-lock.json" ] && [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; }; then
      echo "Installing npm packages in $dir"
      (cd "$dir" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
      touch "$dir/node_modules"
    fi
  fi
done
