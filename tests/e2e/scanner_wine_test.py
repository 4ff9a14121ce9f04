#!/usr/bin/env python3
"""retuscan-scan.exe under Wine against the native retuscan-scan over the same files: the same rows
in JSONL and TSV once each side's path is mapped to the same relative one, entries in the order of
their names' UTF-16 units, --history's too; and a file held open for writing by another program is
`busy`.

Run by ctest under run_windows_tests (scripts/wine-env.sh), which provides the prefix and display.
"""
import argparse
import csv
import io
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scanner"))
from scan_cases import IDENTIFY_CASES, run_until_its_reader_goes, unescape, wait_until_pipe_full  # noqa: E402
from reader_traps import deep_crw, deep_bmff, shared_value_tiff, stalling_jpeg  # noqa: E402

ARGS = None

# Chinese, outside GBK (Korean, an emoji beyond the 16-bit range), and a full-width letter, which
# UTF-16 sorts after the emoji's surrogates while UTF-8 sorts it before.
NAMES = ["图片.png", "사진.png", "😀.png", "ｚ.png", "gbk-美图.png", "a b.png", "-dash.png"]


# Each kind of file Exiv2 reads by a different route (WebP by the scanner's own chunk walk, HEIC and
# AVIF by its own walk of their item boxes), and both forms of the history with its own prefix
# spelling; the ancestors' packets are over a mebibyte of document ancestors, which the scanner cuts
# away before the toolkit parses the rest.
HISTORY_FORMS = {"attributes.jpg": ("attributes", "evt", 0), "elements.png": ("elements", "stEvt", 0),
                 "attributes.webp": ("attributes", "e", 0), "elements.tif": ("elements", "ev", 0),
                 "ancestors.webp": ("elements", "evt", 40000), "ancestors.tif": ("attributes", "evt", 40000),
                 "elements.heic": ("elements", "stEvt", 0), "attributes.avif": ("attributes", "evt", 0)}
HISTORY_EVENTS = [{"action": "produced", "softwareAgent": "美图秀秀 6.0", "when": "2022-05-07T00:00:00Z"},
                  {"action": "saved", "softwareAgent": "GIMP 2.10", "when": "2022-05-08T09:10:11+02:00",
                   "changed": "/metadata"}]


def history_packet(form, prefix, ancestors):
    if form == "attributes":
        items = "".join("<rdf:li %s/>" % " ".join('%s:%s="%s"' % (prefix, k, v) for k, v in e.items())
                        for e in HISTORY_EVENTS)
    else:
        items = "".join('<rdf:li rdf:parseType="Resource">%s</rdf:li>' % "".join(
            "<%s:%s>%s</%s:%s>" % (prefix, k, v, prefix, k) for k, v in e.items()) for e in HISTORY_EVENTS)
    bulk = "".join("<rdf:li>xmp.did:%032X</rdf:li>" % i for i in range(ancestors))
    return ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            '<rdf:Description rdf:about="" xmlns:mm="http://ns.adobe.com/xap/1.0/mm/" xmlns:%s='
            '"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" xmlns:ps="http://ns.adobe.com/photoshop/1.0/">'
            '<ps:DocumentAncestors><rdf:Bag>%s</rdf:Bag></ps:DocumentAncestors>'
            '<mm:History><rdf:Seq>%s</rdf:Seq></mm:History>'
            '</rdf:Description></rdf:RDF></x:xmpmeta>' % (prefix, bulk, items))


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def unix_path(windows):
    assert windows.startswith("Z:\\"), windows
    return windows[2:].replace("\\", "/")


def shown_path(text):
    """The path that the Windows table or TSV shows: as it is, or escaped between double quotes."""
    if text.startswith('"'):
        assert text.endswith('"') and len(text) > 1, text
        return unescape(text[1:-1]).decode("utf-8", "surrogatepass")
    return text


def wine(*args, **kwargs):
    return subprocess.run(["wine", *args], capture_output=True, timeout=60, **kwargs)


