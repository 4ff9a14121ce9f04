#!/usr/bin/env bash
# Usage: double-compression-figures.sh [SCANNER]
# The per-pair table of retuscan-scan --content on photographs from Debian's wallpaper packages,
# compressed once and twice here (tests/bench/double_compression_figures.py), and the false alarms on
# camera originals from Debian's source packages. Fetches the photographs and the originals first (as
# root, once). Takes about a minute; CI runs only the test's smaller set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scanner=${1:-$root/build/bench/scanner/retuscan-scan}
bash "$root/scripts/fetch-real-pictures.sh" "$root/build/wallpaper-photos" "$root/tests/scanner/wallpaper_photos.tsv"
bash "$root/scripts/fetch-real-pictures.sh" "$root/build/real-pictures"
bash "$root/scripts/fetch-real-pictures.sh" "$root/build/camera-originals" "$root/tests/scanner/camera_originals.tsv"
python3 "$root/tests/bench/double_compression_figures.py" "$scanner" "$root" "$root/build/real-pictures" \
  "$root/build/camera-originals"
