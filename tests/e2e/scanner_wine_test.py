#!/usr/bin/env python3
"""retuscan-scan.exe under Wine against the native retuscan-scan over the same files: the same rows
in JSONL and TSV once each side's path is mapped to the same relative one, entries in the order of
their names' UTF-16 units; and a file held open for writing by another program is `busy`.

Run by ctest under run_windows_tests (scripts/wine-env.sh), which provides the prefix and display.
"""
import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scanner"))
from scan_cases import IDENTIFY_CASES, unescape  # noqa: E402

ARGS = None

# Chinese, outside GBK (Korean, an emoji beyond the 16-bit range), and a full-width letter, which
# UTF-16 sorts after the emoji's surrogates while UTF-8 sorts it before.
NAMES = ["图片.png", "사진.png", "😀.png", "ｚ.png", "gbk-美图.png", "a b.png", "-dash.png"]


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def unix_path(windows):
    assert windows.startswith("Z:\\"), windows
    return windows[2:].replace("\\", "/")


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

    def both(self, form):
        native = subprocess.run([ARGS.native, "--format", form, "-j", "4", *self.named], capture_output=True,
                                timeout=60)
        windows = wine(ARGS.program, "--format", form, "-j", "4", *map(windows_path, self.named))
        self.assertEqual(windows.returncode, native.returncode, windows.stderr)
        self.assertEqual(native.returncode, 1)  # the empty file
        return native.stdout.decode("utf-8"), windows.stdout.decode("utf-8")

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
        paths = [unix_path(unescape(row[0]).decode("utf-8")) for row in windows_rows[1:]]
        self.assertEqual(paths, self.windows_order(list(by_path)))
        self.assertEqual([row[1:] for row in windows_rows[1:]], [by_path[path] for path in paths])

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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--program", "--native", "--hold-for-writing", "--placeholder", "--real-pictures"):
        parser.add_argument(option, required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
