"""What the end-to-end tests share: the driver program that reads the windows of the Wine desktop, the
keys and clicks of xdotool, waits on conditions, screenshots, one run of a program of ours, the box that
the preview tool draws for a picture, and the running of a script's cases. `run_tests` takes the
paths that these need, once for the whole script."""
import os
import subprocess
import sys
import time
import unittest


class Paths:
    driver = None   # the driver program (tests/e2e/driver.cpp), run under Wine
    shots = None    # the folder for screenshots and drawings
    preview = None  # the native preview tool, for the scripts that compare the box with its drawing


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"r": "\r", "n": "\n", "t": "\t"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def driver(*commands, program=None):
    """Runs the driver (or another of the same answers, `program`); gives its answers, one dict per
    line, the first field under 'kind'."""
    done = subprocess.run(["wine", program or Paths.driver, *commands], capture_output=True, text=True,
                          encoding="utf-8", timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"driver {' '.join(commands)} failed: {done.stdout}{done.stderr}")
    answers = []
    for line in done.stdout.splitlines():
        kind, *pairs = line.split("\t")
        answer = {"kind": kind}
        for pair in pairs:
            key, _, value = pair.partition("=")
            answer[key] = unescape(value)
        answers.append(answer)
    return answers


def xdotool(*words):
    subprocess.run(["xdotool", *words], check=True, timeout=30)


def wait_until(condition, what, seconds=10):
    """Polls the condition until it holds; fails, naming what it waited for, once the time is up."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {seconds} s in vain until {what}")
        time.sleep(0.1)


def wait_until_input_handled():
    """Waits until the program has handled every key and click sent to it so far, for the tests that
    check that something did not happen. A Ctrl held down, sent after them, shows in the Wine desktop's
    key state once it and everything before it is queued for the program; then a paint that the
    driver asks for is only taken once the program's queue holds nothing else."""
    xdotool("keydown", "ctrl")
    try:
        driver("ctrl-queued=10000", "idle=10000")
    finally:
        xdotool("keyup", "ctrl")


class Screenshot:
    def __init__(self, name):
        self.path = os.path.join(Paths.shots, name)
        subprocess.run(["import", "-window", "root", self.path], check=True, timeout=60)
        size = subprocess.run(["identify", "-format", "%w %h", self.path], capture_output=True, text=True,
                              check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["convert", self.path, "-depth", "8", "rgb:-"], capture_output=True,
                                  check=True).stdout

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def count(self, left, top, width, height, wanted):
        return sum(1 for y in range(top, top + height) for x in range(left, left + width) if wanted(self.at(x, y)))


def rgb(colorref):
    """A COLORREF as the driver spells it (hex, 0x00BBGGRR) as the red, green, blue of a screenshot."""
    return tuple(int(colorref[i:i + 2], 16) for i in (4, 2, 0))


def is_red(pixel):
    r, g, b = pixel
    return r > 200 and g < 110 and b < 110


def is_dark(pixel):
    return max(pixel) < 110


