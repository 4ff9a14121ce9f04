#!/usr/bin/env python3
"""retuscan-scan --history against Exiv2's command line (and ExifTool for JPEG extended XMP, which
Exiv2's command line does not join), on real pictures and on files made with ExifTool.

Usage: history_test.py RETUSCAN_SCAN REPO_DIR
"""
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from reader_traps import deep_bmff
from scan_cases import columns, display_width, in_column

SCANNER, REPO = sys.argv[1:3]
REAL = os.path.join(REPO, "build", "real-pictures")
FIELDS = ("action", "when", "softwareAgent", "changed")
MM = "http://ns.adobe.com/xap/1.0/mm/"
EVENT = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"


def scan(*args):
    result = subprocess.run([SCANNER, "--history", *args], capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8")


def jsonl(*args):
    code, out = scan("--format", "jsonl", *args)
    return code, [json.loads(line) for line in out.split("\n")[:-1]]


def exiv2_history(path):
    """The events as Exiv2's command line lists them, fields by local name, in index order."""
    result = subprocess.run(["exiv2", "-q", "-g", "Xmp.xmpMM.History", "-Pkv", path], capture_output=True, timeout=60)
    events = {}
    for line in result.stdout.decode("utf-8").split("\n"):
        match = re.match(r"Xmp\.xmpMM\.History\[(\d+)\](?:/[^:/\s]+:(\w+))?(?: +(.*))?$", line)
        if match:
            index, field, value = match.groups()
            event = events.setdefault(int(index), dict.fromkeys(FIELDS, ""))
            if field in FIELDS:
                event[field] = value or ""
    return [events[i] for i in sorted(events)]


def exiftool_history(path):
    """The events as ExifTool reads them, extended XMP joined."""
    result = subprocess.run(["exiftool", "-j", "-struct", "-XMP-xmpMM:History", path], capture_output=True,
                            timeout=60, check=True)
    events = json.loads(result.stdout)[0].get("History", [])
    events = [{f: str(e.get(f[0].upper() + f[1:], "")) for f in FIELDS} for e in events]
    for e in events:  # ExifTool writes dates as Exif does
        e["when"] = re.sub(r"^(\d{4}):(\d\d):(\d\d) ", r"\1-\2-\3T", e["when"])
    return events


def packet(body, namespaces):
    declared = "".join(' xmlns:%s="%s"' % pair for pair in namespaces)
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            '<rdf:Description rdf:about=""%s>%s</rdf:Description></rdf:RDF></x:xmpmeta>'
            '<?xpacket end="w"?>' % (declared, body))


def attribute_events(prefix, events):
    items = "".join("<rdf:li %s/>" % " ".join('%s:%s="%s"' % (prefix, k, v) for k, v in e.items()) for e in events)
    return "<mm:History><rdf:Seq>%s</rdf:Seq></mm:History>" % items


def element_events(prefix, events, wrapped=False):
    items = ""
    for e in events:
        fields = "".join("<%s:%s>%s</%s:%s>" % (prefix, k, v, prefix, k) for k, v in e.items())
        items += ("<rdf:li><rdf:Description>%s</rdf:Description></rdf:li>" % fields if wrapped
                  else '<rdf:li rdf:parseType="Resource">%s</rdf:li>' % fields)
    return "<mm:History><rdf:Seq>%s</rdf:Seq></mm:History>" % items


GIMP = {"action": "saved", "changed": "/metadata", "when": "2022-05-06T07:08:09+02:00",
        "softwareAgent": "GIMP 2.10 (Linux)"}
MEITU = {"action": "produced", "softwareAgent": "美图秀秀 6.0 &amp; more", "when": "2022-05-07T00:00:00Z"}
PHOTOSHOP = {"action": "created", "when": "2021-03-04T10:11:12+08:00", "softwareAgent": "Adobe Photoshop CC 2019"}
BARE = {"action": "converted"}

# Packets that spell the history's namespaces their own way, in both forms; the same run parses
# them one after another, which is where a shared prefix registry would mix them up.
MADE = [  # name, kind of file, the history's form, its events' prefix, the events
    ("evt prefix, child elements", "jpg", element_events, "evt", [GIMP, MEITU]),
    ("evt prefix, attributes", "png", attribute_events, "evt", [PHOTOSHOP, BARE, GIMP]),
    ("stEvt prefix, described items", "jpg", lambda p, e: element_events(p, e, wrapped=True), "stEvt",
     [MEITU, PHOTOSHOP]),
    ("one-letter prefix, attributes", "tif", attribute_events, "e", [BARE, MEITU]),
]


