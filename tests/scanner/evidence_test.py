#!/usr/bin/env python3
"""retuscan-scan --evidence as a user runs it: files made now by Debian's encoders and metadata tools
at chosen settings, hostile files made here, and the real pictures held against ExifTool.

Usage: evidence_test.py RETUSCAN_SCAN REPO_DIR
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from scan_cases import columns, display_width, in_column

SCANNER, REPO = sys.argv[1:3]
REAL = os.path.join(REPO, "build", "real-pictures")
# python3-pil installs into Debian's own interpreter, which need not be the one running this; the
# encoders are Debian's, not whatever stands in front of them on PATH.
PILLOW_PYTHON = "/usr/bin/python3"
SYSTEM_ENV = dict(os.environ, PATH="/usr/bin:/bin")
TOOLS = ("convert", "gm", "cjpeg", "ffmpeg", "exiftool", "exiv2")
# Hostile files must be answered in moments; the bound keeps a hang from stalling the suite.
RUN_TIMEOUT = 120


def scan(*args):
    result = subprocess.run([SCANNER, *args], capture_output=True, timeout=RUN_TIMEOUT)
    return result.returncode, result.stdout.decode("utf-8")


def jsonl(*args):
    code, out = scan("--format", "jsonl", *args)
    return code, [json.loads(line) for line in out.split("\n")[:-1]]


def evidence(*paths):
    return jsonl("--evidence", *paths)


def run(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=RUN_TIMEOUT, env=SYSTEM_ENV)


def segment(marker, body):
    return b"\xFF" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


GD_COMMENT = segment(0xFE, b"CREATOR: gd-jpeg v1.0 (using IJG JPEG v80), quality = 90\n")
GD = ("metadata", "gd-jpeg v1.0 (using IJG JPEG v80)", 'JPEG comment "CREATOR:"', None)


def after_start(jpeg, *segments):
    """`jpeg` with `segments` right after its start of image."""
    return jpeg[:2] + b"".join(segments) + jpeg[2:]


class Fixtures:
    """A folder of files made from one small colour picture."""

    def __init__(self, folder):
        self.dir = folder
        self.picture = self.path("picture.ppm")
        run("convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", self.picture)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def cjpeg(self, name, *options):
        out = self.path(name)
        with open(out, "wb") as f:
            subprocess.run(["cjpeg", *options, self.picture], stdout=f, stderr=subprocess.DEVNULL, check=True,
                           timeout=RUN_TIMEOUT, env=SYSTEM_ENV)
        return out

    def command(self, name, *command):
        """`command` with PICTURE and OUT put in their places."""
        out = self.path(name)
        run(*[{"PICTURE": self.picture, "OUT": out}.get(word, word) for word in command])
        return out

    def pillow(self, name, script):
        out = self.path(name)
        run(PILLOW_PYTHON, "-c", "from PIL import Image, PngImagePlugin\npicture = Image.open(%r)\nout = %r\n%s"
            % (self.picture, out, script))
        return out

    def tagged(self, name, tool, *arguments):
        """A quality-75 IJG JPEG, or the PNG of `name`'s kind, given fields by ExifTool or Exiv2."""
        path = self.cjpeg(name, "-quality", "75") if name.endswith(".jpg") else self.command(name, "convert", "PICTURE", "OUT")
        run(*([tool, "-q", "-overwrite_original"] if tool == "exiftool" else [tool]), *arguments, path)
        return path

    def with_segments(self, name, *segments, quality="90"):
        return self.write(name, after_start(self.read(self.cjpeg(name, "-quality", quality)), *segments))


IJG_SHAPE = "JPEG baseline, 8-bit, sampling 2x2,1x1,1x1, standard Huffman tables, no restart interval; segments APP0 JFIF"

