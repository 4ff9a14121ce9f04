#!/usr/bin/env bash
# Installs the encoders that make-encoder-signatures.py runs (as root on Debian; one that cannot be
# installed is left out and the script skips it), the bench corpus's pictures and Photoshop's files of
# scripts/photoshop_files.tsv, then writes
# scanner/evidence/encoder_signatures.tsv.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export DEBIAN_FRONTEND=noninteractive
for package in imagemagick graphicsmagick python3-pil ffmpeg guetzli gimp libjpeg-turbo-progs; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' && continue
  apt-get install -y -q --no-install-recommends "$package" >&2 || echo "could not install $package" >&2
done

# The corpus as the benchmark fetches it: its function alone, without the benchmark's runs.
eval "$(sed -n '/^corpus() {/,/^}/p' "$root/scripts/bench-scanner.sh")"
pictures=$(corpus)
bash "$root/scripts/fetch-real-pictures.sh" "$root/build/photoshop-files" "$root/scripts/photoshop_files.tsv" >&2
/usr/bin/python3 "$root/scripts/make-encoder-signatures.py" --corpus "$pictures" "$@"
