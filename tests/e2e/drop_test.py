"""End-to-end drops, as a user makes them: the test's own drag source speaks XDND from the X side, as a
Linux file manager does, and drops real files (or text) onto the running program under Wine. What the
picture box then shows is checked in screenshots against the preview tool's drawing, and the labels by
their window texts after a real click on the button."""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import verdict
from desktop import ProgramRun, Screenshot, box_differences, convert, driver, expected_box, face_of, rgb, run_tests, \
    wait_until, wait_until_input_handled

PICTURE_FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "picture", "fixtures")
sys.path.insert(0, os.path.join(PICTURE_FIXTURES, "jpeg"))
sys.path.insert(0, os.path.join(PICTURE_FIXTURES, "gif"))
from empty_scans import empty_scans  # noqa: E402 (the JPEG fixtures' writer)
from gif_writer import comment, gce, header, image, solid_lzw  # noqa: E402 (the GIF fixtures' writer)

ARGS = None
BOX_LEFT, BOX_TOP, BOX_WIDTH, BOX_HEIGHT = -1, 0, 170, 220
TOOL_VALUE_TOP, TIME_VALUE_TOP = 162, 202
NOTICE_TITLE = "提示！"


def drag(run, *files, text=None, at=None, action="copy", timeout_ms=None):
    """One drag from the X side; gives the drag source's report, one line per event. `at` is a point
    in the client area (the middle of the picture box unless given). With `timeout_ms`, the program
    must answer each step of the drag, its drop included, within that time, or the drag fails."""
    x0, y0 = run.client_origin()
    x, y = at or (BOX_LEFT + BOX_WIDTH // 2, BOX_TOP + BOX_HEIGHT // 2)
    words = [ARGS.xdnd_drag, "--at", f"{x0 + x},{y0 + y}", "--action", action]
    words += ["--timeout-ms", str(timeout_ms)] if timeout_ms else []
    words += ["--text", text] if text is not None else ["--file", *files]
    done = subprocess.run(words, capture_output=True, timeout=60)
    report = done.stdout.decode("utf-8", "replace").splitlines()
    if done.returncode != 0:
        raise AssertionError(f"the drag failed ({done.returncode}): {report} {done.stderr!r}")
    return report


def accepted(report):
    return "status accept=1 action=XdndActionCopy" in report


def dropped(report):
    """The drop was taken and handled to its end: Wine says the drag finished only once the program's
    Drop has returned, and Drop answers E_FAIL whatever it delivered."""
    return accepted(report) and "finished accept=0 action=None" in report


def box_shows(run, picture, shot_name):
    """Waits until the visible box is exactly the preview tool's drawing of the picture."""
    expected = expected_box(picture, face_of(run))
    wait_until(lambda: box_differences(Screenshot(shot_name), run, expected) == 0,
               f"the box shows {os.path.basename(picture)} (see {shot_name})")


def box_shows_only(run, wanted, shot_name, left=0, width=BOX_WIDTH - 1, seconds=10):
    """Waits until every visible pixel of the box's columns from `left` on (counted from the first
    visible one) is as wanted."""
    x0, y0 = run.client_origin()
    height = min(BOX_HEIGHT, int(run.window["clientHeight"]))

    def shows():
        return Screenshot(shot_name).count(x0 + left, y0, width, height, wanted) == width * height

    wait_until(shows, f"the box's columns {left} to {left + width - 1} show as wanted (see {shot_name})", seconds)


def value_labels(run):
    """The texts of the tool's and the time's value labels."""
    labels = {int(c["top"]): c["text"] for c in run.controls() if c["class"] == "RetuscanLabel"}
    return labels[TOOL_VALUE_TOP], labels[TIME_VALUE_TOP]


def box_is_empty(run, shot_name):
    """Waits until the visible box shows only its background, the button face."""
    face = rgb(run.screen["buttonFace"])
    box_shows_only(run, lambda p: p == face, shot_name)


class Pictures:
    """Pictures made for the drops, each unlike the others, so that each drop shows whether it came."""

    def __init__(self, folder):
        self.folder = folder
        self.made = 0

    def make(self, name, xmp=None):
        self.made += 1
        path = os.path.join(self.folder, name)
        convert("-size", "61x83", "-seed", str(self.made), "plasma:", "-fill", "white", "-draw",
                f"rectangle {self.made * 3 % 40},5 {self.made * 3 % 40 + 12},20", "-quality", "90", path)
        if xmp:
            with_xmp(path, xmp)
        return path


def with_xmp(path, xmp):
    """Puts an XMP packet into a JPEG right after its start marker, as editors write it."""
    with open(path, "rb") as f:
        data = f.read()
    payload = b"http://ns.adobe.com/xap/1.0/\0" + xmp.encode()
    segment = b"\xFF\xE1" + (len(payload) + 2).to_bytes(2, "big") + payload
    with open(path, "wb") as f:
        f.write(data[:2] + segment + data[2:])


def history(agent, when):
    return ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description xmpMM:History="">'
            '<xmpMM:History><rdf:Seq><rdf:li stEvt:action="saved" stEvt:instanceID="xmp.iid:1" '
            f'stEvt:softwareAgent="{agent}" stEvt:when="{when}" stEvt:changed="/"/>'
            '</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>')


