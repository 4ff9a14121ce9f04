#!/usr/bin/python3
"""Writes scanner/evidence/encoder_signatures.tsv: the quantization tables of JPEG encoders that do not
use the IJG quality formula, each with the program and setting that wrote them and where they came from.

Usage: make-encoder-signatures.py [--corpus PICTURES] [OUTPUT.tsv]

Tables come from two sources only:
- small pictures made here by the encoders that Debian ships, at each of their settings (every quality
  they have, each sampling), recorded with the package and version, the command and the SHA-256 of the
  file made;
- real JPEGs from the bench corpus's Debian packages (scripts/bench-corpus.txt, extracted by
  scripts/bench-scanner.sh into build/bench-corpus/pictures) whose own metadata names the setting that
  saved them: Photoshop's JPEG quality resource (0x0406 in the APP13 "Photoshop 3.0" resources), the
  Save As level, and the APP12 "Ducky" segment that Save for Web writes with its quality; recorded
  with the package, version, path and SHA-256;
- Photoshop's own JPEGs in the test data of Debian's source packages (scripts/photoshop_files.tsv,
  fetched by scripts/fetch-real-pictures.sh into build/photoshop-files), read the same way, for the
  Save As levels that the bench corpus lacks.
A set of tables that the IJG formula gives at some quality is left out: the scanner computes those.
Sets that several encoders or settings write are one line naming each of them. An encoder that is not
installed is skipped and named on stderr (make-encoder-signatures.sh installs them).

Runs with Debian's own interpreter, into which python3-pil installs.
"""
import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jpeg_tables  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Debian's own binaries, not whatever stands in front of them on PATH.
SYSTEM_PATH = "/usr/bin:/bin"
PICTURE_SIZE = 48


class Made:
    """One file that an encoder made or that a package holds, and the tables it has."""

    def __init__(self, program, setting, sampling, provenance, table_set):
        self.program, self.setting, self.sampling = program, setting, sampling
        self.provenance, self.table_set = provenance, table_set


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def package_of(path):
    """The Debian package that installs `path`, with its version."""
    owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)], capture_output=True, text=True)
    if owner.returncode != 0:
        owner = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True, check=True)
    package = owner.stdout.split(":")[0].strip()
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                             capture_output=True, text=True, check=True).stdout
    return f"{package} {version}"


def write_pictures(folder):
    """A colour picture and a grey one, with edges and gradients so that every coefficient is used."""
    width = height = PICTURE_SIZE
    colour = bytearray()
    grey = bytearray()
    for y in range(height):
        for x in range(width):
            colour += bytes(((x * 5) & 255, (y * 5) & 255, ((x ^ y) * 9) & 255))
            grey.append(((x * 7) ^ (y * 3)) & 255)
    paths = {"colour": os.path.join(folder, "colour.ppm"), "grey": os.path.join(folder, "grey.pgm")}
    with open(paths["colour"], "wb") as out:
        out.write(b"P6 %d %d 255\n" % (width, height) + colour)
    with open(paths["grey"], "wb") as out:
        out.write(b"P5 %d %d 255\n" % (width, height) + grey)
    return paths