class ProgramRun:
    """One run of a program of ours, from its start to its end."""

    def __init__(self, program, *arguments):
        driver("gone=10000")  # a window of an earlier run would answer in this one's place
        self.process = subprocess.Popen(["wine", program, *arguments], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        try:
            self.window = driver("ready=20000")[0]
            self.screen = driver("screen")[0]
            self.check_frame()
        except BaseException:
            self.__exit__()
            raise

    def check_frame(self):
        """The tests click the title bar and its buttons and read pixels at places measured from the
        frame, so the window must have one on the screen, caption included: without the Wine desktop
        (a prefix made without its keys, or an explorer started before they were written) Wine leaves
        the frame to a window manager, there is none, and the clicks land on nothing."""
        w = self.window
        caption_band = int(w["clientTop"]) - int(w["top"])
        if w["captionStyle"] != "1" or caption_band < int(w["captionHeight"]):
            raise AssertionError(f"the window has no caption: {w}")
        # Between the title text and the caption buttons, the band shows the active caption's colour
        # (or its gradient); without a frame it shows whatever lies under the window.
        ends = rgb(w["activeCaption"]), rgb(w["gradientActiveCaption"])
        # Room for a display of 16 bits, which keeps 5 or 6 bits of a channel.
        low, high = [min(c) - 8 for c in zip(*ends)], [max(c) + 8 for c in zip(*ends)]
        left, top = int(w["left"]) + int(w["width"]) // 2, int(w["top"]) + caption_band // 2
        width = int(w["width"]) // 2 - 80

        def is_caption(pixel):
            return all(lo <= c <= hi for c, lo, hi in zip(pixel, low, high))

        def caption_shows():
            return Screenshot("caption.png").count(left, top, width, 1, is_caption) > width * 3 // 4

        try:
            wait_until(caption_shows, "the caption shows", seconds=5)
        except AssertionError:
            raise AssertionError(
                f"the window shows no frame with a caption on the screen (caption.png, x {left} to {left + width}, "
                f"y {top}): do the prefix's programs run outside the Wine desktop? {w}") from None

    def client_origin(self):
        return int(self.window["clientLeft"]), int(self.window["clientTop"])

    def controls(self):
        return driver("controls")

    def label_texts(self):
        labels = [c for c in self.controls() if c["class"] == "RetuscanLabel"]
        return [c["text"] for c in labels]

    def click_button(self):
        """A real mouse click on the middle of the identify button."""
        x, y = self.client_origin()
        xdotool("mousemove", str(x + 224 + 60), str(y + 88 + 24), "click", "1")

    def wait_labels(self, changed_from, seconds=10):
        wait_until(lambda: self.label_texts() != changed_from, "the labels change", seconds)
        return self.label_texts()

    def notice_is_gone(self):
        return driver("no-notice")[0]["gone"] == "1"

    def end(self):
        """Waits for the program to end by itself; gives its exit status."""
        return self.process.wait(timeout=20)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def convert(*words):
    subprocess.run(["convert", *words], check=True, timeout=60)


def rgb_of(path):
    """A PNG's pixels as (width, height, RGB bytes)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    pixels = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), pixels


def face_of(run):
    face = run.screen["buttonFace"]  # a COLORREF, 00BBGGRR
    return "".join(face[i:i + 2] for i in (4, 2, 0))


def expected_box(picture, face):
    """What the box shows of the picture on this display: the preview tool's drawing."""
    out = os.path.join(Paths.shots, os.path.basename(picture) + ".box.png")
    decoded = os.path.join(Paths.shots, os.path.basename(picture) + ".decoded.png")
    words = [Paths.preview, picture, decoded, out, "--background", face]
    subprocess.run(words, check=True, capture_output=True, timeout=60)
    return rgb_of(out)


def box_differences(shot, run, expected, tolerance=0):
    """Pixels of the visible part of the box that differ from the expected box, in some channel by
    more than `tolerance`. The box starts one pixel left of the client area, so its first column is
    hidden; the client area may also be lower than the box."""
    width, height, pixels = expected
    x0, y0 = run.client_origin()
    visible_height = min(height, int(run.window["clientHeight"]))
    differing = 0
    for y in range(visible_height):
        for x in range(1, width):
            i = (y * width + x) * 3
            shown = shot.at(x0 + x - 1, y0 + y)
            if any(abs(a - b) > tolerance for a, b in zip(shown, pixels[i:i + 3])):
                differing += 1
    return differing


def run_tests(name, unittest_arguments, driver, shots, preview=None):
    """Runs the calling script's test cases on the test run's X display, with the paths that the
    helpers above use; gives the exit status."""
    Paths.driver, Paths.shots, Paths.preview = driver, shots, preview
    if not os.environ.get("DISPLAY"):
        print(f"{name}: needs the X display that scripts/test.sh starts", file=sys.stderr)
        return 1
    # The first Wine program of a session starts the desktop and the services, which inherit its
    # output: start them here with nowhere to write, so the driver's answers are not held open.
    subprocess.run(["wine", driver, "screen"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    result = unittest.main(module="__main__", argv=[sys.argv[0], *unittest_arguments], exit=False,
                           verbosity=2).result
    return 0 if result.wasSuccessful() else 1