class OneRunForAllCases(unittest.TestCase):
    """One run of the program for all the cases of a class, as one user session, and a folder for the
    pictures that they make."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(dir=ARGS.shots)
        cls.pictures = Pictures(cls.folder)
        cls.run_ = ProgramRun(ARGS.program)

    @classmethod
    def tearDownClass(cls):
        cls.run_.__exit__()
        shutil.rmtree(cls.folder, ignore_errors=True)


class DropsOnTheRunningProgram(OneRunForAllCases):
    """Each case drops a new file of its own first, so that it does not hang on what the one before left."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.face = face_of(cls.run_)

    def box_shows(self, picture, shot_name):
        box_shows(self.run_, picture, shot_name)

    def box_is_empty(self, shot_name):
        box_is_empty(self.run_, shot_name)

    def drop_picture(self, name, xmp=None):
        path = self.pictures.make(name, xmp)
        self.assertTrue(dropped(drag(self.run_, path)), name)
        return path

    def test_a_jpeg_is_shown_and_the_button_then_identifies_it(self):
        before = self.run_.label_texts()
        path = self.drop_picture("edited.jpg", history("GIMP 2.10 (Linux)", "2024-05-06T07:08:09+02:00"))
        self.box_shows(path, "drop-jpeg.png")
        self.assertEqual(self.run_.label_texts(), before)  # a drop leaves the labels alone
        self.run_.click_button()
        self.run_.wait_labels(before)
        self.assertEqual(value_labels(self.run_), ("GIMP 2.10 (Linux)", "2024-05-06T07:08:09+02:00"))

    def test_two_files_at_once_empty_the_picture(self):
        self.box_shows(self.drop_picture("before-two.jpg"), "drop-before-two.png")
        first, second = self.pictures.make("one-of-two.jpg"), self.pictures.make("two-of-two.jpg")
        self.assertTrue(dropped(drag(self.run_, first, second)))
        self.box_is_empty("drop-two-files.png")

    def test_a_folder_empties_the_picture(self):
        self.box_shows(self.drop_picture("before-folder.jpg"), "drop-before-folder.png")
        folder = os.path.join(self.folder, "a-folder")
        os.makedirs(folder, exist_ok=True)
        self.assertTrue(dropped(drag(self.run_, folder)))
        self.box_is_empty("drop-folder.png")

    def test_a_text_drag_is_refused_and_changes_nothing(self):
        path = self.drop_picture("before-text.jpg")
        self.box_shows(path, "drop-before-text.png")
        report = drag(self.run_, text="C:\\pictures\\elsewhere.jpg")
        self.assertIn("status accept=0 action=None", report)
        self.assertIn("left", report)
        wait_until_input_handled()
        self.box_shows(path, "drop-after-text.png")

    def test_the_labels_and_the_button_are_no_drop_area(self):
        path = self.drop_picture("before-elsewhere.jpg")
        self.box_shows(path, "drop-before-elsewhere.png")
        before = self.run_.label_texts()
        other = self.pictures.make("not-for-here.jpg")
        button, tool_label, slogan = (224 + 60, 88 + 24), (176 + 50, 162 + 8), (176 + 100, 16 + 16)
        for point in button, tool_label, slogan:
            report = drag(self.run_, other, at=point)
            self.assertIn("status accept=0 action=None", report, point)
        wait_until_input_handled()
        self.box_shows(path, "drop-after-elsewhere.png")
        self.assertEqual(self.run_.label_texts(), before)

    def test_the_same_file_changed_between_two_drops_brings_the_new_bytes(self):
        path = self.drop_picture("changing.jpg")
        self.box_shows(path, "drop-changing-1.png")
        changed = self.pictures.make("changed.jpg")
        shutil.copyfile(changed, path)
        self.assertTrue(dropped(drag(self.run_, path)))
        self.box_shows(path, "drop-changing-2.png")

    def test_names_with_chinese_characters_and_with_characters_outside_gbk_load(self):
        for name, shot in ("风景照片.jpg", "drop-chinese.png"), ("한글 사진 😀.jpg", "drop-outside-gbk.png"):
            path = self.drop_picture(name)
            self.box_shows(path, shot)

    def test_a_file_without_the_marker_gives_the_notice_and_leaves_the_labels(self):
        self.drop_picture("marked.jpg", history("Adobe Lightroom 6.0 (Windows)", "2016-01-02T03:04:05"))
        before = self.run_.label_texts()
        self.run_.click_button()
        before = self.run_.wait_labels(before)
        path = self.drop_picture("plain.jpg")
        self.box_shows(path, "drop-plain.png")
        self.run_.click_button()
        notice = driver("notice=10000")[0]
        self.assertEqual(notice["title"], NOTICE_TITLE)
        self.assertEqual(self.run_.label_texts(), before)
        driver("close-notice")
        wait_until(self.run_.notice_is_gone, "the notice is gone")
        driver("idle=10000")
        self.assertEqual(self.run_.label_texts(), before)

    def test_a_drag_while_the_notice_is_open_reaches_no_drop_area(self):
        """The notice disables the window, and the platform then finds no drop area under a disabled
        window: the drag is refused, and the notice, the picture and the labels stay as they were."""
        path = self.drop_picture("no-trace.jpg")
        self.box_shows(path, "drop-before-notice.png")
        self.run_.click_button()
        driver("notice=10000")
        try:
            before = self.run_.label_texts()
            report = drag(self.run_, self.pictures.make("while-the-notice-is-open.jpg"), at=(20, 110))
            self.assertIn("status accept=0 action=None", report)
            wait_until_input_handled()
            self.assertFalse(self.run_.notice_is_gone())
            self.assertEqual(self.run_.label_texts(), before)
        finally:
            driver("close-notice")
            wait_until(self.run_.notice_is_gone, "the notice is gone")
            driver("idle=10000")
        self.box_shows(path, "drop-after-notice.png")