def made_packet(form, prefix, events):
    return packet(form(prefix, events), [("mm", MM), (prefix, EVENT)])


def plain(events):
    return [{f: e.get(f, "").replace("&amp;", "&") for f in FIELDS} for e in events]


def jpeg_with_extension(base, standard, extended, guid, pieces, between=b""):
    """`base` with a standard XMP segment and the extended packet in APP1 pieces, given as
    (offset, length) in the order written; `between` stands after every segment, outside any."""
    signature = b"http://ns.adobe.com/xmp/extension/\0"
    segments = b""
    for body in [b"http://ns.adobe.com/xap/1.0/\0" + standard.encode()] + [
            signature + guid.encode() + struct.pack(">II", len(extended), offset) + extended[offset:offset + length]
            for offset, length in pieces]:
        segments += b"\xFF\xE1" + struct.pack(">H", len(body) + 2) + body + between
    return base[:2] + segments + base[2:]


@unittest.skipUnless(shutil.which("exiv2") and shutil.which("exiftool") and shutil.which("convert"),
                     "needs exiv2, exiftool and ImageMagick: run scripts/install-deps.sh")
class History(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.addCleanup(self.folder.cleanup)

    def made(self, name, extension, xmp):
        path = os.path.join(self.dir, name + "." + extension)
        subprocess.run(["convert", "-size", "8x8", "xc:red", path], check=True, timeout=60)
        sidecar = path + ".xmp"
        with open(sidecar, "w", encoding="utf-8") as f:
            f.write(xmp)
        subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-XMP<=" + sidecar, path], check=True, timeout=60)
        os.remove(sidecar)
        return path

    def test_real_pictures_in_both_forms_as_exiv2_reads_them(self):
        if not os.path.isdir(REAL):
            self.skipTest("no %s: scripts/test.sh fetches the real pictures first" % REAL)
        paths = sorted(os.path.join(REAL, name) for name in os.listdir(REAL))
        code, rows = jsonl("-j", "4", *paths)
        self.assertEqual(code, 0)
        self.assertEqual([row["path"] for row in rows], paths)
        for path, row in zip(paths, rows):
            with self.subTest(os.path.basename(path)):
                self.assertEqual(row["history"], exiv2_history(path))
                self.assertIsNone(row["history_error"])
        by_name = {os.path.basename(row["path"]): row["history"] for row in rows}
        # The element form, and the attribute form written by Photoshop and by GIMP.
        self.assertEqual([e["action"] for e in by_name["lightroom-landscape.jpg"]], ["derived", "saved"] * 2)
        self.assertEqual(by_name["ps-puzzle-table.png"][0]["softwareAgent"], "Adobe Photoshop 21.0 (Windows)")
        self.assertEqual(by_name["gimp-openmpt-icon.png"][0]["softwareAgent"], "Gimp 2.10 (Linux)")

    def test_any_prefix_spelling_and_either_form(self):
        paths = [self.made("made%d" % i, ext, made_packet(form, prefix, events))
                 for i, (_, ext, form, prefix, events) in enumerate(MADE)]
        code, rows = jsonl("-j", "8", *(paths * 5))
        self.assertEqual(code, 0)
        self.assertEqual(len(rows), len(paths) * 5)
        for (name, _, _, _, events), path, row in zip(MADE * 5, paths * 5, rows):
            with self.subTest(name):
                self.assertEqual(row["history"], plain(events))
                self.assertEqual(row["history"], exiv2_history(path))
                self.assertIsNone(row["history_error"])

    def test_jpeg_extended_xmp_is_joined_as_exiftool_joins_it(self):
        base = subprocess.run(["convert", "-size", "8x8", "xc:red", "jpg:-"], capture_output=True, check=True).stdout
        events = [dict(GIMP, when="2022-05-06T07:%02d:%02d+02:00" % (i // 60, i % 60)) for i in range(900)]
        extended = packet(element_events("evt", events), [("mm", MM), ("evt", EVENT)]).encode()
        guid = hashlib.md5(extended).hexdigest().upper()
        self.assertGreater(len(extended), 2 * 65000)
        step = 60000
        pieces = [(offset, step) for offset in range(0, len(extended), step)]
        note = [("xmpNote", "http://ns.adobe.com/xmp/note/")]
        cases = [
            ("pieces out of order", guid, pieces[::-1], b"", events, None),
            # A byte a writer left between segments, which Exiv2 and ExifTool step over.
            ("a stray byte after each segment", guid, pieces, b"\x00", events, None),
            ("only another packet's pieces", "0" * 32, pieces, b"", [], "incomplete extended XMP"),
            ("a piece missing", guid, pieces[1:], b"", [], "incomplete extended XMP"),
        ]
        for name, named, written, between, want, error in cases:
            with self.subTest(name):
                standard = packet('<xmpNote:HasExtendedXMP>%s</xmpNote:HasExtendedXMP>' % named, note)
                path = os.path.join(self.dir, "extended.jpg")
                with open(path, "wb") as f:
                    f.write(jpeg_with_extension(base, standard, extended, guid, written, between))
                code, [row] = jsonl(path)
                self.assertEqual(code, 0)
                self.assertEqual(row["history"], plain(want))
                self.assertEqual(row["history_error"], error)
                seen = exiftool_history(path)
                # Compared whole, not as a diff: the lists are long.
                self.assertTrue(row["history"] == seen, (len(seen), seen[:1], row["history"][:1]))
                self.assertEqual(exiv2_history(path), [], "Exiv2's command line now joins extended XMP")

    def test_large_packets_are_read_as_their_history(self):
        """Packets over a mebibyte reach the toolkit cut down to their history, in a JPEG's extended
        XMP and in the kinds of file that carry a packet whole; here one carries megabytes of
        document ancestors, as Photoshop's do, around a history in the default namespace's spelling
        (which ExifTool misreads)."""
        base = subprocess.run(["convert", "-size", "8x8", "xc:red", "jpg:-"], capture_output=True, check=True).stdout
        ancestors = "<ps:DocumentAncestors><rdf:Bag>%s</rdf:Bag></ps:DocumentAncestors>" % "".join(
            "<rdf:li>xmp.did:%032X</rdf:li>" % i for i in range(60000))

        def default_namespace_events(events):
            items = "".join('<rdf:li rdf:parseType="Resource">%s</rdf:li>' % "".join(
                '<%s xmlns="%s">%s</%s>' % (k, EVENT, v, k) for k, v in e.items()) for e in events)
            return "<mm:History><rdf:Seq>%s</rdf:Seq></mm:History>" % items

        few = [GIMP, MEITU, PHOTOSHOP]
        many = [dict(GIMP, when="2022-05-06T07:%02d:%02d+02:00" % (i // 60 % 60, i % 60)) for i in range(6000)]
        namespaces = [("mm", MM), ("ps", "http://ns.adobe.com/photoshop/1.0/")]
        cases = [  # name, the packet's body, the history read, the error
            ("ancestors around a history", ancestors + default_namespace_events(few), few, None),
            ("a history of more than a mebibyte", element_events("evt", many), [], "an editing history of more than 1 MiB"),
        ]
        for name, body, want, error in cases:
            whole = packet(body, namespaces + [("evt", EVENT)])
            extended = whole.encode()
            self.assertGreater(len(extended), 1 << 20)
            guid = hashlib.md5(extended).hexdigest().upper()
            standard = packet('<xmpNote:HasExtendedXMP>%s</xmpNote:HasExtendedXMP>' % guid,
                              [("xmpNote", "http://ns.adobe.com/xmp/note/")])
            jpeg = os.path.join(self.dir, "large.jpg")
            with open(jpeg, "wb") as f:
                f.write(jpeg_with_extension(base, standard, extended, guid,
                                            [(o, 60000) for o in range(0, len(extended), 60000)]))
            png, tif = self.made("whole", "png", whole), self.made("whole", "tif", whole)
            # The JPEG's history as Exiv2 reads the same packet whole from the PNG; the kinds that
            # carry a packet whole (found in the bytes and cut, not handed to Exiv2) as it reads them.
            for kind, path, reference in [("jpg", jpeg, png), ("png", png, png), ("tif", tif, tif)]:
                with self.subTest(name, kind=kind):
                    code, [row] = jsonl(path)
                    self.assertEqual(code, 0)
                    self.assertEqual(row["history"], plain(want))
                    self.assertEqual(row["history_error"], error)
                    if error is None:
                        self.assertEqual(row["history"], exiv2_history(reference))

    def test_a_file_that_repeats_a_packets_start_is_searched_once(self):
        """Starts of packets by the hundred thousand, each block under a mebibyte up to its end tag:
        searching on from every start again would take hours; one pass takes a moment."""
        block = b"<x:xmpmeta" * 100000 + b"</x:xmpmeta>"
        path = os.path.join(self.dir, "starts.tif")
        with open(path, "wb") as f:
            f.write(b"II*\0" + block * 8)
        code, [row] = jsonl(path)
        self.assertEqual(code, 0)
        self.assertEqual(row["history"], [])

    def test_files_too_large_to_read_whole(self):
        """Past 64 MiB a file is not read whole: a JPEG's segments before its image data still give
        all that Exiv2 reads, another kind its plain packet. The pictures here end in zeros (sparse)."""
        cases = [  # name, kind, the history's form, events, where the packet is stored
            ("JPEG", "jpg", element_events, [GIMP, MEITU]),
            ("TIFF", "tif", attribute_events, [PHOTOSHOP, BARE]),
        ]
        for name, extension, form, events in cases:
            with self.subTest(name):
                path = self.made("large", extension, made_packet(form, "evt", events))
                with open(path, "r+b") as f:
                    f.truncate(65 << 20)
                code, [row] = jsonl(path)
                self.assertEqual(code, 0)
                self.assertEqual((row["history"], row["history_error"]), (plain(events), None))
                self.assertEqual(row["history"], exiv2_history(path))

    def test_unreadable_xmp_leaves_the_verdict_and_the_exit_status(self):
        text = os.path.join(self.dir, "notes.txt")
        with open(text, "wb") as f:
            f.write(b'no picture, but softwareAgent="Tool" when="T"')
        empty = os.path.join(self.dir, "empty.jpg")
        open(empty, "wb").close()
        with open(os.path.join(self.dir, "huge.tif"), "wb") as f:  # sparse, beyond the window's reading
            f.write(b"II*\0")
            f.truncate(2 << 30)
        os.symlink(text, os.path.join(self.dir, "link"))
        # An empty file is read; the sparse one beyond the window's reading is not.
        for paths, code in [([text], 0), ([empty], 0), ([self.dir], 1)]:
            with self.subTest(paths):
                with_history = jsonl(*paths)
                without = subprocess.run([SCANNER, "--format", "jsonl", *paths], capture_output=True, timeout=60)
                self.assertEqual(with_history[0], code)
                self.assertEqual(without.returncode, code)
                rows = with_history[1]
                self.assertTrue(all(row["history"] == [] and row["history_error"] for row in rows), rows)
                for row in rows:
                    del row["history"], row["history_error"]
                self.assertEqual(rows, [json.loads(line) for line in without.stdout.decode().split("\n")[:-1]])
        _, rows = jsonl(self.dir)
        self.assertEqual([(os.path.basename(r["path"]), r["history_error"]) for r in rows],
                         [("empty.jpg", "empty file"), ("huge.tif", "not read"), ("link", "not read"),
                          ("notes.txt", rows[3]["history_error"])])

    def test_tsv_and_table_carry_the_same_history(self):
        paths = [self.made("m%d" % i, ext, made_packet(form, prefix, events))
                 for i, (_, ext, form, prefix, events) in enumerate(MADE)]
        paths.append(os.path.join(self.dir, "notes.txt"))
        with open(paths[-1], "wb") as f:
            f.write(b"text")
        _, rows = jsonl(*paths)
        _, tsv = scan("--format", "tsv", *paths)
        lines = [line.split("\t") for line in tsv.split("\n")[:-1]]
        self.assertEqual(lines[0][-3:], ["history", "history_error", "kind"])
        self.assertTrue(all(len(line) == 10 for line in lines))
        self.assertEqual([json.loads(line[7]) for line in lines[1:]], [row["history"] for row in rows])
        self.assertEqual([line[8] or None for line in lines[1:]], [row["history_error"] for row in rows])
        _, table = scan(*paths)
        under = [line for line in table.split("\n")[1:-1] if line.startswith(" ")]
        self.assertEqual(len(under), sum(len(row["history"]) + (row["history_error"] is not None) for row in rows))
        self.assertIn("#2     美图秀秀 6.0 & more", table)

    def test_table_event_rows_stay_in_their_columns(self):
        """Each event's number, agent and time under TRACE, TOOL and TIME, cut with an ellipsis where
        they are wider, and its action where the path stands, whatever the agents' lengths."""
        events = [GIMP, MEITU, BARE,
                  {"action": "saved", "when": "2022-05-08T09:10:11.123456789+02:00",
                   "softwareAgent": "Adobe Photoshop Lightroom Classic 12.3 (Windows) with a long name"},
                  {"action": "edited", "when": "2023", "softwareAgent": "美图秀秀" * 6}]
        path = self.made("long", "png", made_packet(attribute_events, "evt", events))
        _, table = scan(path)
        header, _, *under = table.split("\n")[:-1]
        starts = [display_width(header[:header.index(h)]) for h in ("TRACE", "TOOL", "TIME", "PATH")]
        _, rows = jsonl(path)
        self.assertEqual(len(under), len(events))
        for number, (event, line) in enumerate(zip(rows[0]["history"], under), 1):
            with self.subTest(number):
                cells = [columns(line, start, end).rstrip() for start, end in zip(starts, starts[1:] + [None])]
                action = " ".join(part for part in (event["action"], event["changed"]) if part)
                self.assertEqual(columns(line, 0, starts[0]).strip(), "")
                self.assertEqual(cells, ["#%d" % number, in_column(event["softwareAgent"], 34),
                                         in_column(event["when"], 25), action])


class UnreadableBlocks(unittest.TestCase):
    """A file whose later blocks the disk cannot give, between two good pictures: a file system on a
    loop device that is cut short under it, inside the file. The verdict finds the marker in the
    blocks that can be read; the history's reading of the rest fails, and that costs this file's
    history only."""

    def setUp(self):
        tools = ("mke2fs", "debugfs", "losetup", "blockdev", "mount", "umount", "convert", "exiftool")
        if os.geteuid() != 0 or not all(shutil.which(tool) for tool in tools):
            self.skipTest("needs root, e2fsprogs, util-linux, ImageMagick and ExifTool")
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.image = os.path.join(self.folder.name, "disk.img")
        self.mount = os.path.join(self.folder.name, "disk")
        os.mkdir(self.mount)
        with open(self.image, "wb") as f:
            f.truncate(32 << 20)
        # One block group and no journal: a file written at once lies in a run of blocks that debugfs lists.
        subprocess.run(["mke2fs", "-q", "-F", "-t", "ext4", "-O", "^has_journal", "-b", "4096", self.image], check=True)
        self.device = self.attach()

    def attach(self):
        attached = subprocess.run(["losetup", "--find", "--show", self.image], capture_output=True)
        if attached.returncode != 0:
            self.skipTest("no loop device: %s" % attached.stderr.decode(errors="replace"))
        device = attached.stdout.decode().strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device])
        mounted = subprocess.run(["mount", device, self.mount], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount: %s" % mounted.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", self.mount])
        return device

    def test_a_read_error_costs_that_files_history_only(self):
        history = made_packet(attribute_events, "stEvt", [GIMP])
        pictures = []
        for name in ("a-before.jpg", "c-after.png"):
            path = os.path.join(self.mount, name)
            subprocess.run(["convert", "-size", "8x8", "xc:red", path], check=True, timeout=60)
            with open(path + ".xmp", "w", encoding="utf-8") as f:
                f.write(history)
            subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-XMP<=" + path + ".xmp", path], check=True)
            os.remove(path + ".xmp")
            pictures.append(name)
        # A TIFF's start with the marker in its first blocks, then 4 MB that Exiv2 would look through.
        with open(os.path.join(self.mount, "b-late.tif"), "wb") as f:
            f.write(b'II*\0softwareAgent="Early" when="T"' + os.urandom(4 << 20))
        subprocess.run(["umount", self.mount], check=True)
        stat = subprocess.run(["debugfs", "-R", "stat b-late.tif", self.device], capture_output=True, check=True)
        first_block = int(re.search(rb"\(0-\d+\):(\d+)-", stat.stdout).group(1))
        # Without read-ahead, the verdict's first read of a mebibyte takes only its own blocks, and the
        # device now ends half a mebibyte after them.
        subprocess.run(["blockdev", "--setra", "0", self.device], check=True)
        subprocess.run(["mount", "-o", "ro", self.device, self.mount], check=True)
        os.truncate(self.image, first_block * 4096 + (3 << 19))
        subprocess.run(["losetup", "--set-capacity", self.device], check=True)

        code, rows = jsonl(self.mount)
        self.assertEqual([os.path.basename(row["path"]) for row in rows], ["a-before.jpg", "b-late.tif", "c-after.png"])
        self.assertEqual(code, 0)
        late = rows[1]
        self.assertEqual((late["status"], late["tool"]), ("read", "Early"))
        self.assertEqual(late["history"], [])
        self.assertIn("Input/output error", late["history_error"])
        for row in rows[0], rows[2]:
            self.assertEqual((row["history"], row["history_error"]), (plain([GIMP]), None))


def box(kind, body):
    return struct.pack(">I4s", 8 + len(body), kind) + body


def full_box(kind, version, body):
    return box(kind, struct.pack(">I", version << 24) + body)


def tiff_naming(software):
    """A big-endian TIFF structure of one IFD whose one entry is Software."""
    value = software.encode() + b"\0"
    return b"MM\0*" + struct.pack(">IHHHIII", 8, 1, 0x0131, 2, len(value), 26, 0) + value


def sized(size, value):
    return struct.pack({0: ">0s", 4: ">I", 8: ">Q"}[size], value if size else b"")


def made_heif(exif, xmp, iloc_version=1, sizes=(4, 4, 4), pieces=1, infe_version=2, whole_length=False,
              large_mdat=False, method=0, extra_length=0, count=None, shift=0):
    """A HEIF of an Exif item (id 1) and an XMP item (id 2) in its mdat, the boxes laid out as ISO/IEC
    14496-12 has them: `sizes` are iloc's offset, length and base offset sizes, each item cut into
    `pieces` extents; `whole_length` writes the XMP's one extent with length 0, the rest of the file."""
    offset_size, length_size, base_size = sizes
    items = [(1, b"Exif", struct.pack(">I", 6) + b"Exif\0\0" + exif), (2, b"mime", xmp.encode())]

    def infe(item, kind):
        tail = b"application/rdf+xml\0" if kind == b"mime" else b""
        head = struct.pack(">H" if infe_version == 2 else ">I", item)
        return full_box(b"infe", infe_version, head + struct.pack(">H4s", 0, kind) + b"\0" + tail)

    iinf = full_box(b"iinf", 0, struct.pack(">H", len(items)) + b"".join(infe(i, k) for i, k, _ in items))

    def iloc(mdat_data):
        body = struct.pack(">BB", offset_size << 4 | length_size, base_size << 4)
        body += struct.pack(">H" if iloc_version < 2 else ">I", len(items) if count is None else count)
        at = 0
        for item, _, data in items:
            body += struct.pack(">H" if iloc_version < 2 else ">I", item)
            if iloc_version:
                body += struct.pack(">H", method)
            cut = [data[len(data) * k // pieces:len(data) * (k + 1) // pieces] for k in range(pieces)]
            body += struct.pack(">H", 0) + sized(base_size, mdat_data if base_size else 0) + struct.pack(">H", pieces)
            for piece in cut:
                start = (at + (0 if base_size else mdat_data) + shift) % (1 << 8 * offset_size)
                length = 0 if whole_length and item == 2 else len(piece) + extra_length
                body += sized(offset_size, start) + sized(length_size, length)
                at += len(piece)
        return full_box(b"iloc", iloc_version, body)

    ftyp = box(b"ftyp", b"heic" + bytes(4) + b"mif1heic")
    hdlr = full_box(b"hdlr", 0, bytes(4) + b"pict" + bytes(13))
    meta = full_box(b"meta", 0, hdlr + iinf + iloc(0))
    header = 16 if large_mdat else 8
    data_at = len(ftyp) + len(meta) + header
    meta = full_box(b"meta", 0, hdlr + iinf + iloc(data_at))
    payload = b"".join(data for _, _, data in items)
    mdat = (struct.pack(">I4sQ", 1, b"mdat", 16 + len(payload)) if large_mdat else
            struct.pack(">I4s", 8 + len(payload), b"mdat")) + payload
    return ftyp + meta + mdat


HEIF_EVENTS = [{"action": "created", "when": "2024-01-02T03:04:05", "softwareAgent": "Camera Firmware 1.2"},
               {"action": "saved", "when": "2024-02-03T04:05:06", "softwareAgent": "Adobe Photoshop 25.0 (Windows)"}]
HEIF_XMP = packet(element_events("stEvt", HEIF_EVENTS) + "<xmp:CreatorTool>Adobe Photoshop 25.0</xmp:CreatorTool>",
                  [("mm", MM), ("stEvt", EVENT), ("xmp", "http://ns.adobe.com/xap/1.0/")])


def heif_rows(*paths):
    code, rows = jsonl("--evidence", *paths)
    return code, {os.path.basename(r["path"]): r for r in rows}


def program_pieces(row):
    return [(e["detail"], e.get("program")) for e in row["evidence"] if e["kind"] in ("metadata", "history")]


@unittest.skipUnless(shutil.which("heif-enc") and shutil.which("exiftool") and shutil.which("convert"),
                     "needs heif-enc, exiftool and ImageMagick: run scripts/install-deps.sh")
class HeifPictures(unittest.TestCase):
    """HEIC and AVIF carry Exif and XMP as items of their meta box, which the scanner reads itself."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def encoded(self, name):
        """A picture encoded by libheif's heif-enc (HEVC for .heic, AV1 for .avif), then tagged by ExifTool."""
        source = os.path.join(self.dir, name + ".png")
        subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", "PNG24:" + source], check=True, timeout=60)
        path = os.path.join(self.dir, name)
        subprocess.run(["heif-enc", "-q", "50", source, "-o", path], check=True, timeout=120, capture_output=True)
        os.remove(source)
        return path

    def test_encoded_pictures_as_exiftool_reads_them(self):
        tags = ["-Software=Phone Camera 4.1", "-XMP-xmp:CreatorTool=Adobe Photoshop 25.0",
                "-XMP-xmpMM:History=[%s]" % ",".join(
                    "{Action=%s,When=%s,SoftwareAgent=%s}" % (e["action"], e["when"].replace("-", ":").replace(
                        "T", " "), e["softwareAgent"]) for e in HEIF_EVENTS)]
        paths = []
        for name in ("tagged.heic", "tagged.avif", "plain.heic", "plain.avif"):
            path = self.encoded(name)
            if name.startswith("tagged"):
                subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-struct", *tags, path], check=True,
                               timeout=60)
            paths.append(path)
        code, rows = heif_rows(*paths)
        self.assertEqual(code, 0)
        for path in paths:
            with self.subTest(os.path.basename(path)):
                row = rows[os.path.basename(path)]
                read = json.loads(subprocess.run(["exiftool", "-j", "-Software", "-CreatorTool", path],
                                                 capture_output=True, check=True, timeout=60).stdout)[0]
                self.assertEqual(row["history_error"], None)
                self.assertEqual(row["history"], exiftool_history(path))
                expected = [("XMP history softwareAgent, " + e["action"], e["softwareAgent"])
                            for e in exiftool_history(path)]
                expected += [(detail, read[tag]) for detail, tag in
                             (("Exif Software", "Software"), ("XMP CreatorTool", "CreatorTool")) if tag in read]
                self.assertEqual(program_pieces(row), expected)
                self.assertEqual(len(expected), 4 if "tagged" in path else 0)

    def test_the_camera_that_libheif_carries_over_from_a_jpeg(self):
        """heif-enc copies a JPEG's Exif and XMP into items of their own: the camera and its firmware come
        out as they do for the JPEG."""
        source = os.path.join(self.dir, "camera.jpg")
        subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", source], check=True, timeout=60)
        subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-Make=Apple", "-Model=iPhone 13",
                        "-Software=16.1", "-XMP-xmp:CreatorTool=Snapseed 2.0", source], check=True, timeout=60)
        paths = [source]
        for name in ("camera.heic", "camera.avif"):
            paths.append(os.path.join(self.dir, name))
            subprocess.run(["heif-enc", "-q", "50", source, "-o", paths[-1]], check=True, timeout=120,
                           capture_output=True)
        code, rows = heif_rows(*paths)
        self.assertEqual(code, 0)
        jpeg = rows["camera.jpg"]
        for name in ("camera.heic", "camera.avif"):
            with self.subTest(name):
                row = rows[name]
                read = json.loads(subprocess.run(["exiftool", "-j", "-Make", "-Model", os.path.join(self.dir, name)],
                                                 capture_output=True, check=True, timeout=60).stdout)[0]
                self.assertEqual(row["device"], "%s %s (16.1)" % (read["Make"], read["Model"]))
                self.assertEqual([e for e in row["evidence"] if e["kind"] == "metadata"],
                                 [e for e in jpeg["evidence"] if e["kind"] == "metadata"])
                self.assertEqual((row["device"], row["saved_by"], row["edited"]),
                                 (jpeg["device"], jpeg["saved_by"], jpeg["edited"]))

    def test_each_layout_of_the_item_boxes(self):
        cases = [  # name, the layout
            ("iloc version 0", dict(iloc_version=0)),
            ("iloc version 2, infe version 3", dict(iloc_version=2, infe_version=3)),
            ("8-byte offsets and lengths, no base", dict(sizes=(8, 8, 0))),
            ("8-byte base offsets", dict(sizes=(4, 4, 8))),
            ("items in three extents", dict(pieces=3)),
            ("an extent of length 0 to the file's end", dict(whole_length=True)),
            ("a 64-bit mdat box", dict(large_mdat=True)),
        ]
        names = []
        for i, (name, layout) in enumerate(cases):
            names.append("l%d.heic" % i)
            self.write(names[-1], made_heif(tiff_naming("Tagger %d" % i), HEIF_XMP, **layout))
        code, rows = heif_rows(*(os.path.join(self.dir, n) for n in names))
        self.assertEqual(code, 0)
        for i, (name, layout) in enumerate(cases):
            with self.subTest(name):
                row = rows[names[i]]
                self.assertEqual((row["history"], row["history_error"]), (plain(HEIF_EVENTS), None))
                self.assertEqual(program_pieces(row)[2:], [("Exif Software", "Tagger %d" % i),
                                                          ("XMP CreatorTool", "Adobe Photoshop 25.0")])
                # ExifTool 12.57 does not take a length of 0 for the rest of the file, as ISO/IEC
                # 14496-12 has it.
                if not layout.get("whole_length"):
                    self.assertEqual(row["history"], exiftool_history(os.path.join(self.dir, names[i])))

    def test_boxes_that_cannot_be_followed_cost_their_own_row(self):
        good = made_heif(tiff_naming("Tagger"), HEIF_XMP)
        meta_at = good.index(b"meta") - 4
        cases = [  # name, bytes, what the row says
            ("nested.heic", deep_bmff(30000, b"heic"), "no meta box"),
            ("past-end.heic", made_heif(tiff_naming("Tagger"), HEIF_XMP, extra_length=1 << 20),
             "the Exif item runs past the file's end"),
            # The base offset and the extent's add up past 2**64, to a small number if unchecked.
            ("wrapping.heic", made_heif(tiff_naming("Tagger"), HEIF_XMP, sizes=(8, 4, 8), shift=(1 << 64) - 8),
             "the Exif item lies past the file's end"),
            ("many-items.heic", made_heif(tiff_naming("Tagger"), HEIF_XMP, count=65535),
             "the item locations claim 65535 in 40 bytes"),
            ("idat.heic", made_heif(tiff_naming("Tagger"), HEIF_XMP, method=1),
             "the Exif item is stored other than at offsets in the file"),
            ("cut.heic", good[:meta_at + 40], "a box runs past the end of what holds it"),
        ]
        iinf_at = good.index(b"iinf") + 8
        huge_count = bytearray(good)
        huge_count[iinf_at - 4:iinf_at] = b"\1\0\0\0"  # version 1: a 32-bit count
        huge_count[iinf_at:iinf_at + 2] = b"\xff\xff"
        cases.append(("huge-count.heic", bytes(huge_count), "the item information's entries claim 4294901760 in "))
        cases.append(("good.heic", good, None))
        paths = [self.write(name, data) for name, data, _ in cases]
        code, rows = heif_rows(*paths)
        self.assertEqual(code, 0)
        self.assertEqual(sorted(rows), sorted(name for name, _, _ in cases))
        for name, _, said in cases:
            with self.subTest(name):
                row = rows[name]
                self.assertEqual(row["status"], "read")
                if said is None:
                    self.assertEqual((row["history"], row["history_error"]), (plain(HEIF_EVENTS), None))
                    continue
                self.assertEqual(row["history"], [])
                self.assertTrue(row["history_error"].startswith("HEIF metadata not read: " + said),
                                row["history_error"])
                self.assertIn("metadata not read whole: " + row["history_error"],
                              [e["detail"] for e in row["evidence"]])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