# Each case: name, the file's maker, the pieces that name a program (kind, program, a part of the
# detail, quality) in order, saved_by, saved_by_kind, edited_by, and a part of the frame's line.
ENCODED = [
    ("cjpeg -quality 75", lambda f: f.cjpeg("c75.jpg", "-quality", "75"),
     [("encoder", "IJG libjpeg", "quantization tables: IJG quality 75", 75)],
     "IJG libjpeg", "encoder", [], IJG_SHAPE),
    ("cjpeg -quality 10 -baseline", lambda f: f.cjpeg("c10b.jpg", "-quality", "10", "-baseline"),
     [("encoder", "IJG libjpeg", "IJG quality 10, baseline clamp", 10)], "IJG libjpeg", "encoder", [], "JPEG baseline,"),
    # Below quality 24 without -baseline the tables turn 16-bit and the frame extended.
    ("cjpeg -quality 10", lambda f: f.cjpeg("c10.jpg", "-quality", "10"),
     [("encoder", "IJG libjpeg", "IJG quality 10, no baseline clamp", 10)], "IJG libjpeg", "encoder", [], "JPEG extended,"),
    ("cjpeg -quality 50 -progressive -optimize -restart 2",
     lambda f: f.cjpeg("c50p.jpg", "-quality", "50", "-progressive", "-optimize", "-restart", "2"),
     [("encoder", "IJG libjpeg", "IJG quality 50", 50)], "IJG libjpeg", "encoder", [],
     "JPEG progressive, 8-bit, sampling 2x2,1x1,1x1, optimised Huffman tables, restart interval"),
    # Arithmetic coding: no Huffman tables, but a DAC segment of the coder's conditioning.
    ("cjpeg -quality 75 -arithmetic", lambda f: f.cjpeg("c75a.jpg", "-quality", "75", "-arithmetic"),
     [("encoder", "IJG libjpeg", "IJG quality 75", 75)], "IJG libjpeg", "encoder", [],
     "JPEG SOF9 (extended, arithmetic coding), 8-bit, sampling 2x2,1x1,1x1, arithmetic conditioning tables (DAC), "
     "no restart interval"),
    ("cjpeg -quality 60 -arithmetic -progressive", lambda f: f.cjpeg("c60ap.jpg", "-quality", "60", "-arithmetic", "-progressive"),
     [("encoder", "IJG libjpeg", "IJG quality 60", 60)], "IJG libjpeg", "encoder", [],
     "JPEG SOF10 (progressive, arithmetic coding), 8-bit"),
    ("cjpeg -quality 75 -sample 2x1", lambda f: f.cjpeg("c422.jpg", "-quality", "75", "-sample", "2x1"),
     [("encoder", "IJG libjpeg", "IJG quality 75", 75)], "IJG libjpeg", "encoder", [], "sampling 2x1,1x1,1x1"),
    ("ImageMagick -quality 85", lambda f: f.command("im85.jpg", "convert", "PICTURE", "-quality", "85", "OUT"),
     [("encoder", "IJG libjpeg", "IJG quality 85", 85)], "IJG libjpeg", "encoder", [], "optimised Huffman tables"),
    ("GraphicsMagick -quality 70", lambda f: f.command("gm70.jpg", "gm", "convert", "PICTURE", "-quality", "70", "OUT"),
     [("encoder", "IJG libjpeg", "IJG quality 70", 70)], "IJG libjpeg", "encoder", [], "JPEG baseline,"),
    ("Pillow quality=80", lambda f: f.pillow("pil80.jpg", "picture.save(out, quality=80)"),
     [("encoder", "IJG libjpeg", "IJG quality 80", 80)], "IJG libjpeg", "encoder", [], IJG_SHAPE),
    # Pillow's presets are Photoshop's Save for Web tables: both are named, the table's first line first,
    # and nothing else in the file tells which wrote them.
    ("Pillow quality='web_high'", lambda f: f.pillow("pilweb.jpg", "picture.save(out, quality='web_high')"),
     [("encoder", "Pillow", "quality='web_high', 4:4:4", None),
      ("encoder", "Adobe Photoshop", "Save for Web quality 60", None)],
     "Pillow or Adobe Photoshop", "encoder", [], "sampling 1x1,1x1,1x1"),
    ("ffmpeg MJPEG -q:v 5", lambda f: f.command("ff5.jpg", "ffmpeg", "-loglevel", "error", "-i", "PICTURE", "-c:v", "mjpeg",
                                                "-qmin", "1", "-q:v", "5", "-frames:v", "1", "OUT"),
     [("encoder", "ffmpeg (MJPEG)", "quantization tables: -q:v 5,", None)], "ffmpeg (MJPEG)", "encoder", [],
     "no known application segment"),
    ("ffmpeg MJPEG -q:v 2", lambda f: f.command("ff2.jpg", "ffmpeg", "-loglevel", "error", "-i", "PICTURE", "-c:v", "mjpeg",
                                                "-qmin", "1", "-q:v", "2", "-frames:v", "1", "OUT"),
     [("encoder", "ffmpeg (MJPEG)", "quantization tables: -q:v 2,", None)], "ffmpeg (MJPEG)", "encoder", [], "JPEG baseline,"),
    ("PNG Software in tEXt, zTXt and iTXt (Pillow's PngInfo)", lambda f: f.pillow("text.png", (
        "info = PngImagePlugin.PngInfo()\n"
        "info.add_text('Software', 'Plain Writer 1.0')\n"
        "info.add_text('Software', 'Packed Writer 2.0', zip=True)\n"
        "info.add_itxt('Software', '图片工具 3.0', lang='zh', tkey='软件')\n"
        "picture.save(out, pnginfo=info)")),
     [("metadata", "Plain Writer 1.0", "PNG tEXt Software", None),
      ("metadata", "Packed Writer 2.0", "PNG zTXt Software", None),
      ("metadata", "图片工具 3.0", "PNG iTXt Software", None)],
     "Plain Writer 1.0", "metadata", ["Plain Writer 1.0", "Packed Writer 2.0", "图片工具 3.0"], None),
    # gd's signature on quality-90 tables, as gd writes it; the comment stands before the tables.
    ("gd-jpeg comment", lambda f: f.with_segments("gd.jpg", GD_COMMENT),
     [GD, ("encoder", "IJG libjpeg", "IJG quality 90", 90)],
     GD[1], "metadata", [GD[1]], IJG_SHAPE),
    ("Exif Software and ProcessingSoftware (ExifTool)",
     lambda f: f.tagged("exif.jpg", "exiftool", "-Software=Exif Writer 1.0", "-ProcessingSoftware=Raw Processor 2.0"),
     [("metadata", "Exif Writer 1.0", "Exif Software", None),
      ("metadata", "Raw Processor 2.0", "Exif ProcessingSoftware", None),
      ("encoder", "IJG libjpeg", "IJG quality 75", 75)],
     "Exif Writer 1.0", "metadata", ["Exif Writer 1.0", "Raw Processor 2.0"], "APP1 Exif"),
    ("XMP CreatorTool and tiff:Software (Exiv2)",
     lambda f: f.tagged("xmp.jpg", "exiv2", "-M", "set Xmp.xmp.CreatorTool Xmp Creator 3.0",
                        "-M", "set Xmp.tiff.Software Tiff Writer 4.0"),
     [("metadata", "Xmp Creator 3.0", "XMP CreatorTool", None),
      ("metadata", "Tiff Writer 4.0", "XMP tiff:Software", None),
      ("encoder", "IJG libjpeg", "IJG quality 75", 75)],
     "Xmp Creator 3.0", "metadata", ["Xmp Creator 3.0", "Tiff Writer 4.0"], "APP1 XMP"),
    ("XMP exif:Software (Exiv2)",
     lambda f: f.tagged("xmp-exif.jpg", "exiv2", "-M", "set Xmp.exif.Software Exif Xmp 5.0"),
     [("metadata", "Exif Xmp 5.0", "XMP exif:Software", None),
      ("encoder", "IJG libjpeg", "IJG quality 75", 75)],
     "Exif Xmp 5.0", "metadata", ["Exif Xmp 5.0"], "APP1 XMP"),
    ("IPTC OriginatingProgram and ProgramVersion (ExifTool)",
     lambda f: f.tagged("iptc.jpg", "exiftool", "-OriginatingProgram=Iptc Writer", "-ProgramVersion=5.1"),
     # The program is the dataset's own text; its version stays beside it, in the detail.
     [("metadata", "Iptc Writer", "IPTC OriginatingProgram, ProgramVersion 5.1", None),
      ("encoder", "IJG libjpeg", "IJG quality 75", 75)],
     "Iptc Writer", "metadata", ["Iptc Writer"], "APP13 Photoshop"),
    # A TIFF's own first directory is no Exif block inside another format.
    ("TIFF Software (Pillow)", lambda f: f.pillow("own.tif", "picture.save(out, tiffinfo={305: 'Tiff Saver 1.0'})"),
     [("metadata", "Tiff Saver 1.0", "TIFF Software", None)],
     "Tiff Saver 1.0", "metadata", ["Tiff Saver 1.0"], None),
    # ExifTool writes a PNG's Exif as an eXIf chunk after the text chunk it writes for Software.
    ("PNG Exif Software and tEXt Software (ExifTool)",
     lambda f: f.tagged("exif.png", "exiftool", "-IFD0:Software=Png Exif 6", "-PNG:Software=Png Text 7"),
     [("metadata", "Png Text 7", "PNG tEXt Software", None),
      ("metadata", "Png Exif 6", "Exif Software", None)],
     "Png Text 7", "metadata", ["Png Text 7", "Png Exif 6"], None),
    # A WebP's Exif and XMP, each in a chunk of its own.
    ("WebP Exif Software and XMP CreatorTool (ExifTool)",
     lambda f: f.tagged("exif.webp", "exiftool", "-IFD0:Software=Webp Exif 8", "-XMP-xmp:CreatorTool=Webp Xmp 9"),
     [("metadata", "Webp Exif 8", "Exif Software", None),
      ("metadata", "Webp Xmp 9", "XMP CreatorTool", None)],
     "Webp Exif 8", "metadata", ["Webp Exif 8", "Webp Xmp 9"], None),
    # The history's last agent saved the file, whatever the fields before it say; the window sees no
    # softwareAgent= in the element form that ExifTool writes. The same event twice is one piece.
    ("a history written by ExifTool beside Exif Software",
     lambda f: f.tagged("history.jpg", "exiftool", "-Software=GIMP 2.10",
                        "-XMP-xmpMM:History={Action=created,SoftwareAgent=Adobe Photoshop 24.0,When=2023:01:02 03:04:05}",
                        "-XMP-xmpMM:History+={Action=saved,SoftwareAgent=Adobe Photoshop 25.1,When=2024:05:06 07:08:09}",
                        "-XMP-xmpMM:History+={Action=saved,SoftwareAgent=Adobe Photoshop 25.1,When=2024:05:06 07:08:09}"),
     [("history", "Adobe Photoshop 24.0", "XMP history softwareAgent, created", None),
      ("history", "Adobe Photoshop 25.1", "XMP history softwareAgent, saved", None),
      ("metadata", "GIMP 2.10", "Exif Software", None),
      ("encoder", "IJG libjpeg", "IJG quality 75", 75)],
     "Adobe Photoshop 25.1", "history", ["Adobe Photoshop 24.0", "Adobe Photoshop 25.1", "GIMP 2.10"],
     "segments APP0 JFIF, APP1 Exif, APP1 XMP"),
]


def named(row):
    return [(p["kind"], p["program"], p["detail"], p.get("quality")) for p in row["evidence"] if p["program"] is not None]


def programs(row):
    return [p["program"] for p in row["evidence"] if p["program"] is not None]


def unread(row):
    """The details that say what could not be read."""
    return [p["detail"] for p in row["evidence"] if p["program"] is None and "not read" in p["detail"]]


def without_evidence(row):
    return {k: v for k, v in row.items()
            if k not in ("evidence", "saved_by", "saved_by_kind", "edited_by", "why", "device", "edited")}


class Case(unittest.TestCase):
    def assertPieces(self, row, want):
        got = named(row)
        self.assertEqual(len(got), len(want), got)
        for (kind, program, detail, quality), expected in zip(got, want):
            self.assertEqual((kind, program, quality), (expected[0], expected[1], expected[3]), detail)
            self.assertIn(expected[2], detail)


class MadeHere(Case):
    """Cases whose files are made once for the whole class, each by the second column of `cases`."""
    cases = []

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.fixtures = Fixtures(cls.folder.name)
        cls.made = [make(cls.fixtures) for _, make, *_ in cls.cases]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()


@unittest.skipUnless(all(shutil.which(t, path=SYSTEM_ENV["PATH"]) for t in TOOLS) and os.path.exists(PILLOW_PYTHON),
                     "needs ImageMagick, GraphicsMagick, cjpeg, ffmpeg, ExifTool, Exiv2 and Pillow: "
                     "run scripts/install-deps.sh")
