#!/usr/bin/env bash
# Usage: make_generated.sh CMYK_JPEG DEST
# Writes into DEST, afresh, the pictures of must_show.tsv that real encoders make at test time,
# too large to keep with the sources: the largest JPEGs within what one picture may cost
# (picture/PictureCost.h), smooth gradients piped a row at a time into Debian's cjpeg and into
# libjpeg's own encoder for CMYK (CMYK_JPEG, the cmyk-jpeg of this folder), so that nothing of their
# hundreds of megabytes of pixels is kept; and what Pillow writes (pillow_pictures.py).
set -euo pipefail
# The encoders are Debian's, not whatever stands in front of them on PATH; python3-pil installs into
# Debian's own interpreter.
export PATH=/usr/bin:/bin

if [ $# -ne 2 ]; then
  echo "usage: $0 CMYK_JPEG DEST" >&2
  exit 2
fi
cmyk_jpeg=$1
dest=$2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v cjpeg >/dev/null || { echo "make_generated: no cjpeg (Debian's libjpeg-turbo-progs)" >&2; exit 1; }

mkdir -p "$dest"
# A picture no longer made here must not stay behind as a file that the table lacks.
find "$dest" -maxdepth 1 -type f -delete
# Nor half a file, which libjpeg would show as far as it goes: a failing encoder stops the others.
trap 'kill $(jobs -p) 2>/dev/null || :; wait; rm -f "$dest"/*.part' EXIT

# Every encoder holds about 1 GB (a progressive JPEG's coefficients, Pillow's frames) and works
# alone on one core; all of them at once take 4.6 GB for a few seconds.
encoders=()
# form NAME COMMAND...: COMMAND's output as DEST/NAME, there only once it is whole, made beside the
# others.
form() {
  local name=$1
  shift
  ("$@" >"$dest/$name.part" && mv "$dest/$name.part" "$dest/$name") &
  encoders+=($!)
}
ppm_into_cjpeg() {  # WIDTH HEIGHT CJPEG-OPTIONS...
  local width=$1 height=$2
  shift 2
  python3 "$here/gradient.py" ppm "$width" "$height" | cjpeg "$@"
}
cmyk_into_libjpeg() {  # WIDTH HEIGHT QUALITY
  python3 "$here/gradient.py" cmyk "$1" "$2" | "$cmyk_jpeg" "$1" "$2" "$3"
}

# The pixel gate's largest square: 13377 rows of 40132 bytes of bgr24, 536,845,764 bytes, within
# 512 MiB; 13378 rows of 40136 are past it. Progressive 4:4:4 keeps 3 x 1673 x 1673 blocks of
# coefficients beside them, 1,074,791,616 bytes: 1.61 GB in all.
form progressive-444-13377.jpg ppm_into_cjpeg 13377 13377 -progressive -sample 1x1 -quality 90
# 4:2:2 at the same gate: 1673 x 3348 blocks, 717 MB beside the pixels.
form progressive-422-13377.jpg ppm_into_cjpeg 13377 13377 -progressive -sample 2x1 -quality 90
# CMYK keeps 4 x 128 bytes of coefficients a block of 64 pixels beside 3 bytes a pixel, 11 bytes a
# pixel: 12344 x 12344 takes 4 x 1543 x 1543 blocks (1,218,998,272 bytes) and 457,123,008 bytes of
# pixels, 1,676,121,280 of the 1,677,721,600 bytes (1600 MiB) that a picture may cost, with
# libjpeg's small buffers. 12345 x 12345 has 1544 blocks a side and passes it.
form progressive-cmyk-12344.jpg cmyk_into_libjpeg 12344 12344 90
# 100 megapixels of progressive 4:4:4 at quality 90, which the pixel gate alone, with libjpeg's
# coefficients held within it, once refused.
form progressive-444-10000-q90.jpg ppm_into_cjpeg 10000 10000 -progressive -sample 1x1 -quality 90

python3 "$here/pillow_pictures.py" "$dest" &
encoders+=($!)

for encoder in "${encoders[@]}"; do wait "$encoder"; done