class RealPicturesGetTheirVerdicts(unittest.TestCase):
    """The whole job on pictures that editing programs wrote, as Debian ships them: each is dropped,
    the button pressed, and what the window shows is compared with a reading of the identification
    rules of the test's own (verdict.py). Before each picture with a trace, a picture made here with a
    trace of its own is identified, so that every verdict shows a change of the labels."""

    def test_each_picture(self):
        folder = tempfile.mkdtemp(dir=ARGS.shots)
        pictures = Pictures(folder)
        with open(ARGS.real_list, encoding="utf-8") as f:
            names = [line.split("\t")[0] for line in f.read().splitlines()[1:] if line.strip()]
        self.assertGreaterEqual(len(names), 12)
        with ProgramRun(ARGS.program) as run:
            for number, name in enumerate(names):
                with self.subTest(picture=name):
                    path = os.path.join(ARGS.real_pictures, name)
                    with open(path, "rb") as f:
                        expected = verdict.verdict(f.read())
                    marker = (f"Marker {number}", f"2000-01-01T00:00:{number:02d}")
                    self.assertTrue(dropped(drag(run, pictures.make(f"marker-{number}.jpg", history(*marker)))))
                    run.click_button()
                    wait_until(lambda: value_labels(run) == marker, f"the marker picture's verdict before {name}")

                    self.assertTrue(dropped(drag(run, path)), name)
                    run.click_button()
                    if expected is None:
                        driver("notice=20000")
                        self.assertEqual(value_labels(run), marker)
                        driver("close-notice")
                        wait_until(run.notice_is_gone, "the notice is gone")
                        driver("idle=10000")
                        self.assertEqual(value_labels(run), marker, name)
                    else:
                        shown = tuple(verdict.label_text(value) for value in expected)
                        wait_until(lambda: value_labels(run) != marker, f"the verdict of {name}", seconds=20)
                        self.assertEqual(value_labels(run), shown, name)
                        self.assertTrue(run.notice_is_gone())
        shutil.rmtree(folder, ignore_errors=True)


