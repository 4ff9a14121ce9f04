"""End-to-end tests of the picture box: the real window under Wine shows a picture file of every
kind, and the screenshot's pixels are what the box's drawing rules give. The expected box is drawn
natively by the preview tool, which the native tests compare with ImageMagick; the pictures are
made here by ImageMagick."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from desktop import ProgramRun, Screenshot, box_differences, convert, driver, expected_box, face_of, rgb, \
    rgb_of, run_tests, wait_until

ARGS = None
BOX_WIDTH, BOX_HEIGHT = 170, 220


def imagemagick_box(path, face, reading=()):
    """ImageMagick's own reading of the file over the box: composed onto the button face, then
    averaged to the box's size. Its 16-bit arithmetic rounds where the box's truncates, so it is
    compared within a tolerance."""
    out = path + ".imagemagick-box.png"
    convert(path, *reading, "-background", "#" + face, "-flatten", "-scale", f"{BOX_WIDTH}x{BOX_HEIGHT}!", out)
    return rgb_of(out)


# Within one of ImageMagick's -scale as the picture tests find it, and one more for composing.
IMAGEMAGICK_TOLERANCE = 2


class EveryKindShows(unittest.TestCase):
    """One picture of each kind, shown by the window as a user sees it."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(dir=ARGS.shots)
        scene = os.path.join(cls.folder, "scene.png")
        # Structure and colour at every scale, so that a wrong scaling or channel order shows.
        convert("-size", "97x61", "-seed", "7", "plasma:red-blue", "-fill", "white", "-draw",
                "rectangle 10,10 30,20", scene)
        # Kind: file name, ImageMagick's options, and the format it is told to write.
        cls.pictures = {
            "jpeg": ("photo.jpg", ["-quality", "90"], ""),
            "png": ("alpha.png", ["-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"], "PNG32:"),
            "bmp": ("bitmap.bmp", [], "BMP3:"),
            "gif": ("still.gif", ["-colors", "64"], ""),
            "pcx256": ("palette.pcx", ["-colors", "200", "-type", "palette"], ""),
            # ImageMagick writes three planes of 8 bits for these, and a fourth of alpha.
            "pcx colour": ("colour.pcx", ["-type", "truecolor"], "PCX:"),
            "pcx alpha": ("alpha.pcx", ["-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"], "PCX:"),
        }
        cls.scene = scene

    def make(self, name):
        file_name, options, format_prefix = self.pictures[name]
        path = os.path.join(self.folder, file_name)
        convert(self.scene, *options, format_prefix + path)
        return path

    def show(self, name, pcx_planes=None):
        """The box as the preview tool draws it; for the kinds given their planes, as ImageMagick
        reads the file too, so that a fault that the tool shares is seen."""
        path = self.make(name)
        if pcx_planes is not None:
            with open(path, "rb") as f:
                self.assertEqual(f.read(66)[65], pcx_planes, f"{path}: the planes that ImageMagick wrote")
        with ProgramRun(ARGS.show_picture, path) as run:
            expected = expected_box(path, face_of(run))
            driver("idle=10000")  # painted
            shot = Screenshot(f"shows-{name.replace(' ', '-')}.png")
            self.assertEqual(box_differences(shot, run, expected), 0, f"{name}: see {shot.path}")
            if pcx_planes is not None:
                read = imagemagick_box(path, face_of(run))
                self.assertEqual(box_differences(shot, run, read, IMAGEMAGICK_TOLERANCE), 0,
                                 f"{name} against ImageMagick: see {shot.path}")

    def test_jpeg(self):
        self.show("jpeg")

    def test_png_with_transparency_over_the_button_face(self):
        self.show("png")

    def test_bmp(self):
        self.show("bmp")

    def test_gif(self):
        self.show("gif")

    def test_pcx256(self):
        self.show("pcx256", pcx_planes=1)

    def test_colour_pcx(self):
        self.show("pcx colour", pcx_planes=3)

    def test_colour_pcx_with_alpha_over_the_button_face(self):
        self.show("pcx alpha", pcx_planes=4)


def screen_pixel(x, y):
    """One pixel of the screen, quicker than a whole screenshot, so that no frame goes unseen."""
    done = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=30)
    return tuple(done.stdout[:3])


def red_enough(pixel):
    r, g, b = pixel
    return r > 200 and g < 60 and b < 60


