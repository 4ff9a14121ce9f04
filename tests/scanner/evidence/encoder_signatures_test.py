#!/usr/bin/env python3
"""Files made now by the encoders that CI installs, held against the compiled signature table: each
encoder's setting that the table lists must be named by it, and tables that the IJG formula gives
must be named by nothing (those are computed, not listed), nor stand on any line of the table.

Usage: encoder_signatures_test.py ENCODER_SIGNATURE_PROBE REPO
"""
import os
import shutil
import subprocess
import sys
import tempfile

probe, repo = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(repo, "scripts"))
import jpeg_tables  # noqa: E402

# python3-pil installs into Debian's own interpreter, which need not be the one running this.
PILLOW_PYTHON = "/usr/bin/python3"
SYSTEM_PATH = "/usr/bin:/bin"

# encoder, picture ("colour" or "grey"), its arguments, the program and setting the table must name
# (None: the IJG formula's tables, which the table leaves out).
CASES = [
    ("pillow", "colour", "'web_high'", ("Pillow", "quality='web_high', 4:4:4")),
    ("pillow", "colour", "'medium'", ("Pillow", "quality='medium', 4:2:0")),
    ("pillow", "grey", "'low'", ("Pillow", "quality='low', grey")),
    ("pillow", "grey", "'maximum'", ("Pillow", "quality='maximum', grey")),
    ("pillow", "colour", "90", None),
    ("imagemagick", "colour", "-quality 75", None),
    ("imagemagick", "grey", "-quality 20", None),
    ("ffmpeg", "colour", "-q:v 5 -pix_fmt yuvj420p", ("ffmpeg (MJPEG)", "-q:v 5, 4:2:0 or 4:2:2 or 4:4:4")),
    ("ffmpeg", "colour", "-q:v 31 -pix_fmt yuvj444p", ("ffmpeg (MJPEG)", "-q:v 31, 4:2:0 or 4:2:2 or 4:4:4")),
]
# Encoders that scripts/install-deps.sh installs must be there; the others are tried where they are.
REQUIRED = {"pillow", "imagemagick"}


def write_pictures(folder):
    paths = {"colour": os.path.join(folder, "colour.ppm"), "grey": os.path.join(folder, "grey.pgm")}
    size = 40
    with open(paths["colour"], "wb") as out:
        out.write(b"P6 %d %d 255\n" % (size, size) +
                  bytes(v for y in range(size) for x in range(size) for v in ((x * 6) & 255, (y * 6) & 255, (x * y) & 255)))
    with open(paths["grey"], "wb") as out:
        out.write(b"P5 %d %d 255\n" % (size, size) + bytes(((x * 7) ^ y) & 255 for y in range(size) for x in range(size)))
    return paths


def encode(encoder, picture, arguments, out):
    """Writes `out`, or returns False when the encoder is not installed."""
    env = dict(os.environ, PATH=SYSTEM_PATH)
    if encoder == "pillow":
        if subprocess.run([PILLOW_PYTHON, "-c", "import PIL"], capture_output=True).returncode != 0:
            return False
        command = [PILLOW_PYTHON, "-c",
                   f"from PIL import Image; Image.open({picture!r}).save({out!r}, 'JPEG', quality={arguments})"]
    elif encoder == "imagemagick":
        if not shutil.which("convert", path=SYSTEM_PATH):
            return False
        command = ["convert", picture, *arguments.split(), out]
    elif encoder == "ffmpeg":
        if not shutil.which("ffmpeg", path=SYSTEM_PATH):
            return False
        command = ["ffmpeg", "-y", "-loglevel", "error", "-i", picture, "-c:v", "mjpeg", "-qmin", "1",
                   *arguments.split(), "-frames:v", "1", out]
    subprocess.run(command, check=True, capture_output=True, env=env)
    return True


def ijg_lines():
    """Lines of the table whose tables the IJG formula gives: the scanner computes those, so a line
    holding them would name a program beside the formula's quality for every libjpeg file."""
    found = []
    with open(os.path.join(repo, "scanner", "evidence", "encoder_signatures.tsv")) as tsv:
        rows = [line.rstrip("\n").split("\t") for line in tsv if not line.startswith("#")][1:]
    for program, setting, components, tables, _ in rows:
        quality = jpeg_tables.ijg_quality(jpeg_tables.parse_table_set(components, tables))
        if quality is not None:
            found.append(f"{program} {setting}: the IJG formula's tables at quality {quality}")
    return found


def main():
    failures = ijg_lines()
    with tempfile.TemporaryDirectory() as folder:
        pictures = write_pictures(folder)
        queries, cases = [], []
        for number, (encoder, picture, arguments, expected) in enumerate(CASES):
            out = os.path.join(folder, f"{number}.jpg")
            if not encode(encoder, pictures[picture], arguments, out):
                if encoder in REQUIRED:
                    failures.append(f"{encoder} is not installed (scripts/install-deps.sh installs it)")
                else:
                    print(f"skipped: {encoder} {arguments} ({encoder} is not installed)")
                continue
            with open(out, "rb") as made:
                tables = jpeg_tables.read_table_set(made.read())
            queries.append(jpeg_tables.format_components(tables) + "\t" + jpeg_tables.format_tables(tables))
            cases.append((encoder, picture, arguments, expected))
        answers = subprocess.run([probe], input="\n".join(queries) + "\n", capture_output=True, text=True,
                                 check=True).stdout.splitlines()
    wrong = 0
    for (encoder, picture, arguments, expected), answer in zip(cases, answers):
        names = [] if answer == "none" else [tuple(name.split("\t")) for name in answer.split(" | ")]
        if expected is None and names:
            failures.append(f"{encoder} {arguments} ({picture}): IJG tables named {names}")
            wrong += 1
        elif expected is not None and expected not in names:
            failures.append(f"{encoder} {arguments} ({picture}): expected {expected}, got {names or 'none'}")
            wrong += 1
    if len(answers) != len(cases):
        failures.append(f"the probe answered {len(answers)} of {len(cases)} sets")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(cases) - wrong} of {len(cases)} files named as their encoder's entry says")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
