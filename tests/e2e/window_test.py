"""End-to-end tests of the main window: the real program under Wine on the X display that the test
run provides, driven from outside (window texts and places through a driver program, real mouse
clicks and keys through xdotool, screenshots whose pixels are checked)."""
import argparse
import subprocess
import sys
import unittest

from desktop import ProgramRun, Screenshot, driver, is_dark, is_red, rgb, run_tests, wait_until, \
    wait_until_input_handled, xdotool

ARGS = None
CAPTION_WIDTH, CAPTION_HEIGHT = 398, 250
NOT_FOUND = "未发现"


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
    return run_tests("window_test", rest, ARGS.driver, ARGS.shots)


if __name__ == "__main__":
    sys.exit(main())
