"""Pictures compressed once and twice at chosen IJG qualities, made from pristine photographs, and what
retuscan-scan --content says of each. The photographs (tests/scanner/wallpaper_photos.tsv, fetched
from Debian's wallpaper packages by scripts/fetch-real-pictures.sh) were themselves JPEGs: scaling
them down by an area average of whole blocks of pixels leaves none of their own quantization."""
import concurrent.futures
import json
import os
import subprocess

SYSTEM_ENV = dict(os.environ, PATH="/usr/bin:/bin")
TIMEOUT = 300


def photo_names(list_path, packages=None):
    with open(list_path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    return [row[0] for row in rows if packages is None or row[1] in packages]


def scaled(photo, factor, out):
    """`photo` shrunk to 1/`factor` of its size, each pixel the mean of a factor x factor square."""
    subprocess.run(["convert", photo, "-colorspace", "sRGB", "-alpha", "off", "-filter", "box", "-resize",
                    "%.6f%%" % (100.0 / factor), "-depth", "8", "ppm:" + out],
                   check=True, capture_output=True, timeout=TIMEOUT, env=SYSTEM_ENV)
    return out


def compressed(picture, qualities, out):
    """`picture` compressed by cjpeg at each quality in turn, decompressed by djpeg in between."""
    with open(picture, "rb") as f:
        data = f.read()
    for i, quality in enumerate(qualities):
        if i > 0:
            data = subprocess.run(["djpeg", "-ppm"], input=data, check=True, capture_output=True,
                                  timeout=TIMEOUT, env=SYSTEM_ENV).stdout
        data = subprocess.run(["cjpeg", "-quality", str(quality)], input=data, check=True, capture_output=True,
                              timeout=TIMEOUT, env=SYSTEM_ENV).stdout
    with open(out, "wb") as f:
        f.write(data)
    return out


def make_set(photos_dir, names, factors, chains, work):
    """For each photograph, factor and chain of qualities, a JPEG: {(name, factor, chain): path}."""
    made = {}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        bases = {(name, factor): pool.submit(scaled, os.path.join(photos_dir, name), factor,
                                             os.path.join(work, "%s-%d.ppm" % (name, factor)))
                 for name in names for factor in factors}
        jobs = {}
        for (name, factor), base in bases.items():
            for chain in chains:
                out = os.path.join(work, "%s-%d-%s.jpg" % (name, factor, "-".join(map(str, chain))))
                jobs[(name, factor, chain)] = pool.submit(lambda b, c, o: compressed(b.result(), c, o), base, chain, out)
        for key, job in jobs.items():
            made[key] = job.result()
    return made


def content_pieces(scanner, paths):
    """The piece of kind content that --content gives each path, by path."""
    result = subprocess.run([scanner, "--content", "--format", "jsonl", *paths], capture_output=True, timeout=TIMEOUT)
    pieces = {}
    for line in result.stdout.decode("utf-8").splitlines():
        row = json.loads(line)
        found = [piece for piece in row["evidence"] if piece["kind"] == "content"]
        pieces[row["path"]] = found[0] if found else None
    return pieces


def verdict(piece):
    """twice, no-sign or undetermined, from the piece's words."""
    detail = piece["detail"]
    if "compressed at least twice" in detail:
        return "twice"
    if "no sign of a second compression" in detail:
        return "no-sign"
    return "undetermined" if "undetermined" in detail else detail
