#!/usr/bin/env python3
"""Usage: pillow_pictures.py DEST

Writes into DEST what Pillow (Debian's python3-pil) writes of pictures that the box must show:
two-frame GIFs whose first image covers the whole screen and is restored to the background
(disposal 2), so that playing holds the canvas, the area saved under the image and its indices at
once, of 12000 x 12000 and of 13377 x 13377, the largest canvas that the pixel gate holds; and an
icon of Pillow's bitmap_format="bmp", whose 32-bit entries have no AND mask."""
import os
import sys

from PIL import Image, ImageDraw

# Pillow guards its own reading against large pictures; nothing here is read.
Image.MAX_IMAGE_PIXELS = None


def two_frame_gif(out, side):
    first = Image.new("P", (side, side), 0)
    first.putpalette([255, 0, 0, 0, 0, 255, 0, 160, 0] + [0] * (768 - 9))
    ImageDraw.Draw(first).rectangle([side // 4, side // 4, side // 2, side // 2], fill=2)
    second = first.copy()
    ImageDraw.Draw(second).rectangle([0, 0, side // 2, side // 2], fill=1)
    first.save(out, format="GIF", save_all=True, append_images=[second], duration=[100, 200], loop=0, disposal=2)


def bitmap_icon(out):
    picture = Image.new("RGBA", (256, 256))
    picture.putdata([(x, y, 128, (x + y) // 2) for y in range(256) for x in range(256)])
    picture.save(out, format="ICO", bitmap_format="bmp")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    dest = sys.argv[1]
    made = {
        "gif-2-frames-12000.gif": lambda out: two_frame_gif(out, 12000),
        "gif-2-frames-13377.gif": lambda out: two_frame_gif(out, 13377),
        "pillow-bmp-entries.ico": bitmap_icon,
    }
    for name, make in made.items():
        # There only once it is whole.
        path = os.path.join(dest, name)
        with open(path + ".part", "wb") as out:
            make(out)
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
