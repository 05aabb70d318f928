#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing. Nothing happens,
# and no network is used, when all of them are there. With --web, also those of the web build and
# its tests (make web, make web-test), which the native build does not need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
  libpng-dev zlib1g-dev libsdl2-dev
  console-setup-linux
  xvfb xauth xdotool
  # the package: cpack's dependency scan, and the validators of its files
  file desktop-file-utils appstream man-db
)
if [[ ${1:-} == --web ]]; then
  # The compiler and its libraries (no ports: nothing is fetched at build time), the browser the
  # tests drive, and the DevTools client they drive it with.
  packages+=(emscripten nodejs python3 chromium python3-websocket)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
# env, because sudo drops the caller's environment.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