ICON_FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "picture", "fixtures", "icon")
# Debian's python3-pil installs into its own interpreter, which need not be the one running this.
PILLOW_PYTHON = "/usr/bin/python3"
# What one picture may cost in all (picture/PictureCost.h).
PICTURE_COST_MIB = 1600
ORANGE, BLUE, RED = (255, 165, 0), (0, 0, 255), (255, 0, 0)


def png_icon(path, width, height, colour_type, row):
    """An icon whose one entry is a PNG of `height` rows all like `row` (its samples, without the filter
    byte), compressed as it is written, so that the rows are never all held."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    deflate = zlib.compressobj(9)
    data = b"".join(deflate.compress(b"\0" + row) for _ in range(height)) + deflate.flush()
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
           chunk(b"IDAT", data) + chunk(b"IEND", b""))
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + png)


def pillow_icon_of_bitmaps(path):
    """Pillow's icon of a 48 x 48 picture, its left half transparent and its right half red, at 16 x 16
    and 48 x 48, of 32-bit bitmaps without an AND mask."""
    script = ("from PIL import Image\n"
              "picture = Image.new('RGBA', (48, 48), (0, 0, 0, 0))\n"
              "picture.paste((255, 0, 0, 255), (24, 0, 48, 48))\n"
              f"picture.save({path!r}, bitmap_format='bmp', sizes=[(16, 16), (48, 48)])\n")
    subprocess.run([PILLOW_PYTHON, "-c", script], check=True, timeout=60)


def peak_resident_bytes(run):
    """The most memory that the program's process has held resident so far (Linux's VmHWM). Under
    Wine the process started for the .exe is the one that runs it, under the .exe's name."""
    with open(f"/proc/{run.process.pid}/comm") as f:
        name = f.read().strip()
    if name != os.path.basename(ARGS.program)[:15]:
        raise AssertionError(f"process {run.process.pid} is {name!r}, not the program")
    with open(f"/proc/{run.process.pid}/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))


def peak_mib(run):
    return peak_resident_bytes(run) // 2 ** 20


class IconsAsEncodersWriteThem(OneRunForAllCases):
    """Icons dropped on the running program: the box shows the button face through their transparent
    pixels and their colours where they are opaque, stretched over the box."""

    def drop_after_a_picture(self, path, name):
        before = self.pictures.make(f"before-{name}.jpg")
        self.assertTrue(dropped(drag(self.run_, before)))
        box_shows(self.run_, before, f"drop-before-{name}.png")
        self.assertTrue(dropped(drag(self.run_, path)), name)

    def test_a_png_entry_transparent_all_over_shows_the_button_face(self):
        """The platform's own reading of the PNG drew it solid black."""
        self.drop_after_a_picture(os.path.join(ICON_FIXTURES, "png_clear.ico"), "clear-icon")
        box_is_empty(self.run_, "drop-clear-icon.png")

    def test_pillows_icon_of_bitmaps_without_a_mask_shows(self):
        path = os.path.join(self.folder, "pillow-bitmaps.ico")
        pillow_icon_of_bitmaps(path)
        self.drop_after_a_picture(path, "pillow-icon")
        face = rgb(self.run_.screen["buttonFace"])
        box_shows_only(self.run_, lambda p: p == face, "drop-pillow-icon.png", width=80)
        box_shows_only(self.run_, lambda p: p == RED, "drop-pillow-icon.png", left=90, width=78)


class TheLargestPngEntryShowsWithinItsCost(unittest.TestCase):
    """An icon whose PNG entry is as large as the pixel gate admits, 11585 x 11585 of red, green and blue
    samples, dropped on a program of its own so that its peak is its own: the PNG decoder's pixels are
    what the box shows, and the drop adds no more to the program's peak than one picture may cost and
    the file held twice (by the box and by the drop's read)."""

    def test_an_icon_of_11585_squared(self):
        folder = tempfile.mkdtemp(dir=ARGS.shots)
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "largest-png-entry.ico")
        side = 11585
        png_icon(path, side, side, 2, bytes(ORANGE) * (side // 2) + bytes(BLUE) * (side - side // 2))
        with ProgramRun(ARGS.program) as run:
            before = peak_mib(run)
            self.assertTrue(dropped(drag(run, path)))
            box_shows_only(run, lambda p: p == ORANGE, "drop-largest-png-entry.png", width=80)
            box_shows_only(run, lambda p: p == BLUE, "drop-largest-png-entry.png", left=90, width=78)
            peak = peak_mib(run)
            print(f"largest PNG entry: peak {peak} MiB, {before} MiB before the drop", file=sys.stderr)
            self.assertLessEqual(peak - before, PICTURE_COST_MIB + 2 * os.path.getsize(path) // 2 ** 20 + 1)



class HostileDrops(OneRunForAllCases):
    """Files made to harm the program or to cost a decoder far more than any real picture does, dropped
    on the running program: the drop, which decodes on the window's thread, returns within a bounded
    time with nothing shown, and the window answers afterwards."""

    def test_an_icon_whose_png_claims_65535_squared_shows_nothing_and_the_window_answers(self):
        """91 bytes: the PNG entry's header says 65535 x 65535 over one pixel's data. Handed to the
        platform's icon call as it stands, it ended the program."""
        before = self.pictures.make("before-hostile-icon.jpg")
        self.assertTrue(dropped(drag(self.run_, before)))
        box_shows(self.run_, before, "drop-before-hostile-icon.png")

        icon = os.path.join(ICON_FIXTURES, "png_65535.ico")
        self.assertEqual(os.path.getsize(icon), 91)
        self.drop_shows_nothing_and_the_window_answers(icon, "hostile-icon")

    def test_png_entry_icons_of_256_and_512_still_show(self):
        # ImageMagick's 256 x 256 entry is an orange PNG of one bit a pixel with a palette, shown as the
        # PNG decoder reads it (Wine 8's own reading of it swapped red and blue).
        self.assertTrue(dropped(drag(self.run_, os.path.join(ICON_FIXTURES, "png_entry.ico"))))
        box_shows_only(self.run_, lambda p: p == ORANGE, "drop-icon-256.png")
        # Its left half is transparent: the button face shows through.
        face = rgb(self.run_.screen["buttonFace"])
        self.assertTrue(dropped(drag(self.run_, os.path.join(ICON_FIXTURES, "png_512.ico"))))
        box_shows_only(self.run_, lambda p: p == face, "drop-icon-512.png", width=80)
        box_shows_only(self.run_, lambda p: p == (0, 0, 255), "drop-icon-512.png", left=90, width=78)

    def test_a_jpeg_of_two_thousand_empty_scans_leaves_the_drop_within_two_seconds(self):
        # 6000 x 6000 grey: a scan goes over 562,500 blocks, and the 2,000 of them held the drop for
        # about 17 s.
        path = os.path.join(self.folder, "empty-scans.jpg")
        with open(path, "wb") as f:
            f.write(empty_scans(6000, 6000, 1, 1999))
        self.drop_shows_nothing_and_the_window_answers(path, "empty-scans")

    def drop_shows_nothing_and_the_window_answers(self, path, name):
        """The drop returns within 2 s (each step of the drag is bounded), the box shows only its
        background, and a marked picture dropped next is identified by a click on the button."""
        self.assertTrue(dropped(drag(self.run_, path, timeout_ms=2000)))
        box_is_empty(self.run_, f"drop-{name}.png")
        marker = (f"Marker after {name}", "2001-02-03T04:05:06")
        self.assertTrue(dropped(drag(self.run_, self.pictures.make(f"after-{name}.jpg", history(*marker)))))
        self.run_.click_button()
        wait_until(lambda: value_labels(self.run_) == marker, f"the marked picture's verdict after {name}")


def cjpeg(path, width, height, *options):
    """A JPEG that Debian's cjpeg writes of a picture that shows its whole area in the box: red rising
    to the right, green downwards, blue in squares of a tenth of the width; its PPM piped in row by row."""
    with open(path, "wb") as out:
        encoder = subprocess.Popen(["cjpeg", *options], stdin=subprocess.PIPE, stdout=out)
        encoder.stdin.write(b"P6\n%d %d\n255\n" % (width, height))
        square = max(1, width // 10)
        rows = {}
        for y in range(height):
            key = (y * 256 // height, y // square % 2)
            if key not in rows:
                green, odd = key
                rows[key] = bytes(c for x in range(width)
                                  for c in (x * 256 // width, green, 255 * ((x // square + odd) % 2)))
            encoder.stdin.write(rows[key])
        encoder.stdin.close()
        if encoder.wait(timeout=120) != 0:
            raise AssertionError(f"cjpeg {' '.join(options)} failed")


# What the held bytes, their copies and the program beside one picture may add: the file is held by
# the box and by the drop's read while it decodes.
PROGRAM_MIB = 120


class LargestPicturesShowWithinTheirCost(unittest.TestCase):
    """Pictures as large as real encoders write them within the size gates, each dropped on a program
    of its own so that its peak is its own: the box shows them, and the program's peak memory stays
    within what one picture may cost."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=ARGS.shots)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.run_ = ProgramRun(ARGS.program)
        self.addCleanup(self.run_.__exit__)

    def drop_shows_within_the_cost(self, path, name):
        started = time.monotonic()
        self.assertTrue(dropped(drag(self.run_, path)))  # which returns once the picture is decoded
        decoded = time.monotonic() - started
        box_shows(self.run_, path, f"drop-{name}.png")
        peak = peak_mib(self.run_)
        bound = PICTURE_COST_MIB + 2 * os.path.getsize(path) // 2 ** 20 + PROGRAM_MIB
        print(f"{name}: the drop took {decoded:.1f} s, peak {peak} MiB", file=sys.stderr)
        self.assertLess(peak, bound)

    def test_a_progressive_444_jpeg_of_100_megapixels(self):
        # 300 MB of pixels beside 600 MB of coefficients, which libjpeg keeps until its last scan.
        path = os.path.join(self.folder, "progressive-444.jpg")
        cjpeg(path, 10000, 10000, "-progressive", "-sample", "1x1", "-quality", "90")
        self.drop_shows_within_the_cost(path, "progressive-444")

    def test_a_small_progressive_grey_jpeg_that_declares_179_megapixels(self):
        # 1.7 KB: 512 MiB of pixels and 341 MiB of coefficients, as a real picture of its size needs.
        path = os.path.join(self.folder, "progressive-grey-179mp.jpg")
        with open(path, "wb") as f:
            f.write(empty_scans(16384, 10920, 1, 5))
        self.drop_shows_within_the_cost(path, "progressive-grey-179mp")


LARGE_GIF_COLOURS = [RED, BLUE, (0, 0, 0), (255, 255, 255)]  # indices 0 and 1 are red and blue


def solid_image(width, height, index, left=0, top=0):
    """A GIF image of one colour, its data as an encoder that clears its full table writes it."""
    return image(width, height, [], left=left, top=top, min_code_size=2, data=solid_lzw(width * height, index))


class LargeGifs(unittest.TestCase):
    """GIFs of large screens, made here, each dropped on a run of the program of its own, so that its
    peak memory is the drop's. The box is 170 x 220, stretched over the screen: its left half shows
    the screen's left half."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=ARGS.shots)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def drop_gif(self, run, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        self.assertTrue(dropped(drag(run, path)), name)

    def test_two_frames_of_12000_squared_play(self):
        """Red, then blue, each filling the screen: the canvas (432 MB), the indices (144 MB) and a
        saved area as large as the canvas are within what one picture may cost, so it plays."""
        with ProgramRun(ARGS.program) as run:
            self.drop_gif(run, "playing-12000.gif", header(12000, 12000, LARGE_GIF_COLOURS) + gce(delay=100) +
                          solid_image(12000, 12000, 0) + gce(delay=100) + solid_image(12000, 12000, 1) + b";")
            for name, colour in ("red", RED), ("blue", BLUE), ("red-again", RED):
                box_shows_only(run, lambda p, c=colour: p == c, f"drop-playing-12000-{name}.png", seconds=30)

    def test_a_23000_squared_screen_backed_by_a_comment_shows_nothing_and_costs_nothing_large(self):
        """A 1 x 1 image on a 23000 x 23000 screen and a comment of 50 KB, which image data of that
        length could back: no picture of 529 MB is made, and the process stays far below that.
        Before the image, nothing but the trailer follows it and it would be still; after it, it would
        play, and with a canvas past the pixel gate be still too."""
        screen = header(23000, 23000, LARGE_GIF_COLOURS, background=1)
        placements = {"before": screen + comment(bytes(50000)) + solid_image(1, 1, 0) + b";",
                      "after": screen + solid_image(1, 1, 0) + comment(bytes(50000)) + b";"}
        for placement, data in placements.items():
            with self.subTest(comment=placement), ProgramRun(ARGS.program) as run:
                self.drop_gif(run, f"comment-{placement}-23000.gif", data)
                box_is_empty(run, f"drop-comment-{placement}-23000.png")
                self.assertLess(peak_mib(run), 23000 * 23000 // 4 // 2 ** 20)

    def test_a_gif_whose_canvas_cannot_be_held_shows_its_still_picture(self):
        """16000 x 16000, two images: its canvas (768 MB, three bytes a pixel) is past the pixel gate,
        the still picture (256 MB, a byte a pixel) is not. The first image covers the screen's left
        half in red; the still shows the right half in the header's background index, blue, where a
        canvas would have the box's background."""
        with ProgramRun(ARGS.program) as run:
            self.drop_gif(run, "still-16000.gif", header(16000, 16000, LARGE_GIF_COLOURS, background=1) +
                          gce(delay=10) + solid_image(8000, 16000, 0) + gce(delay=10) + solid_image(1, 1, 1) + b";")
            box_shows_only(run, lambda p: p == RED, "drop-still-16000.png", width=80, seconds=30)
            box_shows_only(run, lambda p: p == BLUE, "drop-still-16000.png", left=90, width=78)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--preview", required=True)
    parser.add_argument("--xdnd-drag", required=True)
    parser.add_argument("--real-pictures", required=True, help="the folder that fetch-real-pictures.sh fills")
    parser.add_argument("--real-list", required=True, help="tests/e2e/real_pictures.tsv")
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shots", required=True)
    ARGS, rest = parser.parse_known_args()
    return run_tests("drop_test", rest, ARGS.driver, ARGS.shots, ARGS.preview)


if __name__ == "__main__":
    sys.exit(main())
