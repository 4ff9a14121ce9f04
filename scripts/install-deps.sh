#!/usr/bin/env bash
# Usage: install-deps.sh [--to-run]
# Installs on Debian every package that building, running, testing and packaging need; with
# --to-run only what building the Windows program and starting it under Wine need. It looks first,
# as any user: only when something is missing does it need root, for apt-get.
set -euo pipefail

# Building the Windows program and starting it under Wine: the MinGW toolchain, Wine with the fonts
# of the window's texts and a Chinese locale, and the libraries that build-mingw-deps.sh builds from
# Debian's sources, of the versions of their native -dev packages (the scanner's headers too, since
# the Windows build makes both programs).
to_run=(
  git cmake ninja-build python3 dpkg-dev nasm
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine fonts-wqy-microhei locales
  libgtest-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libexpat1-dev libexiv2-dev libcli11-dev nlohmann-json3-dev
)
# The rest: the native build under the sanitisers, the tests' display and tools, the package and the
# cluster's test, and GNU parallel for the README's recipe.
to_test=(
  g++ clang libclang-rt-14-dev
  xvfb xauth x11-utils libx11-dev xdotool imagemagick fonts-arphic-ukai fonts-dejavu-core
  libbenchmark-dev lintian groff man-db libjpeg-turbo-progs libstb-dev libgif-dev
  exiv2 libimage-exiftool-perl python3-pil graphicsmagick ffmpeg libheif-examples
  e2fsprogs mount util-linux
  slurm-wlm munge parallel
)
case "${1:-}" in
  --to-run) packages=("${to_run[@]}") ;;
  "") packages=("${to_run[@]}" "${to_test[@]}") ;;
  *) echo "usage: $0 [--to-run]" >&2; exit 2 ;;
esac

has_i386=1
dpkg --print-foreign-architectures | grep -qx i386 || has_i386=0
# apt-get source needs a deb-src entry beside the binary one.
has_source_entry=1
grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ || has_source_entry=0

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx 'install ok installed' || missing+=("$p")
done

if [ "$has_i386" = 1 ] && [ "$has_source_entry" = 1 ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  {
    echo "install-deps: the set-up is not complete:"
    [ "$has_i386" = 1 ] || echo "  the i386 architecture is not enabled (for wine32)"
    [ "$has_source_entry" = 1 ] || echo "  apt has no deb-src entry (for the MinGW libraries' sources)"
    [ ${#missing[@]} -eq 0 ] || echo "  packages missing: ${missing[*]}"
    echo "install-deps: run once as root: sudo bash $0 ${1:+$1 }(then your command again)"
  } >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
[ "$has_i386" = 1 ] || dpkg --add-architecture i386
if [ "$has_source_entry" = 0 ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/retuscan-src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/retuscan-src.list
  fi
fi
apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