class Encoders:
    def __init__(self, folder):
        self.folder = folder
        self.pictures = write_pictures(folder)
        self.made = []
        self.skipped = []
        self.counter = 0

    def run(self, program, setting, sampling, package, command, output):
        """Runs `command` (a list; IN and OUT stand for the input and output files in the recorded form)."""
        subprocess.run(command, check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, PATH=SYSTEM_PATH))
        self.record(program, setting, sampling, package, command, output)

    def record(self, program, setting, sampling, package, command, output):
        with open(output, "rb") as made:
            data = made.read()
        table_set = jpeg_tables.read_table_set(data)
        if table_set is None:
            raise RuntimeError(f"{program} {setting}: no frame in {output}")
        shown = " ".join(self.recorded_argument(a) for a in command)
        self.made.append(Made(program, setting, sampling, f"{package}: `{shown}` sha256 {sha256(data)}", table_set))

    def recorded_argument(self, argument):
        for kind, path in self.pictures.items():
            argument = argument.replace(path, os.path.basename(path))
        argument = re.sub(re.escape(self.folder + os.sep) + r"out\d+\.jpg", "out.jpg", argument)
        argument = argument.replace(self.folder + os.sep, "")
        return shlex.quote(argument)

    def output(self):
        self.counter += 1
        return os.path.join(self.folder, f"out{self.counter}.jpg")

    def available(self, name, binary):
        path = shutil.which(binary, path=SYSTEM_PATH)
        if path is None:
            self.skipped.append(f"{name} (not installed)")
        return path

    def imagemagick(self):
        binary = self.available("ImageMagick", "convert")
        if not binary:
            return
        package = package_of(binary)
        for kind, sampling in (("colour", "4:2:0"), ("colour", "4:4:4"), ("grey", "grey")):
            for quality in range(1, 101):
                out = self.output()
                factors = [] if kind == "grey" else ["-sampling-factor", {"4:2:0": "2x2", "4:4:4": "1x1"}[sampling]]
                self.run("ImageMagick", f"-quality {quality}", sampling, package,
                         [binary, self.pictures[kind], "-quality", str(quality), *factors, out], out)

    def graphicsmagick(self):
        binary = self.available("GraphicsMagick", "gm")
        if not binary:
            return
        package = package_of(binary)
        for kind in ("colour", "grey"):
            for quality in range(1, 101):
                out = self.output()
                self.run("GraphicsMagick", f"-quality {quality}", "grey" if kind == "grey" else "4:2:0", package,
                         [binary, "convert", self.pictures[kind], "-quality", str(quality), out], out)

    def pillow(self):
        try:
            from PIL import Image, JpegPresets
        except ImportError:
            self.skipped.append("Pillow (not installed)")
            return
        package = package_of(Image.__file__)
        settings = [(str(q), q) for q in range(1, 101)] + [(f"'{name}'", name) for name in JpegPresets.presets]
        for kind in ("colour", "grey"):
            picture = Image.open(self.pictures[kind])
            for shown, quality in settings:
                out = self.output()
                picture.save(out, "JPEG", quality=quality)
                sampling = "grey" if kind == "grey" else \
                    {0: "4:4:4", 1: "4:2:2", 2: "4:2:0"}[JpegPresets.presets[quality]["subsampling"]
                                                         if isinstance(quality, str) else 2]
                self.record("Pillow", f"quality={shown}", sampling, package,
                            ["python3", "-c", f'from PIL import Image; Image.open("{self.pictures[kind]}")'
                                              f'.save("{out}", "JPEG", quality={shown.replace(chr(39), chr(34))})'], out)

    def ffmpeg(self):
        binary = self.available("ffmpeg (MJPEG)", "ffmpeg")
        if not binary:
            return
        package = package_of(binary)
        for pixel_format, sampling in (("yuvj420p", "4:2:0"), ("yuvj422p", "4:2:2"), ("yuvj444p", "4:4:4")):
            # qscale 1 needs -qmin 1; 31 is the encoder's coarsest.
            for qscale in range(1, 32):
                out = self.output()
                self.run("ffmpeg (MJPEG)", f"-q:v {qscale}", sampling, package,
                         [binary, "-y", "-loglevel", "error", "-i", self.pictures["colour"], "-c:v", "mjpeg",
                          "-qmin", "1", "-q:v", str(qscale), "-pix_fmt", pixel_format, "-frames:v", "1", out], out)

    def guetzli(self):
        """Guetzli searches its tables for each picture: they are kept only if two pictures get the same."""
        binary = self.available("guetzli", "guetzli")
        if not binary:
            return
        package = package_of(binary)
        pngs = [os.path.join(self.folder, name) for name in ("colour.png", "grey-as-colour.png")]
        try:
            from PIL import Image
        except ImportError:
            self.skipped.append("guetzli (Pillow writes its PNG input)")
            return
        Image.open(self.pictures["colour"]).save(pngs[0])
        Image.open(self.pictures["grey"]).convert("RGB").save(pngs[1])
        # Guetzli refuses qualities below 84.
        for quality in range(84, 101):
            outs = [self.output(), self.output()]
            for png, out in zip(pngs, outs):
                subprocess.run([binary, "--quality", str(quality), png, out], check=True, capture_output=True)
            tables = []
            for out in outs:
                with open(out, "rb") as made:
                    tables.append(jpeg_tables.read_table_set(made.read()))
            if tables[0] != tables[1]:
                self.skipped.append("guetzli (its tables differ from one picture to the next)")
                return
            self.record("guetzli", f"--quality {quality}", "4:4:4", package,
                        [binary, "--quality", str(quality), pngs[0], outs[0]], outs[0])

    def gimp(self):
        binary = shutil.which("gimp-console", path=SYSTEM_PATH) or self.available("GIMP", "gimp")
        if not binary:
            return
        package = package_of(binary)
        load = (f'(gimp-file-load RUN-NONINTERACTIVE "{self.pictures["colour"]}" "{self.pictures["colour"]}")')
        calls = {}
        for quality in range(1, 101):
            out = self.output()
            # file-jpeg-save: quality 0-1, smoothing, optimize, progressive, comment, subsampling
            # (0 is 4:2:0), baseline, restart interval, DCT method.
            calls[out] = (quality, f'(file-jpeg-save RUN-NONINTERACTIVE image drawable "{out}" "{out}" '
                                   f'{quality / 100} 0 1 0 "" 0 1 0 0)')
        def script(saves):
            return (f"(let* ((image (car {load})) (drawable (car (gimp-image-get-active-layer image)))) "
                    + " ".join(saves) + ")")
        # One GIMP for every quality: it takes seconds to start.
        subprocess.run([binary, "-i", "-d", "-f", "-b", script([save for _, save in calls.values()]),
                        "-b", "(gimp-quit 0)"], check=True, capture_output=True, timeout=600,
                       env=dict(os.environ, PATH=SYSTEM_PATH))
        for out, (quality, save) in calls.items():
            self.record("GIMP", f"quality {quality / 100}", "4:2:0", package,
                        [binary, "-i", "-d", "-f", "-b", script([save]), "-b", "(gimp-quit 0)"], out)

    def check_ijg_formula(self):
        """cjpeg is the IJG encoder: each of its qualities must be recognised, or the formula is wrong."""
        binary = shutil.which("cjpeg", path=SYSTEM_PATH)
        if not binary:
            return
        for quality in range(1, 101):
            for baseline in ([], ["-baseline"]):
                out = self.output()
                subprocess.run([binary, "-quality", str(quality), *baseline, "-outfile", out,
                                self.pictures["colour"]], check=True, capture_output=True)
                with open(out, "rb") as made:
                    found = jpeg_tables.ijg_quality(jpeg_tables.read_table_set(made.read()))
                if found != quality:
                    raise RuntimeError(f"cjpeg -quality {quality} {baseline}: the IJG formula gives {found}")


