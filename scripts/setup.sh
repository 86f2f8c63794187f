#!/usr/bin/env bash
# One set-up step for both README commands: installs what a fresh Debian 12 machine
# lacks, configures and builds both trees, and prepares a headless Wine prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# cmake only recommends make, and recommends are not installed.
packages=(cmake make g++ clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64
          wine64 libwine googletest nlohmann-json3-dev libstb-dev
          fonts-liberation fonts-wqy-microhei imagemagick zip clang-format
          mpv sox)  # the mpv script's tests: the real player and a generated song
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cd "$ROOT"
[ -f "$WIN_BUILD/CMakeCache.txt" ] || cmake --preset windows >/dev/null
cmake --build "$WIN_BUILD" -j "$JOBS"
if [ "${SETUP_NATIVE:-1}" = 1 ]; then
  [ -f "$NATIVE_BUILD/CMakeCache.txt" ] || cmake --preset native >/dev/null
  cmake --build "$NATIVE_BUILD" -j "$JOBS"
fi
bash "$ROOT/scripts/wine-prefix.sh"
