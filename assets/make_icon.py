#!/usr/bin/env python3
"""Writes icon.ico, the program icon: a blue tile with rounded corners and a light grid, bearing a white "Ps".

One 128 x 128 image in 32-bit BGRA, stored the classic way (BITMAPINFOHEADER with doubled height, colour pixels
bottom-up, then the AND mask) rather than as embedded PNG, so windres and every version of Windows' icon loader
take it. Needs only Python 3 and ImageMagick's `convert` (for the letters). Running it again gives the same bytes.
Usage: make_icon.py [output path]   (default: icon.ico next to this script)
"""
import os
import struct
import subprocess
import sys

SIZE = 128
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
INSET = 4            # transparent margin around the tile
RADIUS = 24          # corner radius of the tile
GRID_STEP = 16
RIM = 3              # width of the darker edge of the tile
SUBSAMPLES = 4       # per axis, for the anti-aliased corners

TOP_BLUE, BOTTOM_BLUE = (52, 132, 228), (22, 78, 178)
RIM_BLUE = (14, 52, 128)
GRID_LIGHT = (150, 196, 246)
GRID_OPACITY = (2, 5)
WHITE = (255, 255, 255)


def letter_mask():
    """The letters as 8-bit coverage, one value per pixel, centred on the tile."""
    command = ["convert", "-size", f"{SIZE}x{SIZE}", "xc:black", "-font", FONT, "-pointsize", "72",
               "-fill", "white", "-gravity", "center", "-annotate", "+0+2", "Ps", "-depth", "8", "gray:-"]
    raw = subprocess.run(command, check=True, stdout=subprocess.PIPE,
                         env=dict(os.environ, MAGICK_THREAD_LIMIT="1")).stdout
    if len(raw) != SIZE * SIZE:
        sys.exit("convert gave a mask of the wrong size")
    return raw


def inside_rounded_square(px, py, inset, radius):
    """Whether a point (in units of 1/SUBSAMPLES pixel) lies in the square with rounded corners."""
    s = SUBSAMPLES
    low, high = inset * s, (SIZE - inset) * s
    r = radius * s
    if not (low <= px < high and low <= py < high):
        return False
    cx = min(max(px, low + r), high - r)
    cy = min(max(py, low + r), high - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def coverage(x, y, inset, radius):
    """Share of the pixel inside the rounded square, 0..255, from a grid of subsamples at their centres."""
    s = SUBSAMPLES
    hits = sum(inside_rounded_square(x * s + i, y * s + j, inset, radius) for j in range(s) for i in range(s))
    return (hits * 255 + s * s // 2) // (s * s)


def mix(under, over, amount, scale=255):
    return tuple(u + ((o - u) * amount + scale // 2) // scale for u, o in zip(under, over))


def pixel(x, y, letters):
    """(red, green, blue, alpha) of one pixel, straight (not premultiplied) alpha."""
    alpha = coverage(x, y, INSET, RADIUS)
    if alpha == 0:
        return (0, 0, 0, 0)
    colour = mix(TOP_BLUE, BOTTOM_BLUE, y, SIZE - 1)
    if (x % GRID_STEP == 0 or y % GRID_STEP == 0):
        colour = mix(colour, GRID_LIGHT, GRID_OPACITY[0], GRID_OPACITY[1])
    inner = coverage(x, y, INSET + RIM, RADIUS - RIM)
    colour = mix(RIM_BLUE, colour, inner)
    colour = mix(colour, WHITE, letters[y * SIZE + x])
    return colour + (alpha,)


def icon_file(pixels):
    colour_bytes = bytearray()
    mask_bytes = bytearray()
    mask_row_size = (SIZE + 31) // 32 * 4
    for y in reversed(range(SIZE)):          # bitmaps run bottom-up
        row_mask = bytearray(mask_row_size)
        for x in range(SIZE):
            r, g, b, a = pixels[y * SIZE + x]
            colour_bytes += bytes((b, g, r, a))
            if a == 0:                       # set bits show the screen through where alpha is absent
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask_bytes += row_mask
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(colour_bytes) + len(mask_bytes),
                         0, 0, 0, 0)
    image = header + colour_bytes + mask_bytes
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), len(directory) + 16)
    return directory + entry + image


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "icon.ico")
    letters = letter_mask()
    pixels = [pixel(x, y, letters) for y in range(SIZE) for x in range(SIZE)]
    with open(out_path, "wb") as f:
        f.write(icon_file(pixels))


if __name__ == "__main__":
    main()