class MadeFiles(MadeHere):
    cases = ENCODED

    def test_each_encoder_and_tool_at_its_setting(self):
        code, rows = evidence("-j", "4", *self.made)
        self.assertEqual(code, 0)
        self.assertEqual([row["path"] for row in rows], self.made)
        for (name, _, pieces, saved_by, kind, edited_by, shape), row in zip(ENCODED, rows):
            with self.subTest(name):
                self.assertPieces(row, pieces)
                self.assertEqual((row["saved_by"], row["saved_by_kind"], row["edited_by"]), (saved_by, kind, edited_by))
                self.assertTrue(row["why"].startswith(kind + ": "), row["why"])
                self.assertEqual(unread(row), [])
                self.assertEqual(len({json.dumps(p) for p in row["evidence"]}), len(row["evidence"]))
                shapes = [p["detail"] for p in row["evidence"] if p["program"] is None]
                if shape is None:
                    self.assertEqual(shapes, [])
                else:
                    self.assertEqual(len(shapes), 1, shapes)
                    self.assertIn(shape, shapes[0])

    def test_history_pieces_carry_their_time(self):
        _, [row] = evidence(self.made[[c[0] for c in ENCODED].index("a history written by ExifTool beside Exif Software")])
        self.assertEqual([p.get("when") for p in row["evidence"] if p["kind"] == "history"],
                         ["2023-01-02T03:04:05", "2024-05-06T07:08:09"])
        self.assertIn("GIMP 2.10 (Exif Software)", row["why"])

    def test_a_long_history_is_cut_and_its_last_agent_saved_the_file(self):
        events = ",".join("{Action=saved,SoftwareAgent=Writer %d,When=2024:01:01 00:%02d:%02d}" % (i, i // 60, i % 60)
                          for i in range(150))
        path = self.fixtures.tagged("long-history.jpg", "exiftool", "-XMP-xmpMM:History=[%s]" % events)
        code, [row] = evidence(path)
        self.assertEqual(code, 0)
        history = [p for p in row["evidence"] if p["kind"] == "history"]
        self.assertEqual(len(history), 100)
        self.assertEqual(history[0]["program"], "Writer 0")
        self.assertTrue(history[-1]["detail"].endswith(" (50 more)"), history[-1])
        self.assertEqual((row["saved_by"], row["saved_by_kind"]), ("Writer 149", "history"))

    def test_bytes_that_are_not_utf8_are_told_from_the_text_of_their_escape(self):
        """A comment's writer as the eight characters "Tool\\xFF" and as "Tool" and the byte 0xFF: a
        string for the one, {"bytes": base64} for the other, in every field that carries the program.
        A comment's bytes are kept as they are (Exif's text would be read as Latin-1)."""
        text = self.fixtures.tagged("as-text.jpg", "exiftool", "-Comment=Created with Tool\\xFF")
        byte = self.fixtures.tagged("as-byte.jpg", "exiftool", "-Comment=Created with Tool\udcff")
        _, rows = evidence(text, byte)
        for row, want in zip(rows, ("Tool\\xFF", {"bytes": base64.b64encode(b"Tool\xFF").decode()})):
            with self.subTest(want=want):
                self.assertEqual((row["saved_by"], row["edited_by"], programs(row)[0]), (want, [want], want))
        self.assertNotEqual(rows[0]["saved_by"], rows[1]["saved_by"])
        _, tsv = scan("--evidence", "--format", "tsv", text, byte)
        self.assertEqual([line.split("\t")[7] for line in tsv.split("\n")[1:-1]], ["Tool\\\\xFF", "Tool\\xFF"])

    def test_tsv_and_table_carry_the_same_saved_by_and_why(self):
        odd = self.fixtures.tagged("odd.jpg", "exiftool", "-Software=Back\\slash\tTab\nLine",
                                   "-ProcessingSoftware=Other\tTab\\")
        nothing = self.fixtures.write("notes.txt", b"no picture")
        paths = self.made + [odd, nothing]
        _, rows = evidence(*paths)
        self.assertEqual(rows[-2]["saved_by"], "Back\\slash\tTab\nLine")
        self.assertIn("Other\tTab\\ (Exif ProcessingSoftware)", rows[-2]["why"])
        self.assertIsNone(rows[-1]["saved_by"])
        for extra in ([], ["--history"]):
            with self.subTest(extra=extra):
                _, tsv = scan("--evidence", "--format", "tsv", *extra, *paths)
                lines = [line.split("\t") for line in tsv.split("\n")[:-1]]
                self.assertEqual(lines[0][-5:], ["saved_by", "device", "edited", "why", "kind"])
                self.assertEqual(len(lines), len(paths) + 1)
                self.assertTrue(all(len(line) == len(lines[0]) for line in lines), lines)
                self.assertEqual([line[-5:-1] for line in lines[1:]],
                                 [[escaped(row["saved_by"] or ""), escaped(row["device"] or ""), row["edited"],
                                   escaped(row["why"] or "")] for row in rows])
        _, table = scan("--evidence", *paths)
        header, *lines = table.split("\n")[:-1]
        self.assertEqual(len(lines), len(paths))
        saved_at, device_at, edited_at, why_at, path_at = (
            display_width(header[:header.index(h)]) for h in ("SAVED BY", "DEVICE", "EDITED", "WHY", "PATH"))
        for row, line in zip(rows, lines):
            with self.subTest(os.path.basename(row["path"])):
                saved_by, why = escaped(row["saved_by"] or ""), escaped(row["why"] or "")
                self.assertEqual(columns(line, saved_at, device_at).rstrip(), in_column(saved_by, 34))
                self.assertEqual(columns(line, device_at, edited_at).rstrip(), in_column(escaped(row["device"] or ""), 24))
                self.assertEqual(columns(line, edited_at, why_at).rstrip(), row["edited"])
                self.assertEqual(columns(line, why_at, path_at).rstrip(), in_column(why, 34))
                self.assertEqual(columns(line, path_at, None), row["path"])


def photoshop_resources(level):
    """An APP13 segment whose only resource is Photoshop's Save As quality at `level` (0 to 12)."""
    resource = b"8BIM" + struct.pack(">H", 0x0406) + b"\0\0" + struct.pack(">I", 6) + struct.pack(">hhh", level - 4, 0, 3)
    return segment(0xED, b"Photoshop 3.0\0" + resource)


def pillow_resave(f, name, source, setting):
    """`source` saved again by Pillow at `setting`, its Exif carried over."""
    return f.pillow(name, "picture = Image.open(%r)\npicture.save(out, quality=%r, exif=picture.info.get('exif', b''))"
                    % (source, setting))


def tag(path, tool, *arguments):
    run(*([tool, "-q", "-overwrite_original"] if tool == "exiftool" else [tool]), *arguments, path)
    return path


def jpegtran(f, name, source, *options):
    out = f.path(name)
    with open(out, "wb") as o:
        subprocess.run(["jpegtran", *options, source], stdout=o, check=True, timeout=RUN_TIMEOUT, env=SYSTEM_ENV)
    return out


NIKON = ("-Make=NIKON CORPORATION", "-Model=NIKON D5300", "-Software=Ver.1.00 ")
GIMP = "GIMP 2.10.34"
PHOTOSHOP = "Adobe Photoshop CS6 (Windows)"

# The tables of a JPEG that Photoshop wrote at Save As 7 (jhead 1:3.06.0.1-6's source,
# tests/strange-jpegs/olav.jpg, sha256 267b148de9cc67383eb47b5f53bffd2254b9e70b349105e795f514efeb252db2),
# luminance then chrominance, in natural order as Pillow's qtables takes them.
PHOTOSHOP_SAVE_AS_7 = [
    [10, 7, 7, 10, 15, 18, 20, 17, 7, 8, 8, 10, 13, 16, 12, 12, 7, 8, 8, 10, 16, 12, 12, 12, 10, 10, 10, 18, 12, 12, 12, 12,
     15, 13, 16, 12, 12, 12, 12, 12, 18, 16, 12, 12, 12, 12, 12, 12, 20, 12, 12, 12, 12, 12, 12, 12, 17, 12, 12, 12, 12, 12, 12, 12],
    [11, 12, 21, 34, 20, 20, 17, 17, 12, 19, 24, 14, 14, 12, 12, 12, 21, 24, 14, 14, 12, 12, 12, 12, 34, 14, 14, 12, 12, 12, 12, 12,
     20, 14, 12, 12, 12, 12, 12, 12, 20, 12, 12, 12, 12, 12, 12, 12, 17, 12, 12, 12, 12, 12, 12, 12, 17, 12, 12, 12, 12, 12, 12, 12]]


def camera_file(f, name, width, height, *more):
    """A camera's quality-92 IJG file that states its size as `width` x `height`."""
    return tag(f.cjpeg(name, "-quality", "92"), "exiftool", *NIKON, "-ExifIFD:ExifImageWidth=%d" % width,
               "-ExifIFD:ExifImageHeight=%d" % height, *more)


def gimp_file(f, name="gimp.jpg"):
    return tag(f.cjpeg(name, "-quality", "90"), "exiftool", "-Software=" + GIMP)


# Chains of Debian's encoders and taggers at chosen settings: name, the file's maker, saved_by, device,
# edited, and a part of why that states how the tables bear on the metadata (None: nothing asserted).
CHAINS = [
    ("cjpeg -quality 75", lambda f: f.cjpeg("c75.jpg", "-quality", "75"), "IJG libjpeg", None, "re-saved",
     "which cjpeg, ImageMagick, GraphicsMagick, Pillow, libvips, GIMP write alike"),
    ("jpegtran -rotate 90 after cjpeg", lambda f: jpegtran(f, "rot.jpg", f.cjpeg("r.jpg", "-quality", "75"), "-rotate", "90"),
     "jpegtran", None, "re-saved", "IJG quality 75, transposed"),
    ("jpegtran -transpose after cjpeg", lambda f: jpegtran(f, "tr.jpg", f.cjpeg("t.jpg", "-quality", "60"), "-transpose"),
     "jpegtran", None, "re-saved", "IJG quality 60, transposed"),
    ("cjpeg -quality 80,60", lambda f: f.cjpeg("mixed.jpg", "-quality", "80,60"), "IJG libjpeg", None, "re-saved",
     "IJG quality 80 luminance, 60 chrominance"),
    ("GIMP's name on libjpeg's tables", gimp_file, GIMP, None, "yes",
     "the tables agree (IJG quality 90, libjpeg's, which GIMP 2.10.34 writes)"),
    ("GIMP's file saved again by Pillow at 'low'", lambda f: pillow_resave(f, "gimp-pillow.jpg", gimp_file(f, "g1.jpg"), "low"),
     # Pillow's 'low' is Photoshop's Save As 3, and nothing in the file tells which of them wrote it.
     "Pillow or Adobe Photoshop", None, "re-saved",
     "re-encoded after GIMP 2.10.34 (it writes libjpeg's tables; the tables are Pillow's quality='low', 4:2:0)"),
    ("GIMP's file rotated by jpegtran", lambda f: jpegtran(f, "gimp-rot.jpg", gimp_file(f, "g2.jpg"), "-copy", "all", "-rotate", "90"),
     "jpegtran", None, "yes", "rotated or transposed losslessly after GIMP 2.10.34 (its tables, IJG quality 90, transposed"),
    ("Photoshop's Save As 8 resource on IJG quality-91 tables",
     lambda f: tag(f.with_segments("ps-ijg.jpg", photoshop_resources(8), quality="91"), "exiftool", "-XMP-xmp:CreatorTool=" + PHOTOSHOP),
     "IJG libjpeg", None, "re-saved",
     "re-encoded after %s (its Save As 8 resource stays; the tables are IJG quality 91)" % PHOTOSHOP),
    ("Photoshop's Save As 8 resource on its own tables",
     lambda f: tag(f.write("ps-own.jpg", after_start(f.read(f.pillow("high.jpg", "picture.save(out, quality='high', subsampling=0)")),
                                                     photoshop_resources(8))), "exiftool", "-XMP-xmp:CreatorTool=" + PHOTOSHOP),
     PHOTOSHOP, None, "yes", "the tables agree (Adobe Photoshop's Save As quality 8)"),
    ("Photoshop's Save As 7 resource on its own tables", lambda f: tag(f.write("ps7.jpg", after_start(
        f.read(f.pillow("ps7-tables.jpg", "picture.save(out, qtables=%r, subsampling=0)" % PHOTOSHOP_SAVE_AS_7)),
        photoshop_resources(7))), "exiftool", "-XMP-xmp:CreatorTool=" + PHOTOSHOP),
     PHOTOSHOP, None, "yes", "the tables agree (Adobe Photoshop's Save As quality 7)"),
    ("Photoshop's Save As 10 resource on IJG quality-80 tables",
     lambda f: tag(f.with_segments("ps10-ijg.jpg", photoshop_resources(10), quality="80"), "exiftool", "-XMP-xmp:CreatorTool=" + PHOTOSHOP),
     "IJG libjpeg", None, "re-saved",
     "re-encoded after %s (its Save As 10 resource stays; the tables are IJG quality 80)" % PHOTOSHOP),
    ("Pillow 'web_high' with Photoshop's resource", lambda f: f.write("web-ps.jpg", after_start(
        f.read(f.pillow("web.jpg", "picture.save(out, quality='web_high')")), photoshop_resources(10))),
     "Adobe Photoshop", None, "yes", "the tables agree (Adobe Photoshop's Save for Web quality 60)"),
    ("Pillow 'web_high' alone", lambda f: f.pillow("web-alone.jpg", "picture.save(out, quality='web_high')"),
     "Pillow or Adobe Photoshop", None, "re-saved", "nothing else in the file decides"),
    ("Pillow 'web_high' with IPTC from ExifTool", lambda f: tag(
        f.pillow("web-iptc.jpg", "picture.save(out, quality='web_high')"), "exiftool", "-IPTC:Keywords=sea"),
     "Pillow or Adobe Photoshop", None, "re-saved", "nothing else in the file decides"),
    ("Pillow 'web_high' with Photoshop's own resources", lambda f: f.write("web-res.jpg", after_start(
        f.read(f.pillow("web2.jpg", "picture.save(out, quality='web_high')")),
        segment(0xED, b"Photoshop 3.0\0" + b"8BIM" + struct.pack(">H", 0x03ED) + b"\0\0" + struct.pack(">I", 16) + bytes(16)))),
     "Adobe Photoshop", None, "yes", "Photoshop's own records in the file decide"),
    ("a camera's file: Make, Model and padded firmware (ExifTool)", lambda f: tag(f.cjpeg("cam.jpg", "-quality", "92"), "exiftool", *NIKON),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "no sign", "the tables (IJG quality 92) do not contradict it"),
    ("a camera's file whose firmware names the model (Exiv2)", lambda f: tag(
        f.cjpeg("fuji.jpg", "-quality", "92"), "exiv2", "-M", "set Exif.Image.Make FUJIFILM", "-M", "set Exif.Image.Model FinePix F50fd",
        "-M", "set Exif.Image.Software Digital Camera FinePix F50fd   Ver1.00"),
     "FUJIFILM FinePix F50fd (Digital Camera FinePix F50fd   Ver1.00)",
     "FUJIFILM FinePix F50fd (Digital Camera FinePix F50fd   Ver1.00)",
     "no sign", None),
    ("a camera's file saved by GIMP", lambda f: tag(f.cjpeg("cam-gimp.jpg", "-quality", "90"), "exiftool", *NIKON[:2], "-Software=" + GIMP),
     GIMP, "NIKON D5300", "yes", "the tables agree"),
    ("a camera's file saved again by Pillow at 'medium'", lambda f: pillow_resave(
        f, "cam-pillow.jpg", tag(f.cjpeg("cam2.jpg", "-quality", "92"), "exiftool", *NIKON), "medium"),
     "Pillow or Adobe Photoshop", "NIKON D5300 (Ver.1.00)", "yes",
     "edited: yes, consistency: camera claim contradicted: the tables are Pillow's quality='medium', 4:2:0 or "
     "Adobe Photoshop's Save As quality 5"),
    ("a camera's file with its size saved again by Pillow at 'web_high'", lambda f: pillow_resave(
        f, "cam-web.jpg", camera_file(f, "cam3.jpg", 64, 48), "web_high"),
     "Pillow or Adobe Photoshop", "NIKON D5300 (Ver.1.00)", "yes",
     "camera claim contradicted: the tables are Pillow's quality='web_high', 4:4:4 or Adobe Photoshop's "
     "Save for Web quality 60"),
    ("a camera's file halved by ImageMagick at IJG quality 80", lambda f: f.command(
        "cam-half.jpg", "convert", camera_file(f, "cam4.jpg", 64, 48), "-resize", "50%", "-quality", "80", "OUT"),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "yes",
     "edited: yes, consistency: camera claim contradicted: the frame is 32 x 24, Exif says 64 x 48"),
    ("a camera's file whose Exif size is the frame's", lambda f: camera_file(f, "cam5.jpg", 64, 48),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "no sign", "the tables (IJG quality 92) do not contradict it"),
    ("a camera's file turned by its Orientation, its Exif size the turned picture's", lambda f: camera_file(
        f, "cam6.jpg", 48, 64, "-Orientation#=6"),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "no sign", "the tables (IJG quality 92) do not contradict it"),
    ("a camera's file not turned, its Exif size turned", lambda f: camera_file(f, "cam7.jpg", 48, 64, "-Orientation#=1"),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "yes",
     "camera claim contradicted: the frame is 64 x 48, Exif says 48 x 64"),
    ("a camera's size written by Exiv2 as LONG, the frame another", lambda f: tag(
        f.cjpeg("cam8.jpg", "-quality", "92"), "exiv2", "-M", "set Exif.Image.Make Canon", "-M", "set Exif.Image.Model Canon EOS 20D",
        "-M", "set Exif.Photo.PixelXDimension Long 3504", "-M", "set Exif.Photo.PixelYDimension Long 2336"),
     "Canon EOS 20D", "Canon EOS 20D", "yes", "camera claim contradicted: the frame is 64 x 48, Exif says 3504 x 2336"),
    ("an Exif size against another frame, no camera named", lambda f: tag(
        f.cjpeg("nocam.jpg", "-quality", "92"), "exiftool", "-ExifIFD:ExifImageWidth=3504", "-ExifIFD:ExifImageHeight=2336"),
     "IJG libjpeg", None, "re-saved", None),
    ("Pillow 'web_high' with an Exif size but no camera", lambda f: tag(
        f.pillow("web-nocam.jpg", "picture.save(out, quality='web_high')"), "exiftool", "-ExifIFD:ExifImageWidth=64",
        "-ExifIFD:ExifImageHeight=48"),
     "Pillow or Adobe Photoshop", None, "re-saved", "nothing else in the file decides"),
    ("a newer Exif Software over an older history event", lambda f: tag(
        f.cjpeg("newer.jpg", "-quality", "90"), "exiftool", "-Software=" + GIMP, "-ModifyDate=2025:01:02 03:04:05",
        "-XMP-xmpMM:History={Action=saved,SoftwareAgent=Adobe Photoshop 25.1,When=2024:05:06 07:08:09}"),
     GIMP, None, "yes", "newer by its time: GIMP 2.10.34 (Exif Software, 2025:01:02 03:04:05) over Adobe Photoshop 25.1"),
    ("a gd comment with its settings", lambda f: f.with_segments(
        "gd-default.jpg", segment(0xFE, b"CREATOR: gd-jpeg v1.0 (using IJG JPEG v62), default quality\n"), quality="75"),
     "gd-jpeg v1.0 (using IJG JPEG v62)", None, "re-saved", None),
]


@unittest.skipUnless(all(shutil.which(t, path=SYSTEM_ENV["PATH"]) for t in ("cjpeg", "jpegtran", "convert", "exiftool", "exiv2"))
                     and os.path.exists(PILLOW_PYTHON), "needs libjpeg-turbo-progs, ImageMagick, ExifTool, Exiv2 and Pillow: "
                     "run scripts/install-deps.sh")
class Chains(MadeHere):
    """Who saved the file last, what camera took it and whether it was edited, where the chain is known."""
    cases = CHAINS

    def test_each_chain(self):
        code, rows = evidence("-j", "4", *self.made)
        self.assertEqual(code, 0)
        for (name, _, saved_by, device, edited, says), row in zip(CHAINS, rows):
            with self.subTest(name):
                self.assertEqual((row["saved_by"], row["device"], row["edited"]), (saved_by, device, edited), row["why"])
                if says is not None:
                    self.assertIn(says, row["why"])
                self.assertLessEqual(len(row["why"].encode()), 603)
                devices = [p["program"] for p in row["evidence"] if p.get("role") == "device"]
                self.assertEqual([p for p in row["edited_by"] if p in devices], [])
                self.assertTrue(all(p["program"] == p["program"].strip() for p in row["evidence"] if p["program"]))
                # A claim checked is one piece at most, of no program; one that holds adds none.
                checks = [p for p in row["evidence"] if p["kind"] == "consistency"]
                self.assertEqual([p["program"] for p in checks], [None] * (says is not None and "camera claim" in says))

    def test_a_long_history_keeps_every_program_once(self):
        events = ",".join("{Action=saved,SoftwareAgent=Writer %d,When=2024:01:01 %02d:%02d:00}" % (i, i // 60, i % 60)
                          for i in range(700))
        path = self.fixtures.tagged("history-700.jpg", "exiftool", "-XMP-xmpMM:History=[%s]" % events)
        _, [row] = evidence(path)
        self.assertEqual(row["edited_by"], ["Writer %d" % i for i in range(700)])
        self.assertEqual(row["saved_by"], "Writer 699")
        self.assertLessEqual(len(row["why"].encode()), 603)
        # Six shown, the saver apart: the 99 events kept and the 600 cut name 693 more.
        self.assertTrue(row["why"].endswith("Writer 5 (XMP history softwareAgent, saved) and 693 more"), row["why"])


def png_with_chunk(f, name, chunk_type, data):
    """Pillow's PNG of the picture with one more chunk after its header."""
    png = f.read(f.pillow(name, "picture.save(out)"))
    chunk = struct.pack(">I", len(data)) + chunk_type + data + struct.pack(">I", zlib.crc32(chunk_type + data))
    return f.write(name, png[:33] + chunk + png[33:])


def raw_profile(name, data):
    """ImageMagick's hex coding of a profile in a PNG text chunk."""
    digits = data.hex()
    return ("\n%s\n%8d\n" % (name, len(data)) + "\n".join(digits[i:i + 72] for i in range(0, len(digits), 72)) + "\n").encode()


def exif_block(f, name, *tags):
    """The TIFF block of the Exif that ExifTool writes to a JPEG given `tags`, with "Exif\\0\\0" before it."""
    jpeg = f.read(tag(f.cjpeg(name, "-quality", "75"), "exiftool", *tags))
    start = jpeg.index(b"Exif\0\0")
    return jpeg[start:start - 2 + struct.unpack(">H", jpeg[start - 2:start])[0]]


RAW_EXIF = b"Raw Exif Writer 1.0"

# Fields that ExifTool reads: name, the file's maker, ExifTool's options and tag, what both read,
# the detail of the piece that gives it. ExifTool takes Exif text as UTF-8 unless told its
# character set; told Latin, it reads bytes that are not UTF-8 as the scanner does.
AS_EXIFTOOL_READS = [
    ("Latin-1 Exif Software", lambda f: tag(f.cjpeg("latin1.jpg", "-quality", "75"), "exiftool", b"-Software=Caf\xe9 Writer \xa9 2"),
     ["-charset", "exif=latin"], "Software", "Café Writer © 2", "Exif Software"),
    ("Latin-1 Exif Make and Model", lambda f: tag(f.cjpeg("latin1-camera.jpg", "-quality", "75"), "exiftool",
                                                  b"-Make=Br\xfcder", b"-Model=Br\xfcder X1"),
     ["-charset", "exif=latin"], "Model", "Brüder X1", "Exif Make, Model"),
    ("UTF-8 Exif Software", lambda f: tag(f.cjpeg("utf8.jpg", "-quality", "75"), "exiftool", "-Software=Café Writer 3"),
     [], "Software", "Café Writer 3", "Exif Software"),
    ("PNG zTXt Raw profile type APP1 without Exif's header", lambda f: png_with_chunk(
        f, "app1.png", b"zTXt", b"Raw profile type APP1\0\0" + zlib.compress(raw_profile("app1", exif_block(f, "a.jpg", b"-Software=" + RAW_EXIF)[6:]))),
     [], "Software", RAW_EXIF.decode(), "Exif Software"),
    ("PNG tEXt Raw profile type exif without Exif's header", lambda f: png_with_chunk(
        f, "exif.png", b"tEXt", b"Raw profile type exif\0" + raw_profile("exif", exif_block(f, "e.jpg", b"-Software=" + RAW_EXIF)[6:])),
     [], "Software", RAW_EXIF.decode(), "Exif Software"),
    ("PNG zTXt Raw profile type exif with Exif's header", lambda f: png_with_chunk(
        f, "exif-header.png", b"zTXt", b"Raw profile type exif\0\0" + zlib.compress(raw_profile("exif", exif_block(f, "h.jpg", b"-Software=" + RAW_EXIF)))),
     [], "Software", RAW_EXIF.decode(), "Exif Software"),
]


@unittest.skipUnless(all(shutil.which(t, path=SYSTEM_ENV["PATH"]) for t in ("cjpeg", "convert", "exiftool"))
                     and os.path.exists(PILLOW_PYTHON), "needs cjpeg, ImageMagick, ExifTool and Pillow: run scripts/install-deps.sh")
class AsExifToolReads(MadeHere):
    cases = AS_EXIFTOOL_READS

    def test_each_field(self):
        _, rows = evidence(*self.made)
        for (name, _, options, exiftool_tag, value, detail), path, row in zip(self.cases, self.made, rows):
            with self.subTest(name):
                read = subprocess.run(["exiftool", "-j", *options, "-" + exiftool_tag, path], capture_output=True,
                                      timeout=RUN_TIMEOUT, check=True)
                self.assertEqual(json.loads(read.stdout)[0].get(exiftool_tag), value)
                self.assertIn((detail, value), [(p["detail"], p["program"]) for p in row["evidence"]], row["evidence"])
                self.assertIn(value, [row["saved_by"], row["device"]])


# IFD0 named: ExifTool would write a PNG's Make, Model and Software as text chunks of PNG's own keywords.
CANON = ("-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 20D", "-IFD0:Software=Ver.1.0")
CANON_SIZE = ("-ExifIFD:ExifImageWidth=3504", "-ExifIFD:ExifImageHeight=2336")
OWN_SIZE = ("-ExifIFD:ExifImageWidth=64", "-ExifIFD:ExifImageHeight=48")
CANON_DEVICE = "Canon EOS 20D (Ver.1.0)"
GIMP_2020 = ("-IFD0:Software=GIMP 2.10", "-IFD0:ModifyDate=2020:06:01 10:00:00")
PHOTOSHOP_2023 = ("-XMP-xmp:CreatorTool=Adobe Photoshop", "-XMP-xmp:ModifyDate=2023:03:04 10:11:12+01:00")
PHOTOSHOP_OVER_GIMP = ("newer by its time: Adobe Photoshop (XMP CreatorTool, 2023-03-04T10:11:12+01:00) over GIMP 2.10 "
                       "(Exif Software, 2020:06:01 10:00:00)")


def png_of(f, name, *tags):
    return tag(f.command(name, "convert", "PICTURE", "OUT"), "exiftool", *tags)


def tiff_of(f, name, *tags):
    return tag(f.pillow(name, "picture.save(out)"), "exiftool", *tags)


def webp_of(f, name, *tags, lossless=False):
    return tag(f.pillow(name, "picture.save(out, lossless=%r)" % lossless), "exiftool", *tags)


def webp_with_exif_chunk(f, name, lossless, *tags):
    """Pillow's simple WebP (a VP8 or VP8L chunk alone) with an EXIF chunk after its picture and no VP8X,
    as some writers leave it."""
    webp = f.read(f.pillow(name, "picture.save(out, lossless=%r)" % lossless))
    exif = exif_block(f, name + ".jpg", *tags)[6:]
    body = webp[12:] + b"EXIF" + struct.pack("<I", len(exif)) + exif + b"\0" * (len(exif) & 1)
    return f.write(name, b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WEBP" + body)


# The camera that Exif names and the times that the metadata states, in the kinds of file beside JPEG:
# name, the file's maker, saved_by, device, edited, edited_by, and the part of why that states the
# conflict or the contradiction (None: why states no newer claim).
CAMERAS_AND_TIMES = [
    ("a PNG's eXIf: a camera and its firmware", lambda f: png_of(f, "cam.png", *CANON),
     CANON_DEVICE, CANON_DEVICE, "no sign", [], None),
    ("a PNG's eXIf: the camera's size is IHDR's", lambda f: png_of(f, "cam-size.png", *CANON, *OWN_SIZE),
     CANON_DEVICE, CANON_DEVICE, "no sign", [], None),
    ("a PNG's eXIf: the camera's size is not IHDR's", lambda f: png_of(f, "cam-other.png", *CANON, *CANON_SIZE),
     CANON_DEVICE, CANON_DEVICE, "yes", [],
     "edited: yes, consistency: camera claim contradicted: the picture (IHDR) is 64 x 48, Exif says 3504 x 2336"),
    ("a PNG's hex-coded Exif profile, without Exif's header", lambda f: png_with_chunk(
        f, "cam-raw.png", b"zTXt", b"Raw profile type exif\0\0" + zlib.compress(raw_profile("exif", exif_block(
            f, "raw.jpg", *CANON, *CANON_SIZE)[6:]))),
     CANON_DEVICE, CANON_DEVICE, "yes", [], "camera claim contradicted: the picture (IHDR) is 64 x 48, Exif says 3504 x 2336"),
    ("a PNG's hex-coded APP1 profile, with Exif's header", lambda f: png_with_chunk(
        f, "cam-app1.png", b"tEXt", b"Raw profile type APP1\0" + raw_profile("app1", exif_block(f, "app1.jpg", *CANON))),
     CANON_DEVICE, CANON_DEVICE, "no sign", [], None),
    # ExifTool writes the XMP chunk before the eXIf chunk: the first claim is the XMP's, and a later
    # Exif Software wins over it.
    ("a PNG: Photoshop's XMP of 2019, GIMP's Exif Software of 2020", lambda f: png_of(
        f, "times.png", *GIMP_2020, "-XMP-xmp:CreatorTool=Adobe Photoshop", "-XMP-xmp:ModifyDate=2019:03:04 10:11:12"),
     "GIMP 2.10", None, "yes", ["Adobe Photoshop", "GIMP 2.10"],
     "newer by its time: GIMP 2.10 (Exif Software, 2020:06:01 10:00:00) over Adobe Photoshop (XMP CreatorTool, "
     "2019-03-04T10:11:12)"),
    ("a TIFF: a camera and its firmware", lambda f: tiff_of(f, "cam.tif", *NIKON),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "no sign", [], None),
    ("a TIFF whose camera's size is not its picture's", lambda f: tiff_of(f, "cam-other.tif", *NIKON, *CANON_SIZE),
     "NIKON D5300 (Ver.1.00)", "NIKON D5300 (Ver.1.00)", "yes", [],
     "camera claim contradicted: the picture (ImageWidth, ImageLength) is 64 x 48, Exif says 3504 x 2336"),
    ("a TIFF: GIMP's Software of 2020, Photoshop's XMP of 2023", lambda f: tiff_of(f, "times.tif", *GIMP_2020, *PHOTOSHOP_2023),
     "Adobe Photoshop", None, "yes", ["GIMP 2.10", "Adobe Photoshop"],
     "newer by its time: Adobe Photoshop (XMP CreatorTool, 2023-03-04T10:11:12+01:00) over GIMP 2.10 (TIFF Software, "
     "2020:06:01 10:00:00)"),
    ("a WebP: a camera and its firmware", lambda f: webp_of(f, "cam.webp", *CANON, *OWN_SIZE),
     CANON_DEVICE, CANON_DEVICE, "no sign", [], None),
    ("a WebP whose camera's size is not its canvas's", lambda f: webp_of(f, "cam-other.webp", *CANON, *CANON_SIZE),
     CANON_DEVICE, CANON_DEVICE, "yes", [], "camera claim contradicted: the picture (VP8X canvas) is 64 x 48, Exif says 3504 x 2336"),
    ("a lossy WebP without VP8X whose camera's size is not its frame's",
     lambda f: webp_with_exif_chunk(f, "vp8.webp", False, *CANON, *CANON_SIZE),
     CANON_DEVICE, CANON_DEVICE, "yes", [], "camera claim contradicted: the picture (VP8 frame) is 64 x 48, Exif says 3504 x 2336"),
    ("a lossless WebP without VP8X whose camera's size is not its picture's",
     lambda f: webp_with_exif_chunk(f, "vp8l.webp", True, *CANON, *CANON_SIZE),
     CANON_DEVICE, CANON_DEVICE, "yes", [], "camera claim contradicted: the picture (VP8L header) is 64 x 48, Exif says 3504 x 2336"),
    ("a WebP: GIMP's Exif Software of 2020, Photoshop's XMP of 2023", lambda f: webp_of(f, "times.webp", *GIMP_2020, *PHOTOSHOP_2023),
     "Adobe Photoshop", None, "yes", ["GIMP 2.10", "Adobe Photoshop"], PHOTOSHOP_OVER_GIMP),
    # The packet's ModifyDate dates it before its MetadataDate, and before its CreateDate, whichever is later.
    ("a JPEG: Photoshop's XMP dated by its MetadataDate alone", lambda f: tag(
        f.cjpeg("metadata-date.jpg", "-quality", "90"), "exiftool", *GIMP_2020, "-XMP-xmp:CreatorTool=Adobe Photoshop",
        "-XMP-xmp:MetadataDate=2023:03:04 10:11:12+01:00", "-XMP-xmp:CreateDate=2019:01:01 00:00:00"),
     "Adobe Photoshop", None, "yes", ["GIMP 2.10", "Adobe Photoshop"],
     "newer by its time: Adobe Photoshop (XMP CreatorTool, 2023-03-04T10:11:12+01:00) over GIMP 2.10"),
    ("a JPEG: Photoshop's XMP modified before GIMP's save, its metadata later", lambda f: tag(
        f.cjpeg("modify-date.jpg", "-quality", "90"), "exiftool", *GIMP_2020, "-XMP-xmp:CreatorTool=Adobe Photoshop",
        "-XMP-xmp:ModifyDate=2019:01:01 00:00:00", "-XMP-xmp:MetadataDate=2023:03:04 10:11:12"),
     "GIMP 2.10", None, "yes", ["GIMP 2.10", "Adobe Photoshop"], None),
    # 09:30 in UTC is after 10:00 two hours east of it.
    ("a JPEG: a history event two hours east, a CreatorTool later in UTC", lambda f: tag(
        f.cjpeg("zones.jpg", "-quality", "90"), "exiftool",
        "-XMP-xmpMM:History={Action=saved,SoftwareAgent=Adobe Photoshop 25.1,When=2024:05:06 10:00:00+02:00}",
        "-XMP-xmp:CreatorTool=GIMP 2.10", "-XMP-xmp:ModifyDate=2024:05:06 09:30:00Z"),
     "GIMP 2.10", None, "yes", ["Adobe Photoshop 25.1", "GIMP 2.10"],
     "newer by its time: GIMP 2.10 (XMP CreatorTool, 2024-05-06T09:30:00Z) over Adobe Photoshop 25.1 "
     "(XMP history softwareAgent, saved, 2024-05-06T10:00:00+02:00)"),
    ("a JPEG: a history event in UTC, a CreatorTool earlier two hours east", lambda f: tag(
        f.cjpeg("zones-back.jpg", "-quality", "90"), "exiftool",
        "-XMP-xmpMM:History={Action=saved,SoftwareAgent=Adobe Photoshop 25.1,When=2024:05:06 09:30:00Z}",
        "-XMP-xmp:CreatorTool=GIMP 2.10", "-XMP-xmp:ModifyDate=2024:05:06 10:00:00+02:00"),
     "Adobe Photoshop 25.1", None, "yes", ["Adobe Photoshop 25.1", "GIMP 2.10"], None),
    # GIMP writes the camera's own Software into XMP as it saves.
    ("a JPEG whose editor copied the camera's firmware into XMP", lambda f: tag(
        f.cjpeg("copied-firmware.jpg", "-quality", "90"), "exiftool", "-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 20D",
        "-IFD0:Software=GIMP 2.10", "-XMP-tiff:Software=Ver.1.0", "-XMP-xmp:CreatorTool=Ver.1.0"),
     "GIMP 2.10", CANON_DEVICE, "yes", ["GIMP 2.10"], None),
]


@unittest.skipUnless(all(shutil.which(t, path=SYSTEM_ENV["PATH"]) for t in ("cjpeg", "convert", "exiftool"))
                     and os.path.exists(PILLOW_PYTHON), "needs cjpeg, ImageMagick, ExifTool and Pillow: run scripts/install-deps.sh")
class CamerasAndTimes(MadeHere):
    """PNG, TIFF and WebP give the camera that their Exif names as a JPEG does, and an XMP field is dated
    by its packet."""
    cases = CAMERAS_AND_TIMES

    def test_each_file(self):
        code, rows = evidence("-j", "4", *self.made)
        self.assertEqual(code, 0)
        for (name, _, saved_by, device, edited, edited_by, says), row in zip(self.cases, rows):
            with self.subTest(name):
                self.assertEqual((row["saved_by"], row["device"], row["edited"], row["edited_by"]),
                                 (saved_by, device, edited, edited_by), row["why"])
                if says is None:
                    self.assertNotIn("newer by its time", row["why"])
                else:
                    self.assertIn(says, row["why"])
                checks = [p["detail"] for p in row["evidence"] if p["kind"] == "consistency"]
                self.assertEqual(checks, [says[says.index("camera claim"):]] if says and "camera claim" in says else [])
                self.assertEqual(unread(row), [])

    def test_an_xmp_field_carries_its_packets_date_and_a_history_event_its_own(self):
        _, [row] = evidence(self.made[[c[0] for c in self.cases].index(
            "a JPEG: a history event two hours east, a CreatorTool later in UTC")])
        self.assertEqual([(p["kind"], p["detail"], p.get("when")) for p in row["evidence"] if p["program"]][:2],
                         [("history", "XMP history softwareAgent, saved", "2024-05-06T10:00:00+02:00"),
                          ("metadata", "XMP CreatorTool", "2024-05-06T09:30:00Z")])


# A comment that names its writer: the comment, the phrase that names it, the program, and whether
# its settings were left out of the name.
COMMENTS = [
    (b"CREATOR: gd-jpeg v1.0 (using IJG JPEG v62), default quality\n", "CREATOR:", "gd-jpeg v1.0 (using IJG JPEG v62)", True),
    (b"CREATOR: gd-jpeg v1.0 (using IJG JPEG v80), quality = 90\n", "CREATOR:", "gd-jpeg v1.0 (using IJG JPEG v80)", True),
    (b"CREATOR: XV Version 3.10a  Rev: 12/29/94  Quality = 75, Smoothing = 0\n", "CREATOR:",
     "XV Version 3.10a  Rev: 12/29/94", True),
    (b"Optimized by Squeeze Tool 2 (quality 85)", "Optimized by", "Squeeze Tool 2", True),
    (b"Created with GIMP", "Created with", "GIMP", False),
    # A name that holds the word without a value after it keeps it.
    (b"Created with Quality Studio 4", "Created with", "Quality Studio 4", False),
]


@unittest.skipUnless(shutil.which("cjpeg", path=SYSTEM_ENV["PATH"]) and shutil.which("convert", path=SYSTEM_ENV["PATH"]),
                     "needs cjpeg and ImageMagick: run scripts/install-deps.sh")
class Comments(MadeHere):
    cases = [(comment, lambda f, i=i, c=comment: f.with_segments("comment%d.jpg" % i, segment(0xFE, c)))
             for i, (comment, *_) in enumerate(COMMENTS)]

    def test_the_name_stops_before_the_settings_and_the_detail_keeps_the_comment(self):
        _, rows = evidence(*self.made)
        for (comment, phrase, program, cut), row in zip(COMMENTS, rows):
            with self.subTest(comment):
                [piece] = [p for p in row["evidence"] if p["kind"] == "metadata"]
                self.assertEqual(piece["program"], program)
                as_written = ', as written "%s"' % comment.decode().rstrip("\n") if cut else ""
                self.assertEqual(piece["detail"], 'JPEG comment "%s"%s' % (phrase, as_written))
                self.assertEqual(row["saved_by"], program)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


@unittest.skipUnless(all(shutil.which(t, path=SYSTEM_ENV["PATH"]) for t in ("convert", "cjpeg")) and
                     os.path.exists(PILLOW_PYTHON), "needs ImageMagick, cjpeg and Pillow: run scripts/install-deps.sh")
class BadInput(Case):
    """Each file gives its row, what could be read, and in a piece's detail what could not."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.fixtures = Fixtures(self.folder.name)

    def make(self):
        f = self.fixtures
        q90 = f.read(f.cjpeg("q90.jpg", "-quality", "90"))
        q10 = f.read(f.cjpeg("q10.jpg", "-quality", "10"))
        text_png = f.read(f.pillow("text.png", "info = PngImagePlugin.PngInfo()\n"
                                               "info.add_text('Software', 'Plain Writer 1.0')\n"
                                               "picture.save(out, pnginfo=info)"))
        dqt = q90.index(b"\xFF\xDB")
        dqt_length = struct.unpack(">H", q90[dqt + 2:dqt + 4])[0]
        sof1 = q10.index(b"\xFF\xC1")
        sof0 = q90.index(b"\xFF\xC0")
        idat = text_png.index(b"IDAT") - 4
        iend = text_png.rindex(b"IEND") - 4
        late_text = b"Software\0Late Writer 2.0"
        late_chunk = struct.pack(">I", len(late_text)) + b"tEXt" + late_text + b"\0\0\0\0"
        trace_text = b"Comment\0softwareAgent="  # a trace that names no program
        trace_chunk = struct.pack(">I", len(trace_text)) + b"tEXt" + trace_text + struct.pack(">I", zlib.crc32(b"tEXt" + trace_text))
        more_data = b"\0" * 300000
        more_chunk = struct.pack(">I", len(more_data)) + b"IDAT" + more_data + struct.pack(">I", zlib.crc32(b"IDAT" + more_data))
        traced_png = text_png[:idat] + trace_chunk + text_png[idat:iend] + more_chunk + late_chunk + text_png[iend:]
        ijg90 = ("encoder", "IJG libjpeg", "IJG quality 90", 90)
        # name, the file's bytes, the pieces that name a program, a part of the detail of what was not read
        return [
            ("a segment whose length runs past the end", q90[:2] + GD_COMMENT + b"\xFF\xE2\xFF\xF0abc",
             [GD], "APP2 at 63: its length of 65520 runs past the end"),
            ("bytes outside any segment", after_start(q90, GD_COMMENT, b"\x00\x01junk"),
             [GD, ijg90], "6 bytes outside any segment at 63"),
            ("a segment length of 1", after_start(q90, GD_COMMENT, b"\xFF\xE3\x00\x01"),
             [GD, ijg90], "APP3 at 63: a length of 1"),
            ("a DQT ten bytes short", GD_COMMENT.join([q90[:2], q90[2:dqt + 2]]) + struct.pack(">H", dqt_length - 10)
             + q90[dqt + 4:dqt + 2 + dqt_length - 10] + q90[dqt + 2 + dqt_length:],
             [GD], "table 0 cut short after 54 of 64 values"),
            ("16-bit tables in a baseline frame", q10[:sof1] + b"\xFF\xC0" + q10[sof1 + 2:],
             [("encoder", "IJG libjpeg", "IJG quality 10, no baseline clamp", 10)],
             "a 16-bit quantization table 0 in a baseline frame"),
            # A frame marker in noise: its header's values are none that an encoder writes.
            ("a frame whose sampling factor is 0", after_start(q90[:sof0 + 11] + b"\x20" + q90[sof0 + 12:], GD_COMMENT),
             [GD], ": not a valid frame header (component 1's sampling factors 2x0)"),
            ("20,000 tiny segments before a comment and the tables",
             after_start(q90, segment(0xEF, b"") * 20000, GD_COMMENT), [GD, ijg90], None),
            ("20,000 comments", after_start(q90, *(segment(0xFE, b"Created with Writer %d" % i) for i in range(20000))),
             [("metadata", "Writer %d" % i, 'JPEG comment "Created with"', None) for i in range(100)] + [ijg90],
             "JPEG comments: 19900 more not read"),
            ("a PNG chunk whose length runs past the end",
             text_png[:idat] + struct.pack(">I", 1 << 30) + text_png[idat + 4:],
             [("metadata", "Plain Writer 1.0", "PNG tEXt Software", None)],
             "PNG not read whole: IDAT: length 1073741824 runs past the end of the file"),
            # After the image data, which the metadata's read passes over: the place told is the file's.
            ("a PNG text chunk after the image data whose CRC does not match",
             text_png[:iend] + late_chunk + text_png[iend:],
             [("metadata", "Plain Writer 1.0", "PNG tEXt Software", None),
              ("metadata", "Late Writer 2.0", "PNG tEXt Software, CRC mismatch", None)],
             "tEXt Software: CRC does not match; text given as written at byte %d" % iend),
            # The verdict's read stops at its trace, before the image data; the metadata's goes on past them.
            ("a PNG whose trace stands before 300 KB of image data and a text chunk after them", traced_png,
             [("metadata", "Plain Writer 1.0", "PNG tEXt Software", None),
              ("metadata", "Late Writer 2.0", "PNG tEXt Software, CRC mismatch", None)],
             "tEXt Software: CRC does not match; text given as written at byte %d" % traced_png.index(late_chunk)),
        ]

    def test_what_could_be_read_and_what_could_not(self):
        cases = self.make()
        paths = [self.fixtures.write("bad%d%s" % (i, ".png" if data[:4] == b"\x89PNG" else ".jpg"), data)
                 for i, (_, data, _, _) in enumerate(cases)]
        code, rows = evidence("-j", "4", *paths)
        plain_code, plain_out = scan("--format", "jsonl", *paths)
        self.assertEqual((code, plain_code), (0, 0))
        self.assertEqual([row["path"] for row in rows], paths)
        self.assertEqual([without_evidence(row) for row in rows], [json.loads(l) for l in plain_out.split("\n")[:-1]])
        for (name, _, pieces, problem), row in zip(cases, rows):
            with self.subTest(name):
                self.assertEqual(row["status"], "read")
                self.assertPieces(row, pieces)
                self.assertEqual(row["saved_by"], pieces[0][1])
                problems = [p["detail"] for p in row["evidence"] if p["program"] is None and "not read" in p["detail"]
                            and not p["detail"].startswith("metadata not read whole")]
                if problem is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(problem in p for p in problems), problems)


    def long_comment(self):
        comment = b"Created with LongWriter " + b"x" * (60000 - 24)
        path = self.fixtures.with_segments("long.jpg", segment(0xFE, comment))
        code, [row] = evidence(path)
        self.assertEqual(code, 0)
        return comment.decode(), row

    def test_a_60000_byte_comment_gives_its_first_bytes_and_the_tables_after_it(self):
        comment, row = self.long_comment()
        [(kind, program, detail, _), ijg] = named(row)
        self.assertEqual((kind, detail), ("metadata", 'JPEG comment "Created with", cut at 4096 of 60000 bytes'))
        self.assertTrue(comment.startswith("Created with " + program))
        self.assertGreaterEqual(len(program), 1000)
        self.assertEqual(ijg[3], 90)
        self.assertEqual(row["saved_by"], program)

    def test_a_60000_byte_comment_says_that_it_was_cut(self):
        """The walk keeps a comment's first 4096 bytes: the program it names is then cut, and its
        detail says so."""
        comment, row = self.long_comment()
        program = named(row)[0][1]
        self.assertTrue(program == comment[len("Created with "):] or
                        any("cut" in p["detail"] or "not read" in p["detail"] for p in row["evidence"]), row["evidence"])


# Who saved each real picture, as its own metadata says (ExifTool's Software, CreatorTool and
# HistorySoftwareAgent, and the order of the file's segments and chunks): saved_by, its kind, the
# head of why.
REAL_SAVED_BY = {
    "gimp-gdata-photo.jpg": ("GIMP 2.6.6", "metadata", "metadata: Exif Software"),
    "gimp-openmpt-icon.png": ("Gimp 2.10 (Linux)", "history", "history: XMP history softwareAgent, saved"),
    "inkscape-pdbfixer-logo.png": ("www.inkscape.org", "metadata", "metadata: XMP CreatorTool"),
    "lightroom-landscape.jpg": ("Adobe Photoshop Lightroom 5.0 (Macintosh)", "history", "history: XMP history softwareAgent, saved"),
    "powerexif-sample1.jpg": ("Opanda PowerExif", "metadata", "metadata: Exif Software"),
    "ps-darkfire-bg.jpg": ("Adobe Photoshop CS5 Windows", "metadata", "metadata: XMP CreatorTool"),
    "ps-deepin-calculator.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, created"),
    "ps-deepin-calendar-cn.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, created"),
    "ps-deepin-calendar-tw.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, created"),
    "ps-deepin-installer-run.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, created"),
    "ps-kytos-cern.jpg": ("Adobe Photoshop CS5 Macintosh", "metadata", "metadata: XMP CreatorTool"),
    "ps-njoy-icon.png": ("Adobe ImageReady", "metadata", "metadata: PNG tEXt Software"),
    "ps-puzzle-piece1-l-t.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, saved"),
    "ps-puzzle-piece1.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, saved"),
    "ps-puzzle-table.png": ("Adobe Photoshop 21.0 (Windows)", "history", "history: XMP history softwareAgent, saved"),
    "shotwell-variety-kde.jpg": ("Shotwell 0.12.3", "metadata", "metadata: Exif Software"),
}

# ExifTool's JPEGDigest and PhotoshopQuality beside our reading of the same tables and resource.
REAL_ENCODERS = {
    "gimp-gdata-photo.jpg": [("IJG libjpeg", "quantization tables: IJG quality 97", 97)],
    "ps-darkfire-bg.jpg": [("Adobe Photoshop", "Save for Web quality (APP12 Ducky)", 83),
                           ("IJG libjpeg", "quantization tables: IJG quality 95", 95)],
    "ps-kytos-cern.jpg": [("Adobe Photoshop", "Save for Web quality (APP12 Ducky)", 60),
                          ("Pillow", "quantization tables: quality='web_high'", None),
                          ("Adobe Photoshop", "quantization tables: Save for Web quality 60", None)],
    "powerexif-sample1.jpg": [("Adobe Photoshop", "Save As quality (resource 0x0406)", 8),
                              ("Pillow", "quantization tables: quality='high'", None),
                              ("Adobe Photoshop", "quantization tables: Save As quality 8", None)],
    "shotwell-variety-kde.jpg": [("IJG libjpeg", "quantization tables: IJG quality 90", 90)],
    "lightroom-landscape.jpg": [],
}

EXIFTOOL_PROGRAM_TAGS = ("Software", "CreatorTool", "ProcessingSoftware", "HistorySoftwareAgent")


def exiftool_programs(paths):
    """Every program name ExifTool reads from the tags above, per file, trailing spaces and NULs gone."""
    result = subprocess.run(["exiftool", "-j", "-a", "-G1", *("-" + t for t in EXIFTOOL_PROGRAM_TAGS), *paths],
                            capture_output=True, timeout=RUN_TIMEOUT, check=True)
    found = {}
    for entry in json.loads(result.stdout):
        path = entry.pop("SourceFile")
        names = []
        for value in entry.values():
            names += value if isinstance(value, list) else [value]
        found[path] = [str(name).rstrip(" \0") for name in names]
    return found


@unittest.skipUnless(os.path.isdir(REAL), "no %s: scripts/test.sh fetches the real pictures first" % REAL)
class RealPictures(Case):
    @classmethod
    def setUpClass(cls):
        cls.paths = sorted(os.path.join(REAL, name) for name in os.listdir(REAL))
        code, rows = evidence("-j", "4", *cls.paths)
        cls.code, cls.rows = code, {os.path.basename(row["path"]): row for row in rows}

    def test_who_saved_each(self):
        self.assertEqual(self.code, 0)
        self.assertEqual(sorted(self.rows), sorted(REAL_SAVED_BY))
        for name, (saved_by, kind, why) in REAL_SAVED_BY.items():
            with self.subTest(name):
                row = self.rows[name]
                self.assertEqual((row["saved_by"], row["saved_by_kind"]), (saved_by, kind))
                self.assertTrue(row["why"].startswith(why), row["why"])
                self.assertIn(saved_by, row["edited_by"])
                self.assertEqual(unread(row), [])

    def test_encoders_as_exiftool_digests_them(self):
        for name, want in REAL_ENCODERS.items():
            with self.subTest(name):
                got = [(p["program"], p["detail"], p.get("quality")) for p in self.rows[name]["evidence"]
                       if p["kind"] == "encoder" and p["program"] is not None]
                self.assertEqual(len(got), len(want), got)
                for (program, detail, quality), (w_program, w_detail, w_quality) in zip(got, want):
                    self.assertEqual((program, quality), (w_program, w_quality))
                    self.assertIn(w_detail, detail)

    @unittest.skipUnless(shutil.which("exiftool"), "needs ExifTool: run scripts/install-deps.sh")
    def test_every_program_exiftool_reads_stands_in_the_evidence(self):
        seen = exiftool_programs(self.paths)
        self.assertEqual(sorted(seen), self.paths)
        for path, names in seen.items():
            with self.subTest(os.path.basename(path)):
                self.assertTrue(names, "ExifTool reads no program name here")
                ours = {program.rstrip(" \0") for program in programs(self.rows[os.path.basename(path)])}
                self.assertEqual(sorted(set(names) - ours), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
