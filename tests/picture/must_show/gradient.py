#!/usr/bin/env python3
"""Usage: gradient.py ppm|cmyk WIDTH HEIGHT

Writes a WIDTH x HEIGHT picture of smooth gradients to standard output, a row at a time, for an
encoder to read from a pipe: as binary PPM (P6) for cjpeg, or as raw CMYK samples, four bytes a
pixel, for cmyk-jpeg. Every channel changes across the picture, so that every component's scans
carry data, as in a photograph or a drawing."""
import sys


def triangle(length):
    """0 up to 255 and down again, over and over: a gradient without edges."""
    return bytes(t if t < 256 else 511 - t for t in (i % 512 for i in range(length)))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("ppm", "cmyk"):
        sys.exit(__doc__)
    form, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    channels = 3 if form == "ppm" else 4
    across = bytes(x * 255 // max(width - 1, 1) for x in range(width))
    # A row's diagonal channels are slices of one longer wave, moved along by the row's number.
    wave = triangle(width + 512)
    out = sys.stdout.buffer
    if form == "ppm":
        out.write(b"P6\n%d %d\n255\n" % (width, height))
    row = bytearray(width * channels)
    row[0::channels] = across
    for y in range(height):
        down = y * 255 // max(height - 1, 1)
        row[1::channels] = bytes((down,)) * width
        row[2::channels] = wave[y % 512:y % 512 + width]
        if channels == 4:
            row[3::channels] = wave[511 - y % 512:511 - y % 512 + width]
        out.write(row)


if __name__ == "__main__":
    main()
