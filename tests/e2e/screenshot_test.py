"""The README's picture of the window: the real program under Wine after a real picture is dropped on
it from the X side and its button pressed. The test checks that the window shows what the picture
gives, then writes the window's own part of the screen; scripts/make-screenshot.sh keeps it."""
import argparse
import os
import sys
import unittest

import drop_test
from desktop import ProgramRun, Screenshot, convert, is_red, run_tests, wait_until

ARGS = None
PICTURE = "ps-puzzle-piece1.png"  # Photoshop 21.0's history, with a time
VERDICT = ("Adobe Photoshop 21.0 (Windows)", "2020-08-14T19:49:13+02:00")


class WindowPicture(unittest.TestCase):
    def test_the_window_after_a_drop_and_a_press(self):
        picture = os.path.join(ARGS.real_pictures, PICTURE)
        if not os.path.exists(picture):
            self.skipTest(f"{picture} missing: scripts/fetch-real-pictures.sh fetches it")
        drop_test.ARGS = ARGS  # the drag source's path, which the drop tests' drag takes from their own
        with ProgramRun(ARGS.program) as run:
            self.assertTrue(drop_test.dropped(drop_test.drag(run, picture)))
            run.click_button()
            wait_until(lambda: drop_test.value_labels(run) == VERDICT, "the labels show the picture's verdict")
            # The box shows the picture once its drawing differs from the button face it starts as.
            drop_test.box_shows(run, picture, "screenshot-desktop.png")
            shot = Screenshot("screenshot-desktop.png")
            left, top = int(run.window["left"]), int(run.window["top"])
            width, height = int(run.window["width"]), int(run.window["height"])
            self.assertLessEqual(left + width, shot.width)
            self.assertLessEqual(top + height, shot.height)
            # The values are drawn, in the labels' red, in the rows of the two value labels.
            x0, y0 = run.client_origin()
            for label_top in (drop_test.TOOL_VALUE_TOP, drop_test.TIME_VALUE_TOP):
                self.assertGreater(shot.count(x0 + 176, y0 + label_top, 200, 16, is_red), 20)
            convert(shot.path, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-strip", ARGS.out)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--preview", required=True)
    parser.add_argument("--xdnd-drag", required=True)
    parser.add_argument("--real-pictures", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--out", required=True, help="where the window's picture is written")
    ARGS, rest = parser.parse_known_args()
    return run_tests("screenshot_test", rest, ARGS.driver, ARGS.shots, ARGS.preview)


if __name__ == "__main__":
    sys.exit(main())