class WindowsScanner(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="scanner-wine-")
        files = os.path.join(cls.folder, "files")
        for i, (_, data, _) in enumerate(IDENTIFY_CASES):
            cls.write(os.path.join(files, "cases", "case%02d" % i), data)
        for name in NAMES:
            cls.write(os.path.join(files, "names", name), b'softwareAgent="\xC3\xC0\xCD\xBC" when="T"')
        cls.write(os.path.join(files, "empty"), b"")
        os.makedirs(os.path.join(files, "empty folder"))
        cls.write(os.path.join(files, "deep", "er", "still"), b'x softwareAgent="Deep"')
        cls.named = [files, ARGS.placeholder]
        if os.path.isdir(ARGS.real_pictures):
            cls.named.append(ARGS.real_pictures)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    @staticmethod
    def write(path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def both(self, form, *options, named=None):
        named = named or self.named
        native = subprocess.run([ARGS.native, "--format", form, "-j", "4", *options, *named], capture_output=True,
                                timeout=60)
        windows = wine(ARGS.program, "--format", form, "-j", "4", *options, *map(windows_path, named))
        self.assertEqual(windows.returncode, native.returncode, windows.stderr)
        self.assertEqual(native.returncode, 0)  # the empty file among them is read
        return native.stdout.decode("utf-8"), windows.stdout.decode("utf-8")

    def same_jsonl_rows(self, native, windows):
        """The Windows rows, each checked equal to the native row of its path; in the Windows order."""
        native_rows = {row["path"]: row for row in map(json.loads, native.splitlines())}
        windows_rows = [json.loads(line) for line in windows.splitlines()]
        # Each walk numbers its own rows; the orders differ where UTF-16 and UTF-8 sort names apart.
        self.assertEqual([row.pop("index") for row in windows_rows], list(range(len(windows_rows))))
        for row in native_rows.values():
            del row["index"]
        for row in windows_rows:
            row["path"] = unix_path(row["path"])
            with self.subTest(row["path"]):
                self.assertEqual(row, native_rows[row["path"]])
        self.assertEqual(len(windows_rows), len(native_rows))
        return windows_rows

    def windows_order(self, paths):
        """Paths as the Windows walk gives them: named paths in turn, then by UTF-16 units per folder."""
        def key(path):
            root = next(i for i, named in enumerate(self.named) if path == named or path.startswith(named + "/"))
            return root, [part.encode("utf-16-be") for part in os.path.relpath(path, self.named[root]).split("/")]
        return sorted(paths, key=key)

    def test_jsonl_rows_are_the_native_ones(self):
        native, windows = self.both("jsonl")
        native_rows = [json.loads(line) for line in native.splitlines()]
        windows_rows = [json.loads(line) for line in windows.splitlines()]
        # Each walk numbers its own rows; the orders differ where UTF-16 and UTF-8 sort names apart.
        self.assertEqual([row.pop("index") for row in windows_rows], list(range(len(windows_rows))))
        for row in native_rows:
            del row["index"]
        for row in windows_rows:
            row["path"] = unix_path(row["path"])
        by_path = {row["path"]: row for row in native_rows}
        self.assertEqual([row["path"] for row in windows_rows], self.windows_order(list(by_path)))
        for row in windows_rows:
            with self.subTest(row["path"]):
                self.assertEqual(row, by_path[row["path"]])
        self.assertEqual(sum(row["trace"] for row in windows_rows), sum(row["trace"] for row in native_rows))
        self.assertIn({"path": os.path.join(self.named[0], "names", "😀.png"), "tool": "美图"},
                      [{"path": r["path"], "tool": r["tool"]} for r in windows_rows])

    def test_tsv_rows_are_the_native_ones(self):
        native, windows = self.both("tsv")
        native_rows = [line.split("\t") for line in native.splitlines()]
        windows_rows = [line.split("\t") for line in windows.splitlines()]
        self.assertEqual(windows_rows[0], native_rows[0])
        self.assertNotIn("\r", windows)
        by_path = {unescape(row[0]).decode("utf-8"): row[1:] for row in native_rows[1:]}
        paths = [unix_path(shown_path(row[0])) for row in windows_rows[1:]]
        self.assertEqual(paths, self.windows_order(list(by_path)))
        self.assertEqual([row[1:] for row in windows_rows[1:]], [by_path[path] for path in paths])

    def test_csv_is_the_tsv_with_a_byte_order_mark(self):
        """For Excel, which takes a CSV without the mark for the ANSI code page: the same cells as the
        TSV, read back by Python's csv module."""
        csv_out = wine(ARGS.program, "--format", "csv", *map(windows_path, self.named))
        tsv_out = wine(ARGS.program, "--format", "tsv", *map(windows_path, self.named))
        self.assertEqual(csv_out.returncode, tsv_out.returncode, csv_out.stderr)
        self.assertTrue(csv_out.stdout.startswith(b"\xef\xbb\xbf"), csv_out.stdout[:20])
        text = csv_out.stdout[3:].decode("utf-8")
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(rows, [line.split("\t") for line in tsv_out.stdout.decode("utf-8").split("\n")[:-1]])

    @unittest.skipUnless(shutil.which("exiftool") and shutil.which("convert"), "needs exiftool and ImageMagick")
    def test_history_is_the_native_one(self):
        made = os.path.join(self.folder, "made")
        for name, (form, prefix, ancestors) in HISTORY_FORMS.items():
            path = os.path.join(made, name)
            os.makedirs(made, exist_ok=True)
            if name.endswith((".heic", ".avif")):  # by libheif's encoders, from a picture in colour
                source = path + ".png"
                subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", "PNG24:" + source], check=True,
                               timeout=60)
                subprocess.run(["heif-enc", "-q", "50", source, "-o", path], check=True, timeout=120,
                               capture_output=True)
                os.remove(source)
            else:
                subprocess.run(["convert", "-size", "8x8", "xc:red", path], check=True, timeout=60)
            with open(path + ".xmp", "w", encoding="utf-8") as f:
                f.write(history_packet(form, prefix, ancestors))
            subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-XMP<=" + path + ".xmp", path],
                           check=True, timeout=60)
            os.remove(path + ".xmp")
        named = self.named + [made]
        windows_rows = self.same_jsonl_rows(*self.both("jsonl", "--history", named=named))
        found = {os.path.basename(r["path"]): [e["softwareAgent"] for e in r["history"]] for r in windows_rows}
        for name in HISTORY_FORMS:
            self.assertEqual(found[name], ["美图秀秀 6.0", "GIMP 2.10"], name)
        if ARGS.real_pictures in self.named:
            self.assertGreater(sum(bool(r["history"]) for r in windows_rows
                                   if r["path"].startswith(ARGS.real_pictures + "/")), 0)

    @unittest.skipUnless(all(map(shutil.which, ("exiftool", "cjpeg", "convert"))), "needs exiftool, cjpeg, ImageMagick")
    def test_evidence_is_the_native_one(self):
        made = os.path.join(self.folder, "evidence")
        os.makedirs(made, exist_ok=True)
        ppm = os.path.join(made, "source.ppm")
        subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", ppm], check=True, timeout=60)
        cjpeg, commented, png = (os.path.join(made, name) for name in ("cjpeg-83.jpg", "commented.jpg", "software.png"))
        subprocess.run(["cjpeg", "-quality", "83", "-outfile", cjpeg, ppm], check=True, timeout=60)
        subprocess.run(["convert", ppm, "-quality", "92", commented], check=True, timeout=60)
        subprocess.run(["convert", ppm, png], check=True, timeout=60)
        latin1, arithmetic = os.path.join(made, "latin1.jpg"), os.path.join(made, "arithmetic.jpg")
        subprocess.run(["cjpeg", "-quality", "75", "-outfile", latin1, ppm], check=True, timeout=60)
        subprocess.run(["cjpeg", "-arithmetic", "-outfile", arithmetic, ppm], check=True, timeout=60)
        # Big enough and rough enough for its coefficients to show the first of its two compressions.
        twice = os.path.join(made, "twice.jpg")
        subprocess.run(["convert", "-seed", "7", "-size", "320x240", "plasma:", ppm], check=True, timeout=60)
        subprocess.run("cjpeg -quality 50 %s | djpeg | cjpeg -quality 90 -outfile %s" % (ppm, twice), shell=True,
                       check=True, timeout=60)
        # A camera's Exif in the kinds beside JPEG, its size held against the picture's.
        webp, tiff = os.path.join(made, "camera.webp"), os.path.join(made, "camera.tif")
        subprocess.run(["convert", ppm, webp], check=True, timeout=60)
        subprocess.run(["convert", ppm, tiff], check=True, timeout=60)
        os.remove(ppm)
        for path, tags in ((cjpeg, ["-Exif:Software=GIMP 2.10.34", "-XMP-xmp:CreatorTool=Adobe Photoshop CS5 Windows"]),
                           (webp, ["-IFD0:Make=Canon", "-IFD0:Model=Canon EOS 20D", "-IFD0:Software=Ver.1.0",
                                   "-ExifIFD:ExifImageWidth=3504", "-ExifIFD:ExifImageHeight=2336",
                                   "-XMP-xmp:CreatorTool=Adobe Photoshop", "-XMP-xmp:ModifyDate=2023:03:04 10:11:12+01:00"]),
                           (tiff, ["-Make=NIKON CORPORATION", "-Model=NIKON D5300", "-Software=Ver.1.00 "]),
                           (commented, ["-Comment=CREATOR: gd-jpeg v1.0 (using IJG JPEG v80), quality = 92",
                                        "-Make=NIKON CORPORATION", "-Model=NIKON D5300", "-Software=Ver.1.00 "]),
                           (png, ["-PNG:Software=画图 10"]),
                           # Exif text in Latin-1, as older Windows programs wrote it.
                           (latin1, [b"-Software=Caf\xe9 Writer", b"-Make=Br\xfcder", b"-Model=Br\xfcder X1"])):
            subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", *tags, path], check=True, timeout=60)
        named = self.named + [made]
        for form, options in (("jsonl", ("--evidence", "--history")), ("tsv", ("--evidence", "--history")),
                              ("jsonl", ("--content",)), ("tsv", ("--content",))):
            native, windows = self.both(form, *options, named=named)
            if form == "tsv":
                self.assertEqual(windows.splitlines()[0], native.splitlines()[0])
                native_rows = {unescape(line.split("\t")[0]).decode("utf-8"): line.split("\t")[1:]
                               for line in native.splitlines()[1:]}
                windows_rows = [(unix_path(shown_path(line.split("\t")[0])), line.split("\t")[1:])
                                for line in windows.splitlines()[1:]]
                for path, cells in windows_rows:
                    self.assertEqual(cells, native_rows[path], path)
                continue
            windows_rows = self.same_jsonl_rows(native, windows)
            saved = {os.path.basename(r["path"]): (r["saved_by"], r["saved_by_kind"]) for r in windows_rows}
            self.assertEqual(saved["cjpeg-83.jpg"], ("GIMP 2.10.34", "metadata"))
            self.assertEqual(saved["commented.jpg"], ("gd-jpeg v1.0 (using IJG JPEG v80)", "metadata"))
            self.assertEqual(saved["software.png"], ("画图 10", "metadata"))
            self.assertEqual(saved["latin1.jpg"], ("Café Writer", "metadata"))
            if "--evidence" in options:
                devices = {os.path.basename(r["path"]): (r["device"], r["edited"]) for r in windows_rows}
                self.assertEqual(devices["camera.webp"], ("Canon EOS 20D (Ver.1.0)", "yes"))
                self.assertEqual(devices["camera.tif"], ("NIKON D5300 (Ver.1.00)", "no sign"))
            if "--content" in options:
                content = {os.path.basename(r["path"]): [e["detail"] for e in r["evidence"] if e["kind"] == "content"]
                           for r in windows_rows}
                self.assertIn("compressed at least twice", content["twice.jpg"][0])
                self.assertEqual(content["software.png"], [])

    def test_a_file_that_stops_its_reader_costs_its_own_row_only(self):
        """Deep enough to overflow either build's stack; the CR3 costs the native build its memory
        first. Each stops its helper, in the Windows build by its own stack overflow, which Wine would
        otherwise hang on, or now and then by the time limit; every other row is the native one."""
        traps = os.path.join(self.folder, "traps")
        self.write(os.path.join(traps, "deep.crw"), deep_crw(100000))
        self.write(os.path.join(traps, "deep.cr3"), deep_bmff(30000))
        named = self.named + [traps]
        for mode in ("--history", "--evidence"):
            with self.subTest(mode=mode):
                native, windows = self.both("jsonl", mode, named=named)
                trapped = {}
                kept = {}
                for rows, system in ((native, "native"), (windows, "windows")):
                    lines = []
                    for line in rows.splitlines():
                        row = json.loads(line)
                        path = unix_path(row["path"]) if system == "windows" else row["path"]
                        if os.path.dirname(path) == traps:
                            trapped[system, os.path.basename(path)] = row
                        else:
                            lines.append(line + "\n")
                    kept[system] = "".join(lines)
                self.same_jsonl_rows(kept["native"], kept["windows"])
                # Now and then Wine hangs on a stack overflow before the helper's own handler runs;
                # the run's time limit then ends the helper. The nested boxes' copies may reach the
                # memory limit before its depth reaches the end of the stack.
                on_windows = ("stack overflow", "it took longer than 10 s")
                causes = {("native", "deep.crw"): ("stack overflow",), ("windows", "deep.crw"): on_windows,
                          ("native", "deep.cr3"): ("",),
                          ("windows", "deep.cr3"): on_windows + ("it needed more than 128 MiB of memory",)}
                self.assertEqual(set(trapped), set(causes))
                for (system, name), accepted in causes.items():
                    row = trapped[system, name]
                    said = row["history_error"] if mode == "--history" else row["evidence"][-1]["detail"]
                    self.assertEqual(row["status"], "read", (system, name))
                    self.assertTrue(any("the metadata reader stopped: " + cause in said for cause in accepted),
                                    (system, name, said))

    def test_a_helper_past_its_memory_limit_is_ended(self):
        """Wine does not hold a process to its job object's memory limit: the helper keeps to it
        itself. A TIFF whose tags share one value of 8 MiB, which Exiv2 copies once a tag, ends its
        helper; its row is whole and says so, and the files around it keep their rows."""
        tiff = os.path.join(self.folder, "memory", "shared.tif")
        self.write(tiff, shared_value_tiff(40, 8 << 20))
        named = [ARGS.placeholder, tiff, ARGS.placeholder]
        done = wine(ARGS.program, "--format", "jsonl", "--history", "-j", "2", *map(windows_path, named))
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
        self.assertEqual([unix_path(r["path"]) for r in rows], named)
        self.assertEqual((rows[1]["status"], rows[1]["history_error"]),
                         ("read", "the metadata reader stopped: it needed more than 128 MiB of memory"))
        self.assertIsNone(rows[0]["history_error"])
        self.assertEqual(dict(rows[2], index=0), rows[0])

    def test_a_file_past_the_time_limit_is_given_up(self):
        slow = os.path.join(self.folder, "slow", "slow.jpg")
        self.write(slow, stalling_jpeg(250))
        native, windows = self.both("jsonl", "--history", "--time-limit", "1", named=[ARGS.placeholder, slow])
        for rows in (native, windows):
            placeholder, stalled = map(json.loads, rows.splitlines())
            self.assertIsNone(placeholder["history_error"])
            self.assertEqual((stalled["status"], stalled["history_error"]),
                             ("read", "the metadata reader stopped: it took longer than 1 s"))

    def test_a_utf16_list_gives_the_rows_of_the_paths_named(self):
        """A list that Windows tools write (UTF-16LE with its byte order mark, CRLF line ends) and one in
        UTF-8, NUL-separated, name the files as the command line does; every row has the native
        build's size and mtime."""
        names = os.path.join(self.named[0], "names")
        paths = [windows_path(os.path.join(names, name)) for name in sorted(os.listdir(names))]
        utf16 = os.path.join(self.folder, "list-utf16.txt")
        with open(utf16, "wb") as f:
            f.write(b"\xff\xfe" + "".join(p + "\r\n" for p in paths).encode("utf-16-le"))
        utf8 = os.path.join(self.folder, "list-utf8.txt")
        with open(utf8, "wb") as f:
            f.write(b"\0".join(p.encode("utf-8") for p in paths))
        named = wine(ARGS.program, "--format", "jsonl", *paths)
        self.assertEqual(named.returncode, 0, named.stderr)
        for options in (["--files-from", windows_path(utf16)], ["--files-from", windows_path(utf8), "-0"]):
            with self.subTest(options[-1]):
                listed = wine(ARGS.program, "--format", "jsonl", *options)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertEqual(listed.stdout.decode("utf-8"), named.stdout.decode("utf-8"))
        # Shards of a list pass over other parts' files unlooked-at, but walk each folder line, the one
        # spelt in other letters too, which Windows finds all the same: the parts join to the whole.
        with open(utf16, "wb") as f:
            lines = paths + [windows_path(names), windows_path(os.path.join(self.named[0], "NAMES"))]
            f.write(b"\xff\xfe" + "".join(p + "\r\n" for p in lines).encode("utf-16-le"))
        whole = [json.loads(line) for line in wine(ARGS.program, "--format", "jsonl", "--files-from",
                                                   windows_path(utf16)).stdout.decode("utf-8").splitlines()]
        self.assertEqual(len(whole), 3 * len(paths))
        for count in (2, 3):
            with self.subTest(shards=count):
                parts = [json.loads(line) for k in range(count) for line in wine(
                    ARGS.program, "--format", "jsonl", "--shard", "%d/%d" % (k, count), "--files-from",
                    windows_path(utf16)).stdout.decode("utf-8").splitlines()]
                self.assertEqual(sorted(parts, key=lambda r: r["index"]), whole)
        native = {json.loads(line)["path"]: json.loads(line)
                  for line in subprocess.run([ARGS.native, "--format", "jsonl", names], capture_output=True,
                                             timeout=60).stdout.decode("utf-8").splitlines()}
        for line in named.stdout.decode("utf-8").splitlines():
            row = json.loads(line)
            self.assertEqual((row["size"], row["mtime"]), (native[unix_path(row["path"])]["size"],
                                                          native[unix_path(row["path"])]["mtime"]))

    def test_lists_as_windows_writes_them_and_lists_of_another_form(self):
        """Lists in Windows' CR LF, from a file and from standard input (read as the bytes they are: a
        UTF-16 unit with the byte 0x1A is no end of the file), give the rows of the paths as the command
        line does; a NUL in a list of lines stops the list with the reason, which names -0."""
        folder = os.path.join(self.folder, "lists")
        paths = [os.path.join(folder, name) for name in ("Ěa.png", "b c.png", "图.png")]
        for path in paths:
            self.write(path, b'softwareAgent="A" when="T"')
        shown = [windows_path(path) for path in paths]
        named = wine(ARGS.program, "--format", "jsonl", *shown)
        self.assertEqual(named.returncode, 0, named.stderr)
        rows = named.stdout.decode("utf-8").splitlines()
        crlf = "".join(p + "\r\n" for p in shown)
        with_nul = shown[0] + "\r\n" + shown[1] + "\0" + shown[2] + "\r\n"
        said = "line 2 holds a NUL; a NUL-separated list is read with -0"
        cases = [
            ("UTF-8, CR LF, a file", crlf.encode("utf-8"), False, 0, rows, ""),
            ("UTF-16, CR LF, a file", b"\xff\xfe" + crlf.encode("utf-16-le"), False, 0, rows, ""),
            ("UTF-8, CR LF, standard input", crlf.encode("utf-8"), True, 0, rows, ""),
            ("UTF-16, CR LF, standard input", b"\xff\xfe" + crlf.encode("utf-16-le"), True, 0, rows, ""),
            ("UTF-8 lines, a NUL in one", with_nul.encode("utf-8"), False, 1, rows[:1], said),
            ("UTF-16 lines, a NUL in one", b"\xff\xfe" + with_nul.encode("utf-16-le"), False, 1, rows[:1], said),
        ]
        listing = os.path.join(self.folder, "list.txt")
        for name, data, on_stdin, status, expected, reason in cases:
            with self.subTest(name):
                with open(listing, "wb") as f:
                    f.write(data)
                if on_stdin:
                    with open(listing, "rb") as list_file:
                        done = wine(ARGS.program, "--format", "jsonl", "--files-from", "-", stdin=list_file)
                else:
                    done = wine(ARGS.program, "--format", "jsonl", "--files-from", windows_path(listing))
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(done.stdout.decode("utf-8").splitlines(), expected)
                if reason:
                    self.assertIn(("could not read the list %s: %s\n" % (windows_path(listing), reason)).encode(),
                                  done.stderr)

    def test_table_and_tsv_write_paths_as_windows_does(self):
        """One backslash between names, and a path that no name could show, or a typed one with a
        double quote, whole in the escaped form between double quotes; JSONL as exact as ever."""
        folder = os.path.join(self.folder, "files", "names")
        names = [windows_path(os.path.join(folder, name)) for name in NAMES]
        typed = [windows_path(os.path.join(folder, name)) for name in ("tab\there", "bell\x07", 'quote"d', "x01")]
        rows = {"table": [line.rsplit("  ", 1)[1] for line in
                          wine(ARGS.program, *names, *typed).stdout.decode("utf-8").split("\n")[1:-1]],
                "tsv": [line.split("\t")[0] for line in
                        wine(ARGS.program, "--format", "tsv", *names, *typed).stdout.decode("utf-8").split("\n")[1:-1]]}
        quoted = ['"' + path.replace("\\", "\\\\").replace("\t", "\\t").replace("\x07", "\\x07") + '"'
                  for path in typed[:3]]
        for form, shown in rows.items():
            with self.subTest(form):
                self.assertEqual(shown, names + quoted + typed[3:])
                self.assertEqual([shown_path(path) for path in shown], names + typed)
        jsonl = [json.loads(line) for line in wine(ARGS.program, "--format", "jsonl", *names, *typed).stdout.splitlines()]
        self.assertEqual([(row["path"], row["path_escaped"]) for row in jsonl], [(path, False) for path in names + typed])

    def test_help_and_paths_that_look_like_options(self):
        for flag in ("/?", "-h", "--help"):
            with self.subTest(flag):
                helped = wine(ARGS.program, flag)
                self.assertEqual(helped.returncode, 0, helped.stderr)
                self.assertTrue(helped.stdout.startswith(b"Usage: retuscan-scan "), helped.stdout[:200])
        # After "--", "/?" is a path (of nothing), and a path that starts with "/" is a path anyway.
        unix = os.path.join(self.folder, "files", "deep", "er", "still")
        scanned = wine(ARGS.program, "--format", "jsonl", unix, "--", "/?", "-dash")
        rows = [json.loads(line) for line in scanned.stdout.splitlines()]
        self.assertEqual([(row["path"], row["status"], row["tool"]) for row in rows],
                         [(unix, "read", "Deep"), ("/?", "unreadable", None), ("-dash", "unreadable", None)])
        wrong = wine(ARGS.program, "-j", "abc", unix)
        self.assertEqual((wrong.returncode, wrong.stdout), (2, b""))
        self.assertIn(b"retuscan-scan: -j needs a number of threads from 1 to 1024, not 'abc'\n", wrong.stderr,
                      wrong.stderr)

    def test_a_file_held_open_for_writing_is_busy(self):
        path = os.path.join(self.folder, "held.jpg")
        self.write(path, b'softwareAgent="Held"')
        holder = subprocess.Popen(["wine", ARGS.hold_for_writing, windows_path(path)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        lines = queue.Queue()
        threading.Thread(target=lambda: lines.put(holder.stdout.readline()), daemon=True).start()
        try:
            self.assertEqual(lines.get(timeout=30).strip(), b"held")
            held = wine(ARGS.program, "--format", "jsonl", windows_path(path))
            row = json.loads(held.stdout)
            self.assertEqual((held.returncode, row["status"], row["trace"], row["tool"]), (1, "busy", False, None))
            self.assertTrue(row["reason"])
        finally:
            holder.communicate(b"\n", timeout=30)
        # Let go, the same file is read.
        deadline = time.monotonic() + 10
        while True:
            row = json.loads(wine(ARGS.program, "--format", "jsonl", windows_path(path)).stdout)
            if row["status"] != "busy" or time.monotonic() > deadline:
                break
        self.assertEqual((row["status"], row["tool"]), ("read", "Held"))


class StoppedRun(unittest.TestCase):
    def test_ctrl_c_ends_the_run_between_rows(self):
        """Wine hands a SIGINT to a console program as Ctrl+C. Sent while the rows go into a pipe that
        nobody reads, which holds the run up inside a row: the rows written are whole and the first
        files', and the status is 130."""
        folder = tempfile.mkdtemp(prefix="scanner-stop-")
        self.addCleanup(shutil.rmtree, folder)
        for i in range(3000):
            WindowsScanner.write(os.path.join(folder, "s%04d" % i), b'softwareAgent="%04d"' % i)
        scan = subprocess.Popen(["wine", ARGS.program, "--format", "jsonl", "-j", "2", windows_path(folder)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        try:
            wait_until_pipe_full(scan)
            scan.send_signal(signal.SIGINT)
            out, err = scan.communicate(timeout=60)
        finally:
            scan.kill()
        self.assertEqual(scan.returncode, 130, err)
        self.assertTrue(out.endswith(b"\n"), out[-80:])
        names = [unix_path(json.loads(line)["path"]).rsplit("/", 1)[1] for line in out.decode("utf-8").splitlines()]
        self.assertLess(len(names), 3000)
        self.assertEqual(names, ["s%04d" % i for i in range(len(names))])

    def test_a_closed_output_ends_the_run_at_once_and_quietly(self):
        """The reader of the rows goes away while the list on standard input stays open: the run
        ends with status 0 and says nothing, as natively, rather than walk on and wait for the list."""
        folder = tempfile.mkdtemp(prefix="scanner-closed-")
        self.addCleanup(shutil.rmtree, folder)
        for i in range(3000):
            WindowsScanner.write(os.path.join(folder, "s%04d" % i), b'softwareAgent="%04d"' % i)
        # Blank lines, which name nothing, past the 64 KiB that the Windows build reads a list in.
        listed = (windows_path(folder) + "\n").encode() * 10 + b"\n" * (80 << 10)
        for name, args in [("TSV", ("--format", "tsv")), ("JSONL with histories", ("--format", "jsonl", "--history")),
                           ("--list-only", ("--list-only",))]:
            with self.subTest(name):
                code, got, err = run_until_its_reader_goes(["wine", ARGS.program, *args, "-j", "2", "--files-from", "-"],
                                                           listed)
                self.assertEqual(code, 0, err)
                self.assertNotIn(b"retuscan-scan", err)
                self.assertTrue(got)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--program", "--native", "--hold-for-writing", "--placeholder", "--real-pictures"):
        parser.add_argument(option, required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
