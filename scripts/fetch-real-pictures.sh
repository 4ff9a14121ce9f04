#!/usr/bin/env bash
# Usage: fetch-real-pictures.sh DEST [LIST]
# Puts the pictures listed in LIST (by default tests/e2e/real_pictures.tsv, as editing programs wrote
# them and Debian ships them) into DEST under their short names. Pictures already in DEST with the listed SHA-256
# are kept, so a second run downloads nothing. Needs root (apt-get) on Debian 12.
# A package written src:NAME=VERSION is a source package, fetched with apt-get source; its path is
# then the file's place in the upstream tarball, below the tarball's top folder.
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

binaries=() sources=()
for package in "${!wanted[@]}"; do
  case $package in
    src:*) sources+=("${package#src:}") ;;
    *) binaries+=("$package") ;;
  esac
done
if [ ${#binaries[@]} -gt 0 ]; then
  # A fresh machine may have no package lists yet, or lists too old for the current versions.
  if ! (cd "$work" && apt-get download -q "${binaries[@]}"); then
    apt-get update -q
    (cd "$work" && apt-get download -q "${binaries[@]}")
  fi
fi
for source in "${sources[@]}"; do
  mkdir -p "$work/src-${source%%=*}"
  chmod 755 "$work/src-${source%%=*}"
  if id _apt >/dev/null 2>&1; then chown _apt "$work/src-${source%%=*}"; fi
  # Only the upstream tarball is read: some mirrors lack a version's Debian tarball, and the
  # listed SHA-256 says whether the file taken is the one listed.
  (cd "$work/src-${source%%=*}" && apt-get source --download-only -q "$source") || true
done

# The tarball that a source package's file comes from, its top folder left out of the path.
from_source() {
  local package=$1 path=$2 tree=$3 tarball top
  tarball=$(find "$work/src-${package%%=*}" -maxdepth 1 -name "${package%%=*}_*.orig.tar.*" ! -name "*.asc" | head -n 1)
  if [ -z "$tarball" ]; then
    echo "fetch-real-pictures: apt-get source $package gave no upstream tarball" >&2
    return 1
  fi
  top=$(tar -tf "$tarball" | head -n 1 | cut -d/ -f1)
  tar -x -C "$tree" -f "$tarball" "$top/$path" && mv "$tree/$top/$path" "$tree/picture"
}

while IFS=$'\t' read -r name package path sha note; do
  [ -n "${wanted[$package]:-}" ] || continue
  has_listed_bytes "$dest/$name" "$sha" && continue
  tree="$work/tree-$name"
  mkdir -p "$tree"
  if [ "${package#src:}" != "$package" ]; then
    from_source "${package#src:}" "$path" "$tree" || {
      echo "fetch-real-pictures: the source of ${package#src:} holds no $path" >&2
      exit 1
    }
    origin="the source of ${package#src:}"
  else
    deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$tree" ".$path" || {
      echo "fetch-real-pictures: $(basename "$deb") holds no $path" >&2
      exit 1
    }
    mv "$tree$path" "$tree/picture"
    origin=$(basename "$deb")
  fi
  if ! has_listed_bytes "$tree/picture" "$sha"; then
    echo "fetch-real-pictures: $path in $origin has SHA-256" \
      "$(sha256sum <"$tree/picture" | cut -d' ' -f1), the list says $sha ($name, package $package)" >&2
    exit 1
  fi
  cp "$tree/picture" "$dest/$name.part"
  mv "$dest/$name.part" "$dest/$name"
done < <(tail -n +2 "$list")