def app13_resources(data):
    """Photoshop's image resources, joined over its APP13 segments: {id: data}."""
    block = b"".join(payload[14:] for marker, payload in jpeg_tables.segments(data)
                     if marker == 0xED and payload.startswith(b"Photoshop 3.0\0"))
    resources = {}
    position = 0
    while position + 12 <= len(block) and block[position:position + 4] == b"8BIM":
        resource = int.from_bytes(block[position + 4:position + 6], "big")
        name_length = block[position + 6]
        position += 6 + name_length + 1 + ((name_length + 1) & 1)
        size = int.from_bytes(block[position:position + 4], "big")
        resources.setdefault(resource, block[position + 4:position + 4 + size])
        position += 4 + size + (size & 1)
    return resources


def photoshop_quality(data):
    """The Save As level (0 to 12) of Photoshop's JPEG quality resource, or None. Its first field holds
    the level less 4 (-4 to 8), as ExifTool's PhotoshopQuality reading of the same files shows."""
    value = app13_resources(data).get(0x0406)
    if value is None or len(value) < 2:
        return None
    return int.from_bytes(value[:2], "big", signed=True) + 4


def ducky_quality(data):
    """The quality that Save for Web writes in its APP12 "Ducky" segment, or None."""
    for marker, payload in jpeg_tables.segments(data):
        if marker != 0xEC or not payload.startswith(b"Ducky"):
            continue
        position = 5
        while position + 4 <= len(payload):
            tag = int.from_bytes(payload[position:position + 2], "big")
            length = int.from_bytes(payload[position + 2:position + 4], "big")
            if tag == 0:
                break
            if tag == 1 and length == 4:
                return int.from_bytes(payload[position + 4:position + 8], "big")
            position += 4 + length
    return None


