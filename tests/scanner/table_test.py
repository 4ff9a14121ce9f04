#!/usr/bin/env python3
"""The table as a terminal shows it: a pseudo-terminal of 80 and of 120 columns, where the table fits
the width and every path is whole, and a pipe, where the table is the full one whatever COLUMNS says.

Usage: table_test.py RETUSCAN_SCAN REPO
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_cases import display_width, on_terminal_of  # noqa: E402

SCANNER = os.path.abspath(sys.argv[1])
REPO = os.path.abspath(sys.argv[2])
REAL = os.path.join(REPO, "build", "real-pictures")
LONG_TOOL = "Adobe Photoshop Lightroom Classic 12.3 (Macintosh), with a plug-in of its own"
WIDE_TOOL = "图像处理软件" * 4  # 48 columns of wide characters
LONG_NAME = "a-folder-whose-name-is-long-enough-that-no-row-leaves-room-for-it-" * 2 + "x.png"


def on_terminal(width, *args, cwd, columns=None):
    """What the scanner writes to a pseudo-terminal `width` columns wide, its line ends as written."""
    env = {k: v for k, v in os.environ.items() if k != "COLUMNS"}
    if columns is not None:
        env["COLUMNS"] = str(columns)
    return on_terminal_of(width, [SCANNER, *args], cwd, env)


def piped(*args, cwd, columns=None):
    env = {k: v for k, v in os.environ.items() if k != "COLUMNS"}
    if columns is not None:
        env["COLUMNS"] = str(columns)
    return subprocess.run([SCANNER, *args], capture_output=True, cwd=cwd, env=env, timeout=120, check=False).stdout


class FittedTable(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.dir = self.folder.name
        self.files = {"no-trace.png": b"\x89PNG plain bytes",
                      "short.jpg": b'softwareAgent="Gimp 2.10 (Linux)" when="2020-08-14T19:49:13+02:00"',
                      "long.jpg": b'softwareAgent="%s" when="2021-01-02T03:04:05+01:00"' % LONG_TOOL.encode(),
                      "wide.jpg": b'softwareAgent="%s"' % WIDE_TOOL.encode("gbk")}
        os.mkdir(os.path.join(self.dir, "pics"))
        os.mkdir(os.path.join(self.dir, "pics", LONG_NAME[:-6]))
        for name, data in list(self.files.items()) + [(LONG_NAME.replace("-x.png", "/x.png"), b"no trace")]:
            with open(os.path.join(self.dir, "pics", name), "wb") as f:
                f.write(data)
        self.paths = sorted(os.path.join("pics", name) for name in self.files) + [os.path.join("pics", LONG_NAME.replace("-x.png", "/x.png"))]

    def check_fits(self, lines, width, paths):
        """Every line within the width but a path of its own that is wider, and each path whole, once."""
        for line in lines:
            if display_width(line) > width:
                self.assertIn(line[2:], paths, "a line wider than %d: %r" % (width, line))
        shown = [p for p in paths if any(line.endswith(p) for line in lines)]
        self.assertEqual(shown, paths, "\n".join(lines))

    def test_the_table_fits_80_and_120_columns(self):
        cases = [((), ["STATUS", "TRACE", "TOOL", "TIME", "PATH"]),
                 (("--history",), ["STATUS", "TRACE", "TOOL", "TIME", "PATH"]),
                 (("--evidence",), ["STATUS", "TRACE", "SAVED BY", "DEVICE", "EDITED", "WHY", "PATH"]),
                 (("--evidence", "--content", "--history"), ["STATUS", "TRACE", "SAVED BY", "DEVICE", "EDITED", "WHY", "CONTENT", "PATH"])]
        for width in (80, 120):
            for args, headings in cases:
                with self.subTest(width=width, args=args):
                    lines = on_terminal(width, *args, "pics", cwd=self.dir)
                    self.check_fits(lines, width, self.paths)
                    self.assertEqual([h for h in ["STATUS", "TRACE", "TOOL", "TIME", "SAVED BY", "DEVICE", "EDITED", "WHY",
                                                  "CONTENT", "PATH"] if h in lines[0] + " " + (lines[1] if lines[1].strip() == "PATH" else "")],
                                     headings)
                    full = piped(*args, "pics", cwd=self.dir).decode().split("\n")
                    self.assertGreater(max(display_width(line) for line in full), 120)

    def test_values_are_cut_at_a_break_and_a_short_one_stays_whole(self):
        for width in (80, 120):
            with self.subTest(width=width):
                lines = on_terminal(width, "pics", cwd=self.dir)
                header = lines[0]
                tool_at, time_at = header.index("TOOL"), header.index("TIME")
                row = {p: lines[i - 1] if lines[i].startswith("  ") else lines[i]
                       for i, line in enumerate(lines) for p in self.paths if line.endswith(p)}
                self.assertIn("  Gimp 2.10 (Linux)  ", row["pics/short.jpg"])
                long_tool = row["pics/long.jpg"][tool_at:time_at].rstrip()
                self.assertTrue(long_tool.endswith("…"), long_tool)
                kept = long_tool[:-1]
                self.assertTrue(LONG_TOOL.startswith(kept), kept)
                # The cut falls between words or parts, never inside one.
                self.assertIn(LONG_TOOL[len(kept)], " ,(", kept)
                wide = row["pics/wide.jpg"]
                self.assertIn("图像处理", wide)
                self.assertLessEqual(display_width(wide), width)
                # Status, trace and kind, and nothing but the path after them.
                self.assertEqual(row["pics/no-trace.png"].split()[:3], ["read", "no", "png"])
                self.assertLessEqual(len(row["pics/no-trace.png"].split()), 4)

    def test_the_kind_is_shown_where_it_fits(self):
        for width, args, shown in ((80, (), True), (120, ("--evidence",), True), (80, ("--evidence", "--content"), False)):
            with self.subTest(width=width, args=args):
                header = on_terminal(width, *args, "pics", cwd=self.dir)[0]
                self.assertEqual("KIND" in header.split(), shown, header)

    def test_columns_overrides_the_terminal_and_a_pipe_has_the_full_table(self):
        narrowed = on_terminal(120, "--evidence", "pics", cwd=self.dir, columns=80)
        self.check_fits(narrowed, 80, self.paths)
        self.assertEqual(narrowed, on_terminal(80, "--evidence", "pics", cwd=self.dir))
        for args in ((), ("--evidence", "--history")):
            with self.subTest(args=args):
                full = piped(*args, "pics", cwd=self.dir)
                self.assertEqual(piped(*args, "pics", cwd=self.dir, columns=80), full)
                header = full.decode().split("\n")[0]
                self.assertEqual([header.index(h) for h in ("TRACE", "TOOL", "TIME")], [12, 19, 55])

    def test_real_pictures_fit_with_their_evidence(self):
        self.assertTrue(os.path.isdir(REAL), "no %s: scripts/fetch-real-pictures.sh puts them there" % REAL)
        names = sorted(os.listdir(REAL))
        for width in (80, 120):
            with self.subTest(width=width):
                lines = on_terminal(width, "--evidence", "--history", "real-pictures", cwd=os.path.dirname(REAL))
                self.check_fits(lines, width, [os.path.join("real-pictures", n) for n in names])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
