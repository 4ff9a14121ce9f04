#!/usr/bin/env python3
"""retuscan-scan over archives too large for one run: lists of paths (--files-from, -0), the walk
alone (--list-only), parts of one walk (--shard K/N, every row's index), and runs that go on from an
earlier one (--skip-done, size and mtime).

Usage: archive_test.py RETUSCAN_SCAN
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

SCANNER = sys.argv[1]
from scan_cases import unescape  # noqa: E402  the scanner's escapes read back
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cluster"))
from single_node_slurm import wait_for  # noqa: E402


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


def catches_sigterm(pid):
    with open(f"/proc/{pid}/status") as status:
        caught = next(line for line in status if line.startswith("SigCgt:")).split()[1]
    return bool(int(caught, 16) >> (signal.SIGTERM - 1) & 1)


def sleeping(pid):
    """Whether the process's first thread sleeps, as one that waits for input does."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "S"


def open_for_writing(fifo):
    """A descriptor to write the FIFO, once a reader has it open; None before."""
    try:
        return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return None


def peak_of_skipping(earlier, folder):
    """The scanner's peak resident memory over a --history run that skips what `earlier` read, and
    the names of the files that it read again."""
    scan = subprocess.Popen([SCANNER, "--format", "jsonl", "--history", "--skip-done", earlier, folder],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = []
    reader = threading.Thread(target=lambda: out.append(scan.stdout.read()))
    reader.start()
    _, status, usage = os.wait4(scan.pid, 0)
    scan.returncode = os.waitstatus_to_exitcode(status)
    reader.join()
    assert scan.returncode == 0, scan.stderr.read()
    scan.stderr.close()
    scan.stdout.close()
    again = [os.path.basename(path_bytes(json.loads(line))) for line in out[0].decode("utf-8").splitlines()]
    return usage.ru_maxrss * 1024, again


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

    def test_lists_written_otherwise_than_the_options_say(self):
        """A NUL-separated list read as lines is an error that names -0, never one path of all the
        names; a list written on Windows, its lines ending in CR LF, names the files without the CR,
        except a file whose name does end in one."""
        listed = run("--list-only", "-0", self.root).stdout.split(b"\0")[:-1]
        lines = [name for name in listed if b"\n" not in name]
        with_cr = os.path.join(self.root.encode(), b"ends in CR\r")
        with open(with_cr, "wb") as f:
            f.write(b"x")
        cases = [
            ("NUL-separated, read as lines", [], b"\0".join(listed) + b"\0", 1, [],
             "line 1 holds a NUL; a NUL-separated list is read with -0"),
            ("a NUL in the second line", [], lines[0] + b"\n" + lines[1] + b"\0" + lines[2] + b"\n", 1,
             lines[:1], "line 2 holds a NUL; a NUL-separated list is read with -0"),
            ("CR LF line ends", [], b"".join(name + b"\r\n" for name in lines), 0, lines, ""),
            ("CR LF, the walk alone", ["--list-only"], b"".join(name + b"\r\n" for name in lines), 0, lines, ""),
            ("CR LF, a name that ends in CR", [], lines[0] + b"\r\n" + with_cr + b"\r\n", 0,
             [lines[0], with_cr], ""),
            ("CR LF, no last line end", [], lines[0] + b"\r\n" + lines[1] + b"\r", 0, lines[:2], ""),
            ("a CR that is not a line's end stays", [], lines[0] + b"\r\r\n", 1, [lines[0] + b"\r"], ""),
            ("NUL-separated with -0: a CR is the name's", ["-0"], with_cr + b"\0" + lines[0] + b"\r\0", 1,
             [with_cr, lines[0] + b"\r"], ""),
        ]
        for name, args, data, status, paths, said in cases:
            with self.subTest(name):
                listing = self.path("list")
                with open(listing, "wb") as f:
                    f.write(data)
                if "--list-only" in args:
                    done = run(*args, "--files-from", listing)
                    got = done.stdout.split(b"\n")[:-1]
                else:
                    done = run("--format", "jsonl", *args, "--files-from", listing)
                    got = [path_bytes(json.loads(line)) for line in done.stdout.decode("utf-8").splitlines()]
                    rows_of = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]
                    for r in rows_of:
                        self.assertEqual(r["status"] == "unreadable", not os.path.lexists(path_bytes(r)), r)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(got, paths)
                if said:
                    self.assertEqual(done.stderr.decode(), f"retuscan-scan: could not read the list {listing}: {said}\n")
                else:
                    self.assertEqual(done.stderr, b"")

    def test_a_stop_ends_a_run_whose_list_is_late(self):
        """SIGTERM while the list has not come: a FIFO whose writer has not opened it, a writer that
        has not written the next line, standard input that stays silent. The run ends, as a
        scheduler's time limit expects, with 143 and whole lines."""
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        first = os.path.join(self.root, "a b.jpg").encode()
        cases = [
            ("a FIFO without its writer", ["--files-from", fifo], None),
            ("a FIFO without its writer, the walk alone", ["--list-only", "--files-from", fifo], None),
            ("a FIFO whose writer has written one line", ["--format", "jsonl", "--files-from", fifo], first + b"\n"),
            ("standard input that stays silent", ["--format", "tsv", "--files-from", "-"], b""),
        ]
        for name, args, written in cases:
            with self.subTest(name):
                silent = os.pipe() if "-" in args else None
                scan = subprocess.Popen([SCANNER, *args], stdin=silent[0] if silent else subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                writer = None
                try:
                    wait_for(lambda: catches_sigterm(scan.pid), "the scanner to catch SIGTERM", 60)
                    if written is not None and silent is None:
                        writer = wait_for(lambda: open_for_writing(fifo), "the scanner to open the FIFO", 60)
                        os.write(writer, written)
                    wait_for(lambda: sleeping(scan.pid), "the scanner to wait for its list", 60)
                    scan.send_signal(signal.SIGTERM)
                    out, err = scan.communicate(timeout=60)
                finally:
                    scan.kill()
                    scan.wait()
                    for descriptor in ([writer] if writer is not None else []) + (list(silent) if silent else []):
                        os.close(descriptor)
                self.assertEqual(scan.returncode, 143, err)
                self.assertEqual(err, b"")
                self.assertTrue(out == b"" or out.endswith(b"\n"), out)

    def test_rows_longer_than_any_kept_field_cost_no_more_memory(self):
        """--skip-done reads an earlier run's rows as they pass: a row of 256 MiB counts as any
        other does, and a line of 256 MiB that is no row is passed over, each within a few MiB of
        what a short earlier run costs (the scanner held twice the longest line before)."""
        target = os.path.join(self.root, "a b.jpg")
        other = os.path.join(self.root, "b.txt")
        row_of = {path_bytes(r): r for r in rows("--history", self.root)[1]}
        short = self.path("short.jsonl")
        with open(short, "w", encoding="utf-8") as f:
            f.write(json.dumps(row_of[target.encode()]) + "\n")
        # Written in pieces: a child's peak counts what its parent held when it forked.
        long_row = self.path("long-row.jsonl")
        head, tail = json.dumps(dict(row_of[target.encode()], history=[
            {"action": "@", "when": "", "softwareAgent": "", "changed": ""}])).split('"@"')
        with open(long_row, "w", encoding="utf-8") as f:
            f.write(head + '"')
            for _ in range(256):
                f.write("x" * (1 << 20))
            f.write('"' + tail + "\n")
        holes = self.path("holes.jsonl")
        with open(holes, "wb") as f:
            f.seek(256 << 20)  # a line of NUL bytes that the file system holds as a hole
            f.write(b"\n" + json.dumps(row_of[other.encode()]).encode() + b"\n")
        walked = [os.path.basename(p) for p in row_of]
        baseline_peak, again = peak_of_skipping(short, self.root)
        self.assertEqual(again, [n for n in walked if n != b"a b.jpg"])
        for name, earlier, skipped in [("a row of 256 MiB", long_row, b"a b.jpg"),
                                       ("a line of 256 MiB that is no row", holes, b"b.txt")]:
            with self.subTest(name):
                peak, again = peak_of_skipping(earlier, self.root)
                self.assertEqual(again, [n for n in walked if n != skipped])
                self.assertLess(peak, baseline_peak + (16 << 20), f"peak {peak >> 20} MiB")

    def assert_shards_join_back(self, whole, counts, *args):
        """Each part of `args` run as --shard K/N holds the rows whose path hashes to K, and the parts
        sorted by index are the whole run's rows."""
        for count in counts:
            with self.subTest(args=args, count=count):
                parts = [rows("--shard", f"{k}/{count}", *args)[1] for k in range(count)]
                for k, part in enumerate(parts):
                    for row in part:
                        self.assertEqual(fnv1a64(path_bytes(row)) % count, k)
                self.assertEqual(sorted((r for part in parts for r in part), key=lambda r: r["index"]), whole)

    def test_shards_split_the_walk_and_their_indexes_put_it_back(self):
        by_index = {r["index"]: r for r in self.whole}
        self.assertEqual(sorted(by_index), list(range(len(self.whole))))
        self.assert_shards_join_back(self.whole, (1, 2, 3, 7), self.root)
        # A list's lines of other parts are passed over without a look at each, but a folder among
        # them is walked for its entries; either way every later row keeps its place.
        root = self.root.encode()
        lines = [root + b"/a b.jpg", root + b"/b", root + b"/to-folder", root + b"/missing.jpg", root + b"/z/",
                 root + b"/./b.txt", root + b"/new\nline.png", root + b"/\xff\xfe.bin", root, root + b"/b.txt"]
        with open(self.path("list0"), "wb") as f:
            f.write(b"\0".join(lines))
        listed = rows("--files-from", self.path("list0"), "-0")[1]
        self.assertEqual(len(listed), len(lines) - 1 + len(self.whole))  # the folder line is its walk
        self.assert_shards_join_back(listed, (2, 3, 7), "--files-from", self.path("list0"), "-0")
        # A path named twice is two rows, each with its own place.
        code, twice = rows(self.path("pictures/b.txt"), self.path("pictures/b.txt"))
        self.assertEqual([r["index"] for r in twice], [0, 1])

    def test_without_recursion_each_named_path_is_one_item(self):
        listed0 = run("--list-only", "-0", self.root).stdout
        with open(self.path("walked0"), "wb") as f:
            f.write(listed0)
        # The walk's own list holds no folder: its rows are the same, taken as they stand.
        self.assertEqual(rows("--no-recursion", "--files-from", self.path("walked0"), "-0"), (0, self.whole))
        root = self.root.encode()
        lines = [root + b"/a b.jpg", root + b"/b", root + b"/to-folder", root + b"/missing.jpg", root + b"/z/",
                 root + b"/b.txt", root, root + b"/\xff\xfe.bin"]
        with open(self.path("list0"), "wb") as f:
            f.write(b"\0".join(lines))
        code, whole = rows("--no-recursion", "--files-from", self.path("list0"), "-0")
        self.assertEqual(code, 1)  # the missing file
        self.assertEqual([path_bytes(r) for r in whole], lines)
        self.assertEqual([r["index"] for r in whole], list(range(len(lines))))
        self.assertEqual([r["status"] for r in whole],
                         ["read", "not-a-file", "link", "unreadable", "not-a-file", "read", "not-a-file", "read"])
        self.assert_shards_join_back(whole, (2, 3, 7), "--no-recursion", "--files-from", self.path("list0"), "-0")
        # A folder named on the command line is one item as well, and so is what --list-only prints.
        self.assertEqual([(r["path"], r["status"]) for r in rows("--no-recursion", self.root)[1]],
                         [(self.root, "not-a-file")])
        self.assertEqual(run("--no-recursion", "--list-only", self.root).stdout, root + b"\n")

    def test_a_bad_shard_is_a_usage_error(self):
        for text in ("3/3", "0/0", "-1/2", "1", "1/", "/2", "a/b", "1/2/3", "99999999999999999999/2", ""):
            with self.subTest(text):
                done = run("--shard", text, self.root)
                self.assertEqual(done.returncode, 2, text)
                self.assertEqual(done.stdout, b"")
                self.assertTrue(done.stderr.startswith(
                    b"retuscan-scan: --shard needs K/N with N at least 1 and K from 0 to N-1, not '%s'\n" % text.encode()),
                    done.stderr)
        done = run("--files-from", "", self.root)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertTrue(done.stderr.startswith(b"retuscan-scan: --files-from needs"), done.stderr)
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
