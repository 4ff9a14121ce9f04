#!/usr/bin/env bash
# Usage: fetch-real-pictures.sh DEST [LIST]
# Puts the pictures listed in LIST (by default tests/e2e/real_pictures.tsv, as editing programs wrote
# them and Debian ships them) into DEST under their short names. Pictures already in DEST with the listed SHA-256
# are kept, so a second run downloads nothing. Needs root (apt-get) on Debian 12.
set -euo pipefail

if [ $# -ne 1 ] && [ $# -ne 2 ]; then
  echo "usage: $0 DEST [LIST]" >&2
  exit 2
fi
dest=$1
list=${2:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/real_pictures.tsv"}
mkdir -p "$dest"

has_listed_bytes() { [ -f "$1" ] && [ "$(sha256sum <"$1" | cut -d' ' -f1)" = "$2" ]; }

declare -A wanted=()
while IFS=$'\t' read -r name package path sha note; do
  has_listed_bytes "$dest/$name" "$sha" || wanted[$package]=1
done < <(tail -n +2 "$list")
[ ${#wanted[@]} -eq 0 ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get download hands the fetch to the _apt user, which must be able to write here.
chmod 755 "$work"
if id _apt >/dev/null 2>&1; then chown _apt "$work"; fi

packages=("${!wanted[@]}")
# A fresh machine may have no package lists yet, or lists too old for the current versions.
if ! (cd "$work" && apt-get download -q "${packages[@]}"); then
  apt-get update -q
  (cd "$work" && apt-get download -q "${packages[@]}")
fi

while IFS=$'\t' read -r name package path sha note; do
  [ -n "${wanted[$package]:-}" ] || continue
  has_listed_bytes "$dest/$name" "$sha" && continue
  deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
  tree="$work/tree-$package"
  mkdir -p "$tree"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$tree" ".$path" || {
    echo "fetch-real-pictures: $(basename "$deb") holds no $path" >&2
    exit 1
  }
  if ! has_listed_bytes "$tree$path" "$sha"; then
    echo "fetch-real-pictures: $path in $(basename "$deb") has SHA-256" \
      "$(sha256sum <"$tree$path" | cut -d' ' -f1), the list says $sha ($name, package $package)" >&2
    exit 1
  fi
  cp "$tree$path" "$dest/$name.part"
  mv "$dest/$name.part" "$dest/$name"
done < <(tail -n +2 "$list")