def corpus_versions():
    versions = {}
    with open(os.path.join(ROOT, "scripts", "bench-corpus.txt")) as listing:
        for line in listing:
            if not line.startswith("#") and line.strip():
                package, version = line.split("\t")[:2]
                versions[package] = version
    return versions


def corpus_jpegs(pictures):
    """(package, path in the package, bytes) of every JPEG of the extracted corpus."""
    versions = corpus_versions()
    for package in sorted(os.listdir(pictures)):
        for folder, _, names in sorted(os.walk(os.path.join(pictures, package))):
            for name in sorted(names):
                path = os.path.join(folder, name)
                with open(path, "rb") as picture:
                    data = picture.read()
                if data[:2] == b"\xff\xd8":
                    inside = os.path.relpath(path, os.path.join(pictures, package))
                    yield f"{package} {versions.get(package, '?')}", "/" + inside, data


def photoshop_files(files):
    made = []
    for package, path, data in files:
        table_set = jpeg_tables.read_table_set(data)
        if table_set is None:
            continue
        provenance = f"{package}: {path} sha256 {sha256(data)}"
        sampling = "grey" if len(table_set.components) == 1 else ""
        save_as = photoshop_quality(data)
        if save_as is not None:
            made.append(Made("Adobe Photoshop", f"Save As quality {save_as}", sampling, provenance, table_set))
        for_web = ducky_quality(data)
        if for_web is not None:
            made.append(Made("Adobe Photoshop", f"Save for Web quality {for_web}", sampling, provenance, table_set))
    return made


def photoshop_setting_files(listing, folder):
    """(package and version, path in the package, bytes) of each file of a fetched list, its bytes checked
    against the list's SHA-256. A package written src:NAME=VERSION is a source package."""
    with open(listing) as rows:
        next(rows)
        for row in rows:
            name, package, path, listed, _ = row.rstrip("\n").split("\t", 4)
            with open(os.path.join(folder, name), "rb") as picture:
                data = picture.read()
            if sha256(data) != listed:
                raise RuntimeError(f"{name}: not the bytes that {listing} lists (fetch-real-pictures.sh fetches them)")
            if package.startswith("src:"):
                source, version = package[len("src:"):].split("=", 1)
                yield f"{source} {version} (source package)", path, data
            else:
                yield package, path, data


def settings_text(setting, samplings):
    named = [s for s in samplings if s]
    return f"{setting}, " + " or ".join(named) if named else setting


def lines_of(made):
    """One line per set of tables that the IJG formula does not give: the programs and settings that
    wrote it (each setting once, with the samplings that gave it) and every file it came from."""
    by_tables = defaultdict(list)
    left_out = defaultdict(int)
    for entry in made:
        if jpeg_tables.ijg_quality(entry.table_set) is not None:
            left_out[entry.program] += 1
        else:
            by_tables[entry.table_set].append(entry)
    lines = []
    for table_set, entries in by_tables.items():
        names = {}
        for entry in entries:
            names.setdefault((entry.program, entry.setting), []).append(entry)
        programs, settings, provenance = [], [], []
        for (program, setting), named in names.items():
            programs.append(program)
            settings.append(settings_text(setting, sorted({e.sampling for e in named})))
            provenance += [e.provenance for e in named]
        lines.append((programs, settings, table_set, provenance))
    return lines, left_out


