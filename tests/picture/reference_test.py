#!/usr/bin/env python3
"""The box's decoders and averaging against ImageMagick on pictures that ImageMagick writes.

usage: reference_test.py PICTURE_PREVIEW SCRATCH_FOLDER

For each kind a picture is written with `convert`, run through picture-preview, and compared:
  (a) the decoded pixels with ImageMagick's own decoding of the same file (`convert FILE rgb:-`);
  (b) the 170 x 220 box with ImageMagick's box average (`convert FILE -scale 170x220! rgb:-`).
Every kind runs, whatever the others do; the summary names each kind's outcome.

Left to the unit tests, because the box's rules differ from how ImageMagick reads them: 16-bit
PNG (read as linear light and converted to sRGB by libpng's rules), the GIF transparency and
disposal rules, mono PCX (ImageMagick writes version 5, which the recognition leaves alone) and
icons (drawn by the platform, not averaged).
"""
import os
import struct
import subprocess
import sys

BOX = (170, 220)
BACKGROUND = (0x33, 0x66, 0xCC)  # red, green, blue: not grey, so that a channel swap shows


def run(*command, data=None):
    return subprocess.run(command, input=data, capture_output=True, check=True).stdout


def raw(path, channels="rgb", extra=()):
    return run("convert", path, *extra, "-depth", "8", channels + ":-")