class TheOtherKindsShow(unittest.TestCase):
    """Kinds whose look the platform draws (icons) or whose reference is worked out here."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=ARGS.shots)

    def test_the_placeholder_at_start(self):
        with ProgramRun(ARGS.program) as run:
            expected = expected_box(ARGS.placeholder, face_of(run))
            driver("idle=10000")
            shot = Screenshot("shows-placeholder.png")
            self.assertEqual(box_differences(shot, run, expected), 0, f"see {shot.path}")

    def test_a_mono_pcx(self):
        path = os.path.join(self.folder, "mono.pcx")
        convert("-size", "75x50", "-seed", "3", "plasma:", "-monochrome", path)
        with open(path, "r+b") as f:  # ImageMagick writes version 5; a 1-bit PCX is shown as version 3
            f.seek(1)
            f.write(bytes([3]))
        with ProgramRun(ARGS.show_picture, path) as run:
            expected = expected_box(path, face_of(run))
            driver("idle=10000")
            shot = Screenshot("shows-pcx-mono.png")
            self.assertEqual(box_differences(shot, run, expected), 0, f"see {shot.path}")

    def test_a_small_gif_on_a_larger_screen(self):
        """43 bytes: a red and a blue pixel at the corner of a 100 x 100 screen, whose background
        index is red. The picture is the screen's size, as ImageMagick coalesces it."""
        path = os.path.join(self.folder, "small-on-screen.gif")
        convert("-size", "2x1", "xc:red", "-fill", "blue", "-draw", "point 1,0", "-page", "100x100+0+0", path)
        with ProgramRun(ARGS.show_picture, path) as run:
            read = imagemagick_box(path, face_of(run), ["-coalesce"])
            driver("idle=10000")
            shot = Screenshot("shows-small-gif-on-screen.png")
            self.assertEqual(box_differences(shot, run, read, IMAGEMAGICK_TOLERANCE), 0,
                             f"against ImageMagick: see {shot.path}")
            self.assertEqual(box_differences(shot, run, expected_box(path, face_of(run))), 0, f"see {shot.path}")

    def icon_shows_with_its_mask(self, path, name):
        """The icon's left half is transparent and its right half red: stretched over the box, the
        left shows the button face and the right red."""
        with ProgramRun(ARGS.show_picture, path) as run:
            driver("idle=10000")
            shot = Screenshot(f"shows-{name}.png")
            x0, y0 = run.client_origin()
            face = rgb(run.screen["buttonFace"])
            self.assertEqual(shot.count(x0, y0, 80, 200, lambda p: p == face), 80 * 200, shot.path)
            self.assertEqual(shot.count(x0 + 90, y0, 78, 200, red_enough), 78 * 200, shot.path)

    def test_an_icon(self):
        self.icon_shows_with_its_mask(ARGS.icon, "icon")

    def test_a_cursor(self):
        path = os.path.join(self.folder, "half.cur")
        with open(ARGS.icon, "rb") as f:
            data = bytearray(f.read())
        data[2] = 2  # the same directory, of type cursor
        with open(path, "wb") as f:
            f.write(data)
        self.icon_shows_with_its_mask(path, "cursor")

    def test_a_playing_gif_shows_each_frame_in_turn(self):
        path = os.path.join(self.folder, "playing.gif")
        convert("-delay", "40", "-size", "16x16", "xc:#FF0000", "xc:#0000FF", "xc:#00FF00", "-loop", "0", path)
        with ProgramRun(ARGS.show_picture, path) as run:
            x0, y0 = run.client_origin()
            seen = []

            def next_frame_shows():
                colour = screen_pixel(x0 + 85, y0 + 110)
                if not seen or seen[-1] != colour:
                    seen.append(colour)
                return len(seen) >= 7

            wait_until(next_frame_shows, "seven frames have shown", seconds=30)
            Screenshot("shows-playing-gif.png")
            frames = [(255, 0, 0), (0, 0, 255), (0, 255, 0)]
            self.assertTrue(all(c in frames for c in seen), seen)
            i = frames.index(seen[0])
            self.assertEqual(seen, [frames[(i + k) % 3] for k in range(7)], "frames in their order, repeating")


class AtSixteenBitsOfColour(unittest.TestCase):
    """On a display of 16 bits or fewer the box drops rows and columns instead of averaging: a
    checkerboard of single pixels stays black and white rather than turning grey. The test runs the
    program on an X display of its own at that depth, in a copy of the test prefix with a wineserver
    of its own."""

    def setUp(self):
        self.saved = {k: os.environ.get(k) for k in ("DISPLAY", "WINEPREFIX")}
        self.prefix = tempfile.mkdtemp(dir=ARGS.shots)
        shutil.rmtree(self.prefix)
        # Hard links, since the prefix is large and its files are only read; the registry, which
        # the session writes, is copied.
        shutil.copytree(os.environ["WINEPREFIX"], self.prefix, symlinks=True, copy_function=os.link)
        for name in os.listdir(self.prefix):
            if name.endswith(".reg"):
                path = os.path.join(self.prefix, name)
                os.unlink(path)
                shutil.copy2(os.path.join(os.environ["WINEPREFIX"], name), path)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x16", "-nolisten",
                                      "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as number:
            display = number.readline().strip()
        os.environ["DISPLAY"], os.environ["WINEPREFIX"] = f":{display}", self.prefix
        subprocess.run(["wineserver", "-p"], check=True)
        subprocess.run(["wine", ARGS.driver, "screen"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)

    def tearDown(self):
        subprocess.run(["wineserver", "-k"])
        subprocess.run(["wineserver", "-w"])
        self.xvfb.kill()
        self.xvfb.wait()
        for key, value in self.saved.items():
            os.environ[key] = value
        shutil.rmtree(self.prefix, ignore_errors=True)

    def test_a_checkerboard_stays_black_and_white(self):
        path = os.path.join(self.prefix, "checkerboard.bmp")
        convert("-size", "1000x1000", "pattern:gray50", "-type", "truecolor", "BMP3:" + path)
        with ProgramRun(ARGS.show_picture, path) as run:
            self.assertEqual(driver("screen")[0].get("depth"), "16")
            driver("idle=10000")
            shot = Screenshot("shows-checkerboard-16-bits.png")
            x0, y0 = run.client_origin()
            black = shot.count(x0, y0, 168, 200, lambda p: p == (0, 0, 0))
            white = shot.count(x0, y0, 168, 200, lambda p: p == (255, 255, 255))
            self.assertEqual(black + white, 168 * 200, shot.path)
            self.assertGreater(min(black, white), 168 * 200 // 10, shot.path)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--show-picture", required=True)
    parser.add_argument("--placeholder", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--preview", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shots", required=True)
    ARGS, rest = parser.parse_known_args()
    return run_tests("picture_test", rest, ARGS.driver, ARGS.shots, ARGS.preview)


if __name__ == "__main__":
    sys.exit(main())