def conflicting_photoshop_levels(lines):
    """Photoshop levels that more than one set of tables claims: a file re-saved by another program
    that kept the resources would show as one."""
    claims = defaultdict(int)
    for programs, settings, _, _ in lines:
        for program, setting in zip(programs, settings):
            if program == "Adobe Photoshop":
                claims[setting] += 1
    return sorted(setting for setting, count in claims.items() if count > 1)


def write(lines, output):
    with open(output, "w") as tsv:
        tsv.write("# Quantization tables of JPEG encoders that the IJG quality formula does not give. Made by\n"
                  "# scripts/make-encoder-signatures.py; do not edit. Several programs or settings that write the\n"
                  "# same tables share a line, their names and settings separated by ' | ' in the same order.\n"
                  "# components: the table id of each component, in frame order. tables: id/bits:64 values in\n"
                  "# natural (row-major) order, ';' between tables. provenance: each file the tables came from:\n"
                  "# the package that made it, its command and its SHA-256 (colour.ppm and grey.pgm are the\n"
                  f"# {PICTURE_SIZE} x {PICTURE_SIZE} pictures that the script writes), or the package that holds it.\n")
        tsv.write("program\tsetting\tcomponents\ttables\tprovenance\n")
        def order(line):
            # Numbers in settings in their numeric order: quality 9 before quality 10.
            setting = [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", line[1][0])]
            return (line[0], setting, line[2].key())
        for programs, settings, table_set, provenance in sorted(lines, key=order):
            tsv.write("\t".join([" | ".join(programs), " | ".join(settings), jpeg_tables.format_components(table_set),
                                 jpeg_tables.format_tables(table_set), " | ".join(provenance)]) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", default=os.path.join(ROOT, "build", "bench-corpus", "pictures"))
    parser.add_argument("--photoshop-list", default=os.path.join(ROOT, "scripts", "photoshop_files.tsv"))
    parser.add_argument("--photoshop-files", default=os.path.join(ROOT, "build", "photoshop-files"))
    parser.add_argument("output", nargs="?", default=os.path.join(ROOT, "scanner", "evidence", "encoder_signatures.tsv"))
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        encoders = Encoders(folder)
        encoders.check_ijg_formula()
        for make in (encoders.imagemagick, encoders.graphicsmagick, encoders.pillow, encoders.ffmpeg,
                     encoders.guetzli, encoders.gimp):
            make()
        made = encoders.made
    if os.path.isdir(arguments.corpus):
        made += photoshop_files(corpus_jpegs(arguments.corpus))
    else:
        print(f"no corpus at {arguments.corpus}: no Photoshop tables", file=sys.stderr)
    if os.path.isdir(arguments.photoshop_files):
        made += photoshop_files(photoshop_setting_files(arguments.photoshop_list, arguments.photoshop_files))
    else:
        print(f"no {arguments.photoshop_files}: no Photoshop tables of the source packages", file=sys.stderr)

    lines, left_out = lines_of(made)
    write(lines, arguments.output)
    for name in encoders.skipped:
        print(f"skipped: {name}", file=sys.stderr)
    for program in sorted({e.program for e in made}):
        kept = sum(1 for programs, _, _, _ in lines if program in programs)
        print(f"{program}: {sum(1 for e in made if e.program == program)} files, {left_out[program]} with IJG "
              f"tables left out, {kept} lines", file=sys.stderr)
    for setting in conflicting_photoshop_levels(lines):
        print(f"Photoshop {setting}: more than one set of tables (each on a line of its own)", file=sys.stderr)
    print(f"{len(lines)} lines in {arguments.output}", file=sys.stderr)


if __name__ == "__main__":
    main()
