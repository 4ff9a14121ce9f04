"""End-to-end tests of the main window: the real program under Wine on the X display that the test
run provides, driven from outside (window texts and places through a driver program, real mouse
clicks and keys through xdotool, screenshots whose pixels are checked)."""
import argparse
import os
import subprocess
import sys
import time
import unittest

ARGS = None
CAPTION_WIDTH, CAPTION_HEIGHT = 398, 250
NOT_FOUND = "未发现"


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


def driver(*commands):
    """Runs the driver; gives its answers, one dict per line, the first field under 'kind'."""
    done = subprocess.run(["wine", ARGS.driver, *commands], capture_output=True, text=True, timeout=60)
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
        self.path = os.path.join(ARGS.shots, name)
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


class TheWindowAtStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = ProgramRun(ARGS.program)

    @classmethod
    def tearDownClass(cls):
        cls.run_.__exit__()

    def test_1_is_centred_on_the_screen_at_its_outer_size(self):
        w, s = self.run_.window, self.run_.screen
        self.assertEqual((int(w["width"]), int(w["height"])), (CAPTION_WIDTH, CAPTION_HEIGHT))
        self.assertEqual(int(w["left"]), (int(s["width"]) - CAPTION_WIDTH) // 2)
        self.assertEqual(int(w["top"]), (int(s["height"]) - CAPTION_HEIGHT) // 2)

    def test_2_has_its_controls_in_place_with_their_texts_in_stacking_order(self):
        expected = [
            ("RetuscanLabel", 176, 16, 216, 32, "不要迷恋我"),
            ("RetuscanLabel", 176, 48, 216, 24, "鉴定没有PS，并不代表一定没有PS"),
            ("RetuscanLabel", 176, 186, 192, 16, "修改的时间："),
            ("RetuscanLabel", 176, 146, 192, 16, "修改的工具："),
            ("RetuscanLabel", 176, 202, 216, 16, NOT_FOUND),
            ("RetuscanLabel", 176, 162, 208, 16, NOT_FOUND),
            ("RetuscanPictureBox", -1, 0, 170, 220, ""),
            ("Button", 224, 88, 120, 48, "鉴  定"),
        ]
        got = [(c["class"], int(c["left"]), int(c["top"]), int(c["width"]), int(c["height"]), c.get("text", ""))
               for c in self.run_.controls()]
        self.assertEqual(got, expected)
        self.assertTrue(all(c["visible"] == "1" for c in self.run_.controls()))

    def test_3_gives_the_focus_to_the_button(self):
        focus = driver("focus")[0]
        self.assertEqual((focus["class"], focus["text"]), ("Button", "鉴  定"))

    def test_4_looks_right(self):
        shot = Screenshot("window-at-start.png")
        x0, y0 = self.run_.client_origin()
        face = rgb(self.run_.screen["buttonFace"])
        # Red text in the slogan, the disclaimer and both value labels; black captions.
        for left, top, width, height in [(176, 16, 216, 32), (176, 48, 216, 24), (176, 162, 208, 16),
                                         (176, 202, 216, 16)]:
            self.assertGreater(shot.count(x0 + left, y0 + top, width, height, is_red), 15, (left, top))
        for left, top in [(176, 146), (176, 186)]:
            self.assertGreater(shot.count(x0 + left, y0 + top, 192, 16, is_dark), 15, (left, top))
            self.assertEqual(shot.count(x0 + left, y0 + top, 192, 16, is_red), 0, (left, top))
        # Button face between the controls; the desktop just outside the window.
        for x, y in [(172, 100), (200, 80), (380, 140), (176 + 100, 75)]:
            self.assertEqual(shot.at(x0 + x, y0 + y), face, (x, y))
        w = self.run_.window
        self.assertNotEqual(shot.at(int(w["left"]) - 2, int(w["top"]) + 50), face)
        self.assertNotEqual(shot.at(int(w["left"]) + 100, int(w["top"]) - 2), face)

    def test_5_a_real_click_shows_the_tool_and_the_time(self):
        before = self.run_.label_texts()
        self.run_.click_button()
        after = self.run_.wait_labels(before)
        self.assertEqual(after[4:], ["2018-09-10T12:20:35+08:00", "Adobe Photoshop CC (Windows)"])
        self.assertEqual(after[:4], before[:4])
        self.assertTrue(self.run_.notice_is_gone())
        driver("idle=10000")  # the new texts painted
        shot = Screenshot("window-identified.png")
        x0, y0 = self.run_.client_origin()
        self.assertGreater(shot.count(x0 + 176, y0 + 162, 208, 16, is_red), 60)

    def test_6_escape_ends_the_program_with_status_zero(self):
        xdotool("key", "Escape")
        self.assertEqual(self.run_.end(), 0)
        driver("gone=5000")


class TheKeyboard(unittest.TestCase):
    def test_space_presses_the_button_enter_and_tab_change_nothing(self):
        with ProgramRun(ARGS.program) as run:
            before = run.label_texts()
            xdotool("key", "Return")
            xdotool("key", "Tab")
            xdotool("key", "shift+Tab")
            wait_until_input_handled()
            self.assertEqual(run.label_texts(), before)
            self.assertEqual(driver("focus")[0]["class"], "Button")
            xdotool("key", "space")
            wait_until_input_handled()  # no polling here: a sign that the handled-input wait holds
            after = run.label_texts()
            self.assertEqual(after[4:], ["2018-09-10T12:20:35+08:00", "Adobe Photoshop CC (Windows)"])
            self.assertTrue(run.notice_is_gone())
            xdotool("key", "Escape")
            self.assertEqual(run.end(), 0)


class TheNotice(unittest.TestCase):
    def test_bytes_without_a_trace_give_the_notice_and_leave_the_labels(self):
        with ProgramRun(ARGS.notice_program) as run:
            before = run.label_texts()
            run.click_button()
            notice = driver("notice=10000")[0]
            self.assertEqual(notice["title"], "提示！")
            self.assertEqual(notice["text"], "该图片没有发现PS迹象\r\n但这并不代表100%没有进行PS")
            self.assertEqual(notice["mainEnabled"], "0")  # task-modal
            self.assertEqual(run.label_texts(), before)
            Screenshot("notice.png")

            driver("close-notice")
            wait_until(run.notice_is_gone, "the notice is gone")
            driver("idle=10000")  # the box has given the window back, and the handler has returned
            self.assertEqual(run.label_texts(), before)
            self.assertEqual(driver("find=5000")[0]["enabled"], "1")

            # The test program's own way to press, posted like a click.
            driver("press")
            driver("notice=10000")
            driver("close-notice")
            wait_until(run.notice_is_gone, "the notice is gone")
            driver("idle=10000")  # the press's handler has returned to the message loop
            self.assertEqual(run.label_texts(), before)
            xdotool("key", "Escape")
            self.assertEqual(run.end(), 0)


class TheWaysToClose(unittest.TestCase):
    def setUp(self):
        self.run_ = ProgramRun(ARGS.program)

    def tearDown(self):
        self.run_.__exit__()

    def title_bar_point(self, from_right):
        w = self.run_.window
        return int(w["left"]) + int(w["width"]) - from_right, int(w["top"]) + (int(w["clientTop"]) - int(w["top"])) // 2

    def test_double_click_on_the_title_does_not_maximize_and_the_close_button_ends_with_zero(self):
        x, y = self.title_bar_point(200)
        xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
        wait_until_input_handled()
        after = driver("find=5000")[0]
        self.assertEqual((after["left"], after["top"], after["width"], after["height"]),
                         (self.run_.window["left"], self.run_.window["top"], "398", "250"))
        # The close button is the rightmost of the caption buttons.
        x, y = self.title_bar_point(12)
        xdotool("mousemove", str(x), str(y), "click", "1")
        self.assertEqual(self.run_.end(), 0)

    def test_alt_f4_ends_with_zero(self):
        xdotool("key", "alt+F4")
        self.assertEqual(self.run_.end(), 0)


def fatal_box(program):
    """Runs a program that is to end with the fatal box, with no main window, hidden or shown, beside
    the box; gives the box's fields and the exit status after the box was closed."""
    driver("gone=10000")  # a window of an earlier run would answer in this one's place
    process = subprocess.Popen(["wine", program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        box = driver("box=20000")[0]
        driver("gone=0")  # fails while a main window exists
        driver("close-box")
        return box, process.wait(timeout=20)
    finally:
        if process.poll() is None:
            process.kill()


class FatalEnds(unittest.TestCase):
    def test_ends_with_minus_one_after_a_box_that_names_the_bytes_requested(self):
        box, status = fatal_box(ARGS.memory_program)
        self.assertIn("内存不足", box["text"])
        self.assertIn(" 18 ", box["text"])  # ten bytes behind the block's two header words
        self.assertEqual(status, 255)  # -1, as Unix sees an exit status

    def test_a_main_window_that_cannot_be_made_ends_with_minus_one_after_the_box_and_shows_none(self):
        box, status = fatal_box(ARGS.missing_window_program)
        self.assertIn("无法创建主窗口", box["text"])
        self.assertEqual(status, 255)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--notice-program", required=True)
    parser.add_argument("--memory-program", required=True)
    parser.add_argument("--missing-window-program", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shots", required=True)
    ARGS, rest = parser.parse_known_args()
    return run_tests("window_test", ARGS.driver, rest)


def run_tests(name, driver_program, unittest_arguments):
    """Runs the calling script's test cases on the test run's X display; gives the exit status."""
    if not os.environ.get("DISPLAY"):
        print(f"{name}: needs the X display that scripts/test.sh starts", file=sys.stderr)
        return 1
    # The first Wine program of a session starts the desktop and the services, which inherit its
    # output: start them here with nowhere to write, so the driver's answers are not held open.
    subprocess.run(["wine", driver_program, "screen"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    result = unittest.main(module="__main__", argv=[sys.argv[0], *unittest_arguments], exit=False,
                           verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