# Box average, exactly by the rules: in units of 1/target pixels, target x spans
# [x*Sw, (x+1)*Sw) and source i spans [i*Tw, (i+1)*Tw); the mean is rounded to nearest, halves up.
def box_average(pixels, width, height, target_width, target_height):
    def spans(source, target):
        out = []
        for t in range(target):
            begin, end = t * source, (t + 1) * source
            out.append([(i, min(end, (i + 1) * target) - max(begin, i * target))
                        for i in range(begin // target, (end - 1) // target + 1)])
        return out
    across, down = spans(width, target_width), spans(height, target_height)
    total = width * height
    out = bytearray()
    for rows in down:
        for columns in across:
            for c in range(3):
                s = sum(wy * wx * pixels[(j * width + i) * 3 + c] for j, wy in rows for i, wx in columns)
                out.append((2 * s + total) // (2 * total))
    return bytes(out)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


# The composition rule, step by step in single precision, truncated.
def compose(value, alpha, background):
    if alpha == 255:
        return value
    f = f32(alpha * f32(0.003921569))
    mixed = f32(f32(f * value) + f32(f32(1.0 - f) * background))
    return 0 if not mixed > 0 else 255 if mixed >= 255 else int(mixed)


def composed_rgb(rgba, background):
    out = bytearray()
    for p in range(0, len(rgba), 4):
        out += bytes(compose(rgba[p + c], rgba[p + 3], background[c]) for c in range(3))
    return bytes(out)


def worst(ours, reference, step=3, skip=None):
    """Largest difference of a channel, and where; None when the lengths differ."""
    if len(ours) != len(reference):
        return None
    largest, at = 0, -1
    for k, (a, b) in enumerate(zip(ours, reference)):
        if skip and skip(k // step):
            continue
        if abs(a - b) > largest:
            largest, at = abs(a - b), k // step
    return largest, at


class Kind:
    def __init__(self, name, size, writer, extension, options=(), first_frame=False, alpha=False, planes=None):
        self.name, self.size, self.writer, self.extension = name, size, writer, extension
        self.options = list(options)
        self.first_frame = first_frame  # a GIF that plays: the canvas after its first frame
        self.alpha = alpha
        self.planes = planes  # a PCX's plane count, as ImageMagick must have written it


def plasma(size, seed, path):
    run("convert", "-size", "%dx%d" % size, "-seed", str(seed), "plasma:fractal", path)


# Sizes mix shrinking and enlarging on both axes, odd widths for the row padding, and the box's
# own size, where the average must give the decoded pixels back. Every decoder is the library's
# or follows the format exactly, so the decoded pixels must match ImageMagick's exactly
# (ImageMagick's JPEG reading is libjpeg's with its default settings, as the box's is).
KINDS = [
    Kind("jpeg colour", (613, 419), "JPEG", "jpg", ["-quality", "90", "-sampling-factor", "2x2"]),
    Kind("jpeg grey", (97, 301), "JPEG", "jpg", ["-colorspace", "Gray", "-quality", "85"]),
    Kind("png rgb", (160, 220), "PNG24", "png", ["-type", "TrueColor"]),
    Kind("png rgba", (53, 37), "PNG32", "png", alpha=True),
    Kind("bmp 24-bit", (301, 223), "BMP3", "bmp", ["-type", "TrueColor"]),
    # ImageMagick run-length encodes palette BMPs unless told not to; the box shows only
    # uncompressed ones.
    Kind("bmp 8-bit", (170, 220), "BMP3", "bmp", ["-colors", "200", "-type", "Palette", "-compress", "None"]),
    Kind("gif still", (16, 16), "GIF", "gif", ["-colors", "64"]),
    Kind("gif playing", (40, 30), "GIF", "gif", first_frame=True),
    Kind("pcx 8-bit", (251, 199), "PCX", "pcx", ["-colors", "200", "-type", "Palette"], planes=1),
    Kind("pcx 24-bit", (251, 199), "PCX", "pcx", ["-type", "TrueColor"], planes=3),
    Kind("pcx 32-bit", (53, 37), "PCX", "pcx", alpha=True, planes=4),
]


def make(kind, folder):
    stem = os.path.join(folder, kind.name.replace(" ", "-"))
    base, path = stem + "-source.png", stem + "." + kind.extension
    plasma(kind.size, 7, base)
    target = kind.writer + ":" + path
    if kind.alpha:
        # Alpha running from transparent to opaque across, with every step between.
        run("convert", base, "(", "-size", "%dx%d" % (kind.size[1], kind.size[0]), "gradient:black-white",
            "-rotate", "-90", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite", target)
    elif kind.first_frame:
        # Two opaque full-size frames: the canvas after the first is the first image.
        second = stem + "-second.png"
        plasma(kind.size, 8, second)
        run("convert", "-delay", "20", base, second, "-colors", "64", "-loop", "0", target)
    else:
        run("convert", base, *kind.options, target)
    return stem, path


def check(kind, folder, preview):
    stem, path = make(kind, folder)
    if kind.planes is not None:
        with open(path, "rb") as f:
            planes = f.read(66)[65]
        if planes != kind.planes:
            return "FAIL (ImageMagick wrote %d planes, not %d)" % (planes, kind.planes)
    decoded, box = stem + "-decoded.png", stem + "-box.png"
    for stale in (decoded, box):
        if os.path.exists(stale):
            os.remove(stale)
    background = "%02X%02X%02X" % BACKGROUND
    result = subprocess.run([preview, path, decoded, box, "--background", background], capture_output=True, text=True)
    said = (result.stdout + result.stderr).strip().replace("\n", "; ")
    if result.returncode != 0:
        return "FAIL (preview: %s)" % said
    source = path + "[0]" if kind.first_frame else path
    problems = []

    # (a) The decoded pixels. An RGBA picture is compared as RGBA, colours only where the alpha is
    # above 0: what a fully transparent pixel stores never shows.
    if kind.alpha:
        ours, reference = raw(decoded, "rgba"), raw(source, "rgba")
        transparent = lambda p: reference[4 * p + 3] == 0 and ours[4 * p + 3] == 0
        difference = worst(ours, reference, 4, transparent)
    else:
        ours, reference = raw(decoded), raw(source)
        difference = worst(ours, reference)
    if difference is None:
        problems.append("decoded: %d bytes, ImageMagick %d" % (len(ours), len(reference)))
    elif difference[0] > 0:
        problems.append("decoded: off by %d at pixel %d" % difference)

    # (b) The box. ImageMagick weighs colours by alpha and knows nothing of the background, so for
    # RGBA the expected box is worked out by the rules: ImageMagick's decoded RGBA composed onto
    # the background by the formula, then the exact box average; it must match exactly. Elsewhere
    # ImageMagick's -scale, whose 16-bit arithmetic rounds differently, within 1.
    ours = raw(box)
    if kind.alpha:
        expected = box_average(composed_rgb(raw(source, "rgba"), BACKGROUND), *kind.size, *BOX)
        tolerance = 0
    else:
        expected = raw(source, extra=("-scale", "%dx%d!" % BOX))
        tolerance = 1
    difference = worst(ours, expected)
    if difference is None:
        problems.append("box: %d bytes, expected %d" % (len(ours), len(expected)))
    elif difference[0] > tolerance:
        problems.append("box: off by %d at pixel %d" % difference)
    return "FAIL (%s; preview: %s)" % ("; ".join(problems), said) if problems else "pass (%s)" % said


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    preview, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    failures = 0
    for kind in KINDS:
        try:
            outcome = check(kind, folder, preview)
        except subprocess.CalledProcessError as error:
            outcome = "FAIL (%s: %s)" % (" ".join(error.cmd), error.stderr.decode(errors="replace").strip())
        failures += outcome.startswith("FAIL")
        print("%-12s %s" % (kind.name, outcome))
    print("%d of %d kinds pass" % (len(KINDS) - failures, len(KINDS)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
