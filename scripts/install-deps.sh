#!/usr/bin/env bash
# Installs, as root on Debian, every package that building, running and testing need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  git cmake ninja-build g++ clang libclang-rt-14-dev python3
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine xvfb xauth x11-utils libx11-dev xdotool imagemagick
  fonts-wqy-microhei fonts-arphic-ukai fonts-dejavu-core locales
  nasm libgtest-dev libbenchmark-dev zlib1g-dev dpkg-dev
  libpng-dev libjpeg62-turbo-dev libjpeg-turbo-progs libstb-dev libgif-dev
  libcli11-dev nlohmann-json3-dev libexiv2-dev libexpat1-dev exiv2 libimage-exiftool-perl python3-pil
  graphicsmagick ffmpeg
  e2fsprogs mount util-linux
  slurm-wlm munge
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root (apt-get needs it)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

# apt-get source needs a deb-src entry beside the binary one.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/retuscan-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/retuscan-src.list
  fi
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${need_update:-0}" = 1 ] || [ ${#missing[@]} -gt 0 ]; then
  apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
