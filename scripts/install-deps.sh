#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing. Nothing happens,
# and no network is used, when all of them are there.
#
#   scripts/install-deps.sh [--test] [--bench] [--package] [--web]
#
# Without an option: what building and playing the three programs needs (make run). Each option
# adds the packages of one more part, which playing does not need:
#   --test     the tests and the benchmarks they build (make test)
#   --bench    the benchmarks (make bench, make bench-run)
#   --package  the Debian package's dependency scan and its checks (make package,
#              packaging/check-package.sh)
#   --web      the web build and its tests (make web, make web-test)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libpng-dev zlib1g-dev libsdl2-dev
  # the video BIOS's fonts are built from these
  console-setup-linux
)
bench=(libbenchmark-dev libgif-dev python3)
# cpack's dependency scan, and the validators of the desktop entry, metainfo and man pages
package=(file desktop-file-utils appstream man-db)
for option in "$@"; do
  case $option in
    --test)
      # The tests, the window tests' X server and its keys and mouse, the packaging checks; a test
      # build has the benchmarks too.
      packages+=(libgtest-dev libgmock-dev xvfb xauth xdotool "${package[@]}" "${bench[@]}")
      ;;
    --bench) packages+=("${bench[@]}") ;;
    --package) packages+=("${package[@]}" lintian) ;;
    --web)
      # The compiler and its libraries (no ports: nothing is fetched at build time), the browser
      # the tests drive, and the DevTools client they drive it with.
      packages+=(emscripten nodejs python3 chromium python3-websocket)
      ;;
    *)
      echo "usage: scripts/install-deps.sh [--test] [--bench] [--package] [--web]" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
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
