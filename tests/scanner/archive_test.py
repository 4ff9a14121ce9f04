#!/usr/bin/env python3
"""retuscan-scan over archives too large for one run: lists of paths (--files-from, -0), the walk
alone (--list-only), parts of one walk (--shard K/N, every row's index), and runs that go on from an
earlier one (--skip-done, size and mtime).

Usage: archive_test.py RETUSCAN_SCAN
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCANNER = sys.argv[1]
from scan_cases import unescape  # noqa: E402  the scanner's escapes read back


def run(*args, stdin=None):
    return subprocess.run([SCANNER, *args], capture_output=True, timeout=60, input=stdin)


def rows(*args, stdin=None):
    done = run("--format", "jsonl", *args, stdin=stdin)
    return done.returncode, [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


def path_bytes(row):
    return unescape(row["path"]) if row["path_escaped"] else row["path"].encode("utf-8")


def fnv1a64(data):
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % 2**64
    return value


class Archive(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.root = os.path.join(self.folder.name, "pictures")
        # Names with spaces, a line end, bytes that are not UTF-8, and a folder whose walk order is
        # not the byte order of its paths ("b/c" before "b.txt").
        self.names = [b"a b.jpg", b"new\nline.png", b"b/c.jpg", b"b.txt", b"\xff\xfe.bin", b"z/deep/x.gif"]
        for i, name in enumerate(self.names):
            path = os.path.join(self.root.encode(), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b'softwareAgent="Tool %d" when="T%d"' % (i, i) if i % 2 == 0 else b"no trace %d" % i)
        # Links met in the walk, to a folder and to a file: rows of their own, never followed.
        os.symlink(os.path.join(self.root, "z"), os.path.join(self.root, "to-folder"))
        os.symlink(os.path.join(self.root, "b.txt"), os.path.join(self.root, "to-file"))
        self.whole = rows(self.root)[1]
        self.assertEqual(len(self.whole), len(self.names) + 2)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_lists_give_the_rows_that_the_same_paths_as_arguments_give(self):
        listed = run("--list-only", self.root).stdout.split(b"\n")[:-1]
        listed0 = run("--list-only", "-0", self.root).stdout.split(b"\0")[:-1]
        self.assertEqual(len(listed0), len(self.whole))
        self.assertEqual(len(listed), len(self.whole) + 1)  # the name with a line end splits in two
        with open(self.path("list0"), "wb") as f:
            f.write(b"\0".join(listed0) + b"\0")
        with open(self.path("list-folders"), "wb") as f:
            f.write(self.root.encode() + b"\n\n")  # a folder in a list is walked; an empty line is none
        cases = [
            ("NUL-separated, from a file", ["--files-from", self.path("list0"), "-0"], None),
            ("NUL-separated, from standard input, without a last NUL", ["--files-from", "-", "-0"],
             b"\0".join(listed0)),
            ("a folder in a line-separated list", ["--files-from", self.path("list-folders")], None),
            ("arguments and a list, in turn", [self.path("pictures/a b.jpg"), "--files-from", "-"],
             os.path.join(self.root, "b").encode() + b"\n"),
        ]
        for name, args, stdin in cases:
            with self.subTest(name):
                code, got = rows(*args, stdin=stdin)
                self.assertEqual(code, 0, name)
                if name.startswith("arguments"):
                    self.assertEqual([r["path"] for r in got],
                                     [self.path("pictures/a b.jpg"), self.path("pictures/b/c.jpg")])
                    self.assertEqual([r["index"] for r in got], [0, 1])
                else:
                    self.assertEqual(got, self.whole, name)

    def test_shards_split_the_walk_and_their_indexes_put_it_back(self):
        by_index = {r["index"]: r for r in self.whole}
        self.assertEqual(sorted(by_index), list(range(len(self.whole))))
        for count in (1, 2, 3, 7):
            with self.subTest(count=count):
                parts = [rows("--shard", f"{k}/{count}", self.root)[1] for k in range(count)]
                for k, part in enumerate(parts):
                    for row in part:
                        self.assertEqual(fnv1a64(path_bytes(row)) % count, k)
                joined = sorted((r for part in parts for r in part), key=lambda r: r["index"])
                self.assertEqual(joined, self.whole)
        # A path named twice is two rows, each with its own place.
        code, twice = rows(self.path("pictures/b.txt"), self.path("pictures/b.txt"))
        self.assertEqual([r["index"] for r in twice], [0, 1])

    def test_a_bad_shard_is_a_usage_error(self):
        for text in ("3/3", "0/0", "-1/2", "1", "1/", "/2", "a/b", "1/2/3", "99999999999999999999/2"):
            with self.subTest(text):
                done = run("--shard", text, self.root)
                self.assertEqual(done.returncode, 2, text)
                self.assertEqual(done.stdout, b"")
        self.assertEqual(run("--shard", "1/2").returncode, 2)  # nothing to scan

    def test_a_resumed_run_skips_what_an_earlier_one_read_unchanged(self):
        earlier = self.path("earlier.jsonl")
        with open(earlier, "w", encoding="utf-8") as f:
            f.writelines(json.dumps(r) + "\n" for r in self.whole)
        changed = os.path.join(self.root, "b.txt")
        os.utime(changed, ns=(0, os.stat(changed).st_mtime_ns + 1000))
        cut = self.path("cut.jsonl")
        with open(earlier, "rb") as f, open(cut, "wb") as out:
            text = f.read()
            out.write(text[:text.rindex(b'"path"')])  # the last row cut off in the middle
        history_mode = self.path("history.jsonl")
        with open(history_mode, "wb") as f:
            f.write(run("--format", "jsonl", "--history", self.root).stdout)
        last = os.path.basename(path_bytes(self.whole[-1]))
        links = [b"to-file", b"to-folder"]  # never read, so never done: their rows come again
        cases = [
            ("a whole earlier run: only the changed file again", ["--skip-done", earlier], [b"b.txt", *links]),
            ("a run cut off: its half row counts for nothing", ["--skip-done", cut], [b"b.txt", *links, last]),
            ("two earlier parts", ["--skip-done", cut, "--skip-done", earlier], [b"b.txt", *links]),
            ("rows of another mode skip nothing", ["--skip-done", history_mode],
             [os.path.basename(path_bytes(r)) for r in self.whole]),
        ]
        for name, args, again in cases:
            with self.subTest(name):
                code, got = rows(*args, self.root)
                self.assertEqual(code, 0)
                self.assertEqual([os.path.basename(path_bytes(r)) for r in got], again)
        self.assertEqual(run("--skip-done", self.path("missing.jsonl"), self.root).returncode, 2)

    def test_rows_carry_size_and_mtime_in_ticks_since_1970(self):
        for row in self.whole:
            if row["status"] == "link":
                self.assertEqual((row["size"], row["mtime"]), (None, None))
                continue
            status = os.stat(path_bytes(row))
            self.assertEqual(row["size"], status.st_size)
            self.assertEqual(row["mtime"], status.st_mtime_ns // 100)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
