#!/usr/bin/env bash
# Installs the Debian packages molvaren builds and tests with. Idempotent: only packages that are
# not installed yet are fetched. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libfribidi-dev libharfbuzz-dev libfreetype-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev nlohmann-json3-dev libsqlite3-dev
  libbox2d-dev libsodium-dev libsndfile1-dev libnotify-dev
  espeak-ng espeak-ng-data sox
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-core fonts-dejavu-core
  libcpp-httplib-dev
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  clang libclang-rt-dev
  xvfb xauth python3 curl zip unzip
  librsvg2-bin appstream desktop-file-utils dpkg-dev fakeroot file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
