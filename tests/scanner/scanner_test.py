#!/usr/bin/env python3
"""retuscan-scan against the window's verdict, the read's limits, its three output forms and its
exit statuses.

Usage: scanner_test.py RETUSCAN_SCAN LABEL_TEXT_PROBE PIECE_SCAN_PROBE REPO_DIR
"""
import bz2
import csv
import gzip
import io
import json
import lzma
import os
import pty
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

SCANNER, PROBE, PIECE_PROBE, REPO = sys.argv[1:5]
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import verdict  # noqa: E402  the window's verdict, worked out on its own
from scan_cases import (IDENTIFY_CASES, columns, display_width, in_column, run_until_its_reader_goes, time_ending_at,  # noqa: E402
                        unescape, wait_until_pipe_full)

TSV_COLUMNS = ["path", "status", "trace", "tool", "time", "reason", "size", "kind"]


def run(*args):
    return subprocess.run([SCANNER, *args], capture_output=True, timeout=60)


def archive(write):
    """The bytes that `write` puts into a file object."""
    out = io.BytesIO()
    write(out)
    return out.getvalue()


def tar_of(form):
    def write(out):
        with tarfile.open(fileobj=out, mode="w", format=form) as made:
            member = tarfile.TarInfo("inside.jpg")
            member.size = 3
            made.addfile(member, io.BytesIO(b"\xFF\xD8\xFF"))
    return archive(write)


def zip_of(*members):
    def write(out):
        with zipfile.ZipFile(out, "w") as made:
            for name in members:
                made.writestr(name, b'softwareAgent="Inside"')
    return archive(write)


# The kind of a file that begins with these bytes: the window's recognition first, then the archives'
# and compressed files' signatures, made by Python's own writers where it has one; else "other".
KIND_CASES = [(kind, start + b"\0" * 8) for kind, start in [
    ("jpeg", b"\xFF\xD8\xFF\xE0"), ("png", b"\x89PNG\r\n\x1a\n"), ("gif", b"GIF89a"), ("gif", b"GIF87a"), ("bmp", b"BM"),
    ("ico", b"\0\0\1\0\1\0"), ("cur", b"\0\0\2\0\1\0"), ("pcx", b"\x0A\x05\x01\x08"), ("pcx", b"\x0A\x03\x01\x01"),
    ("zstd", b"\x28\xB5\x2F\xFD"), ("7z", b"7z\xBC\xAF\x27\x1C\x00\x04"), ("rar", b"Rar!\x1A\x07\x01\x00"),
    ("rar", b"Rar!\x1A\x07\x00"), ("cab", b"MSCF\0\0\0\0"), ("ar", b"!<arch>\ndebian-binary   "),
    # A WebP, which the window does not show; a tar's magic of another version; bzip2's of no level.
    ("other", b"RIFF\x10\0\0\0WEBPVP8 "), ("other", b"x" * 257 + b"ustar\x0001"), ("other", b"BZh0"),
]] + [("zip", zip_of("a.jpg", "b.jpg")), ("zip", zip_of()), ("tar", tar_of(tarfile.USTAR_FORMAT)),
      ("tar", tar_of(tarfile.PAX_FORMAT)), ("tar", tar_of(tarfile.GNU_FORMAT)),
      ("gzip", gzip.compress(tar_of(tarfile.USTAR_FORMAT))), ("bzip2", bz2.compress(b"x" * 100)),
      ("xz", lzma.compress(b"x" * 100)), ("other", b'softwareAgent="Plain" when="T"'), ("other", b"PK"), ("other", b"\xFF")]


def jsonl(*args):
    result = run("--format", "jsonl", *args)
    return result.returncode, [json.loads(line) for line in result.stdout.decode("utf-8").split("\n")[:-1]]


def path_of(row):
    return unescape(row["path"]) if row["path_escaped"] else row["path"].encode("utf-8")


def expected_labels(data):
    """(trace, tool, time) as the window shows them for these bytes."""
    seen = verdict.verdict(data)
    if seen is None:
        return (False, None, None)
    return (True, verdict.label_text(seen[0]), verdict.label_text(seen[1]))


class Scanner(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name.encode()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data=b""):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def one(self, path, *args):
        code, rows = jsonl(*args, path)
        self.assertEqual(len(rows), 1)
        return code, rows[0]

    def test_verdict_is_the_windows_for_every_identification_case(self):
        for i, (name, data, labels) in enumerate(IDENTIFY_CASES):
            self.write(b"case%02d" % i, data)
        code, rows = jsonl(self.dir)
        self.assertEqual(code, 0)
        self.assertEqual(len(rows), len(IDENTIFY_CASES))
        for (name, data, labels), row in zip(IDENTIFY_CASES, rows):
            with self.subTest(name):
                self.assertEqual(verdict.verdict(data), labels, "the case table disagrees with verdict.py")
                want = (False, None, None) if labels is None else \
                    (True, verdict.label_text(labels[0]), verdict.label_text(labels[1]))
                self.assertEqual((row["trace"], row["tool"], row["time"]), want)
                self.assertEqual(row["status"], "read")
                self.assertEqual(row["size"], len(data))

    def test_verdict_of_the_placeholder_and_the_real_pictures(self):
        paths = [os.path.join(REPO, "assets", "placeholder.png").encode()]
        real = os.path.join(REPO, "build", "real-pictures")
        if os.path.isdir(real):
            paths += sorted(os.path.join(real, name).encode() for name in os.listdir(real))
        code, rows = jsonl("-j", "4", *paths)
        self.assertEqual([path_of(row) for row in rows], paths)
        for path, row in zip(paths, rows):
            with self.subTest(path):
                with open(path, "rb") as f:
                    self.assertEqual((row["trace"], row["tool"], row["time"]), expected_labels(f.read()))
        self.assertEqual(rows[0]["tool"], "Adobe Photoshop CC (Windows)")
        self.assertEqual(rows[0]["position"], 1238)

    def sparse(self, name, length):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.truncate(length)
        return path

    def test_files_beyond_the_reads_limits_give_the_notice(self):
        cases = [
            ("empty", self.write(b"empty"), "empty"),
            ("2 GiB", self.sparse(b"two-gib", 2 ** 31), "too-large"),
            ("4 GiB and one byte", self.sparse(b"four-gib", 2 ** 32 + 1), "too-large"),
            ("missing", os.path.join(self.dir, b"missing"), "unreadable"),
            ("a file where a folder is expected", os.path.join(self.write(b"plain", b"x"), b"child"), "unreadable"),
        ]
        for name, path, status in cases:
            with self.subTest(name):
                code, row = self.one(path)
                self.assertEqual((row["status"], row["trace"], row["tool"], row["time"]), (status, False, None, None))
                # An empty file is read, whole; the others are not.
                self.assertEqual(code, 0 if status == "empty" else 1)
                self.assertEqual(row["reason"] is not None, status == "unreadable")

    def test_pipes_and_sockets_are_not_read(self):
        fifo = os.path.join(self.dir, b"fifo")
        os.mkfifo(fifo)
        server = socket.socket(socket.AF_UNIX)
        self.addCleanup(server.close)
        server.bind(os.path.join(self.dir, b"socket"))
        for path in (fifo, os.path.join(self.dir, b"socket"), b"/dev/null"):
            with self.subTest(path):
                code, row = self.one(path)  # a pipe that is opened would wait for a writer
                self.assertEqual((code, row["status"], row["trace"]), (1, "not-a-file", False))

    def test_no_permission_is_unreadable(self):
        if os.geteuid() == 0:
            self.skipTest("root reads files whatever their permissions")
        path = self.write(b"secret", b'softwareAgent="X"')
        os.chmod(path, 0)
        closed = os.path.join(self.dir, b"closed")
        os.mkdir(closed)
        self.write(b"closed/inside", b"x")
        os.chmod(closed, 0)
        self.addCleanup(os.chmod, closed, stat.S_IRWXU)
        code, rows = jsonl(path, closed)
        self.assertEqual(code, 1)
        self.assertEqual([(r["status"], r["reason"], r["trace"]) for r in rows],
                         [("unreadable", "Permission denied", False)] * 2)

    def test_folders_are_walked_and_links_in_them_not_followed(self):
        target = self.write(b"sub/target", b'softwareAgent="Linked"')
        os.symlink(target, os.path.join(self.dir, b"sub/link"))
        os.symlink(os.path.join(self.dir, b"sub"), os.path.join(self.dir, b"folder-link"))
        os.mkdir(os.path.join(self.dir, b"empty-folder"))
        code, rows = jsonl(self.dir)
        self.assertEqual(code, 0)
        self.assertEqual([(path_of(r), r["status"], r["tool"]) for r in rows],
                         [(os.path.join(self.dir, b"folder-link"), "link", None),
                          (os.path.join(self.dir, b"sub/link"), "link", None),
                          (target, "read", "Linked")])
        # A link is not read, so no form shows it a verdict: TRACE "-" in the table, an empty cell in TSV.
        table = run(self.dir).stdout.decode().split("\n")[1:3]
        self.assertEqual([line.split()[:2] for line in table], [["link", "-"]] * 2)
        tsv = run("--format", "tsv", self.dir).stdout.decode().split("\n")[1:3]
        self.assertEqual([line.split("\t")[1:5] for line in tsv], [["link", "", "", ""]] * 2)
        # Named on the command line, a link is followed, as the window opens the file it names.
        code, rows = jsonl(os.path.join(self.dir, b"sub/link"), os.path.join(self.dir, b"folder-link"))
        self.assertEqual([(r["status"], r["tool"]) for r in rows], [("read", "Linked"), ("link", None), ("read", "Linked")])

    NAMES = [
        "图片.png".encode(),
        "사진 😀.png".encode(),
        b"invalid-\xff\xfe-\xc3.png",
        b"gbk-\xcd\xbc\xc6\xac.png",
        b"tab\tline\nreturn\rback\\slash\x7f\xc2\x85.png",
        b"-dash.png",
    ]

    def named_files(self):
        return [self.write(name, b'softwareAgent="\xC3\xC0\xCD\xBC" when="T"') for name in self.NAMES]

    def test_jsonl_paths_read_back_whatever_their_bytes(self):
        paths = self.named_files()
        code, rows = jsonl("--", *paths)
        self.assertEqual(code, 0)
        self.assertEqual([path_of(r) for r in rows], paths)
        for path, row in zip(paths, rows):
            valid = True
            try:
                path.decode("utf-8")
            except UnicodeDecodeError:
                valid = False
            self.assertEqual(row["path_escaped"], not valid)
            self.assertEqual(row["tool"], "美图")
        self.assertEqual(set(rows[0]), {"index", "path", "path_escaped", "status", "kind", "reason", "size", "mtime", "trace",
                                        "position", "tool", "time", "scanner_version", "signature_tables"})

    def test_each_row_names_its_files_kind(self):
        """The kind from the first bytes, the same whether the file is read in pieces, whole for its
        metadata, or in pieces smaller than the bytes that tell it; last in the TSV and CSV, so that
        every other column keeps its place; null for a file of no bytes and one not read."""
        paths = [self.write(b"k%02d" % i, data) for i, (_, data) in enumerate(KIND_CASES)]
        unread = os.path.join(self.dir, b"pipe")
        os.mkfifo(unread)
        paths += [self.write(b"z-empty"), unread]
        want = [kind for kind, _ in KIND_CASES] + [None, None]
        starts = [data[:12] for _, data in KIND_CASES] + [b"", b"(a pipe)"]
        for options in [(), ("--evidence",)]:
            with self.subTest(options=options):
                _, rows = jsonl(*options, *paths)
                self.assertEqual(list(zip(starts, [r["kind"] for r in rows])), list(zip(starts, want)))
                for form, separator in (("tsv", "\t"), ("csv", ",")):
                    lines = run("--format", form, *options, *paths).stdout.decode("utf-8").splitlines()
                    self.assertEqual(lines[0].split(separator)[-1], "kind")
                    self.assertEqual([line.split(separator)[-1] for line in lines[1:]], [kind or "" for kind in want])
        for piece_size in (1, 300):
            with self.subTest(piece_size=piece_size):
                probed = subprocess.run([PIECE_PROBE, str(piece_size), *paths[:-2]], capture_output=True, timeout=60,
                                        check=True).stdout.decode().splitlines()
                self.assertEqual([line.split(" ")[5] for line in probed], want[:-2])

    def test_tsv_has_a_fixed_column_count_and_reads_back(self):
        paths = self.named_files() + [self.write(b"tab-tool", b'softwareAgent="A\tB" when="T"'), self.write(b"z-empty")]
        result = run("--format", "tsv", "--", *paths)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines.pop(), "")
        rows = [line.split("\t") for line in lines]
        self.assertEqual(rows[0], TSV_COLUMNS)
        self.assertTrue(all(len(r) == len(TSV_COLUMNS) for r in rows))
        self.assertEqual([unescape(r[0]) for r in rows[1:]], paths)
        self.assertEqual([r[1:5] for r in rows[-2:]], [["read", "true", "A\\tB", "T"], ["empty", "false", "", ""]])
        self.assertEqual(rows[-2][6], str(len(b'softwareAgent="A\tB" when="T"')))

    def test_csv_reads_back_as_the_tsv_and_the_jsonl_rows(self):
        """RFC 4180: the TSV's cells, those with a comma or a double quote quoted, rows ended by CRLF;
        read back by Python's csv module they are the TSV's cells, and the JSONL's values."""
        paths = self.named_files() + [self.write(b"comma-tool", b'softwareAgent="Edit, Ltd" when="T"'),
                                      self.write(b'quote"d', b'softwareAgent="Say" when="T,1"'),
                                      self.write(b"tab-tool", b'softwareAgent="A\tB" when="T"'), self.write(b"z-empty")]
        for options in [(), ("--evidence",)]:
            with self.subTest(options=options):
                csv_out = run("--format", "csv", *options, "--", *paths)
                tsv_out = run("--format", "tsv", *options, "--", *paths)
                jsonl_out = run("--format", "jsonl", *options, "--", *paths)
                self.assertEqual(csv_out.returncode, 0)
                text = csv_out.stdout.decode("utf-8")
                self.assertFalse(text.startswith("\ufeff"), "no byte-order mark on Linux")
                self.assertTrue(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""))
                rows = list(csv.reader(io.StringIO(text, newline="")))
                self.assertEqual(rows, [line.split("\t") for line in tsv_out.stdout.decode("utf-8").split("\n")[:-1]])
                by_name = {name: value for name, value in zip(rows[0], zip(*rows[1:]))}
                jsonl = [json.loads(line) for line in jsonl_out.stdout.decode("utf-8").split("\n")[:-1]]
                self.assertEqual(list(by_name["tool"]), [r["tool"] or "" for r in jsonl[:-2]] + ["A\\tB", ""])
                self.assertEqual(list(by_name["status"]), [r["status"] for r in jsonl])
        self.assertIn(',"Edit, Ltd",', text)
        self.assertIn(',"T,1",', text)
        self.assertIn('quote""d",read,true,Say,', text)

    def test_table_ends_each_line_with_the_escaped_path(self):
        paths = self.named_files()
        result = run(*paths)
        lines = result.stdout.decode("utf-8").split("\n")[:-1]
        self.assertEqual(lines[0].split(), ["STATUS", "TRACE", "TOOL", "TIME", "PATH"])
        self.assertEqual(len(lines), len(paths) + 1)
        for path, line in zip(paths, lines[1:]):
            self.assertTrue(line.startswith("read        yes    美图"), line)
            escaped = line.split("  T  ", 1)[1].lstrip(" ")
            self.assertEqual(unescape(escaped), path)

    def test_table_columns_stay_where_their_headings_are(self):
        """Values wider than their column are cut with an ellipsis by the columns that they take on a
        terminal (two for Chinese), in the table only; TSV and JSONL give them whole."""
        cases = [("fits", "Tool", "T"),
                 ("exactly wide", "x" * 34, "y" * 25),
                 ("one too many", "x" * 35, "y" * 26),
                 ("long", "Adobe Photoshop Lightroom Classic 12.3 (Windows)", "2022-05-08T09:10:11.123456789+02:00"),
                 ("Chinese, cut inside a character", "美" * 20, "图" * 13)]
        # The window shows GBK bytes; these names are ASCII or GBK's own Chinese.
        paths = [self.write(b"c%d" % i, b'softwareAgent="' + tool.encode("gbk") + b'" when="' + t.encode("gbk") + b'"')
                 for i, (_, tool, t) in enumerate(cases)]
        lines = run(*paths).stdout.decode("utf-8").split("\n")[:-1]
        starts = [display_width(lines[0][:lines[0].index(h)]) for h in ("TRACE", "TOOL", "TIME", "PATH")]
        _, rows = jsonl(*paths)
        for (name, tool, when), path, line, row in zip(cases, paths, lines[1:], rows):
            with self.subTest(name):
                self.assertEqual((row["tool"], row["time"]), (tool, when))
                cells = [columns(line, start, end).rstrip() for start, end in zip(starts, starts[1:] + [None])]
                self.assertEqual(cells, ["yes", in_column(tool, 34), in_column(when, 25), path.decode()])
        tsv = run("--format", "tsv", *paths).stdout.decode("utf-8").split("\n")[1:-1]
        self.assertEqual([line.split("\t")[3:5] for line in tsv], [[tool, t] for _, tool, t in cases])

    def test_results_keep_the_input_order_with_many_threads(self):
        expected = []
        for i in range(40):
            for j in range(12):
                data = b'softwareAgent="%d-%d"' % (i, j) if j % 3 else b"x" * (j * 5000 + 1)
                expected.append(self.write(b"d%02d/%c/f%03d" % (i, b"ab"[j % 2], 120 - j), data))
        expected.sort()  # depth first and by name bytes: what sorting whole paths gives here
        extra = self.write(b"alone", b"x")
        code, rows = jsonl("-j", "8", extra, self.dir, extra)
        self.assertEqual(code, 0)
        self.assertEqual([path_of(r) for r in rows], [extra] + sorted(expected + [extra]) + [extra])
        traced = [row for row in rows if row["trace"]]
        self.assertEqual(len(traced), 40 * 8)
        for row in traced:
            folder, _, name = path_of(row).split(b"/")[-3:]
            self.assertEqual(row["tool"], "%d-%d" % (int(folder[1:]), 120 - int(name[1:])))

    def test_a_long_run_shows_a_progress_line_on_a_terminal_and_clears_it(self):
        """Standard error on a terminal and the rows in a pipe, taken a little at a time until the
        line shows (the pipe then holds the run up past its first second), then all at once."""
        for i in range(2000):
            self.write(b"p%04d" % i, b"x")
        terminal, other_end = pty.openpty()
        scan = subprocess.Popen([SCANNER, "--format", "jsonl", self.dir], stdout=subprocess.PIPE, stderr=other_end)
        os.close(other_end)
        shown, rows = b"", b""
        deadline = time.monotonic() + 60
        while scan.poll() is None or select.select([terminal], [], [], 0)[0]:
            self.assertLess(time.monotonic(), deadline, shown)
            if select.select([terminal], [], [], 0.05)[0]:
                try:
                    shown += os.read(terminal, 4096)
                except OSError:  # the program has gone and closed its end
                    break
            if select.select([scan.stdout], [], [], 0)[0]:
                rows += os.read(scan.stdout.fileno(), 1 << 20 if b"files" in shown else 1024)
        rows += scan.stdout.read()
        scan.stdout.close()
        scan.wait()
        os.close(terminal)
        self.assertEqual(scan.returncode, 0)
        self.assertEqual(len([json.loads(line) for line in rows.split(b"\n")[:-1]]), 2000)
        self.assertRegex(shown, rb"^(\r\x1b\[Kretuscan-scan: \d+ files, \d+\.\d MB)+\r\x1b\[K$")
        self.assertIsNone(re.search(rb"[\r\n]", shown.rsplit(b"\r", 1)[0].replace(b"\r\x1b", b"")), shown)
        self.assertEqual(run(self.dir).stderr, b"", "no line when standard error is no terminal")

    def test_a_stopped_run_writes_whole_rows_and_says_why(self):
        """SIGTERM (what a batch scheduler sends at a time limit) or SIGINT in the middle of a run whose
        rows go into a pipe that nobody reads yet: the run is then held up inside a row. Every line
        written is whole, the rows are those of the first files, and the status names the signal."""
        for i in range(3000):
            self.write(b"s%04d" % i, b'softwareAgent="%04d" when="T"' % i)
        cases = [("SIGTERM, JSONL", signal.SIGTERM, 143, ("--format", "jsonl")),
                 ("SIGINT, TSV", signal.SIGINT, 130, ("--format", "tsv")),
                 ("SIGTERM, table with histories", signal.SIGTERM, 143, ("--history",))]
        for name, sent, status, args in cases:
            with self.subTest(name):
                # Started as a shell's background job would ignore SIGINT; here it must reach the program.
                scan = subprocess.Popen([SCANNER, *args, "-j", "4", self.dir], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                try:
                    wait_until_pipe_full(scan)
                    scan.send_signal(sent)
                    out, err = scan.communicate(timeout=60)
                finally:
                    scan.kill()
                self.assertEqual(scan.returncode, status, err)
                self.assertTrue(out.endswith(b"\n"), out[-80:])
                lines = out.decode("utf-8").split("\n")[:-1]
                if args[-1] == "jsonl":
                    names = [os.path.basename(json.loads(line)["path"]) for line in lines]
                elif args[-1] == "tsv":
                    self.assertEqual(lines.pop(0).split("\t"), TSV_COLUMNS)
                    self.assertTrue(all(len(line.split("\t")) == len(TSV_COLUMNS) for line in lines))
                    names = [os.path.basename(line.split("\t")[0]) for line in lines]
                else:
                    lines.pop(0)
                    rows = [line for line in lines if not line.startswith(" ")]
                    self.assertTrue(all(line.startswith("read ") for line in rows), rows[-1:])
                    names = [os.path.basename(line.rsplit(" ", 1)[1]) for line in rows]
                self.assertLess(len(names), 3000)
                self.assertEqual(names, ["s%04d" % i for i in range(len(names))])

    def test_a_closed_output_ends_the_run_at_once(self):
        """A reader that goes (`| head -1`) ends the run quietly with status 0, as if it had been whole;
        a full disk ends it at once too, with status 1 and its reason. The list that names the folder
        stays open, so a run that walked on after its failed write would wait for it."""
        for i in range(3000):
            self.write(b"s%04d" % i, b'softwareAgent="%04d" when="T"' % i)
        # Each row is written many times over what a pipe holds, --list-only's short lines too.
        listed = (self.dir + b"\n") * 10
        for name, args in [("TSV", ("--format", "tsv")), ("JSONL with histories, from helpers", ("--format", "jsonl", "--history")),
                           ("the table with evidence", ("--evidence",)), ("--list-only", ("--list-only",))]:
            with self.subTest(name):
                code, got, err = run_until_its_reader_goes([SCANNER, *args, "-j", "4", "--files-from", "-"], listed)
                self.assertEqual((code, err), (0, b""))
                self.assertTrue(got)
        with open("/dev/full", "wb") as full:
            scan = subprocess.Popen([SCANNER, "--format", "jsonl", "--files-from", "-"], stdin=subprocess.PIPE,
                                    stdout=full, stderr=subprocess.PIPE)
        try:
            scan.stdin.write(listed)
            scan.stdin.flush()
            scan.wait(timeout=60)
            err = scan.stderr.read()
        finally:
            scan.kill()
            scan.wait()
            scan.stdin.close()
            scan.stderr.close()
        self.assertEqual((scan.returncode, err), (1, b"retuscan-scan: could not write the output: No space left on device\n"))

    def test_exit_statuses(self):
        good = self.write(b"good", b"x")
        self.assertEqual(run(good).returncode, 0)
        # An empty file is read, and says so in its row; a pipe is not read.
        self.assertEqual(run(good, self.write(b"empty")).returncode, 0)
        pipe = os.path.join(self.dir, b"pipe")
        os.mkfifo(pipe)
        self.assertEqual(run(good, pipe).returncode, 1)
        for args, message in [((), "name the files or folders to scan, or --files-from a list of them"),
                              (("--format", "xml", good), "--format is table, tsv, csv or jsonl, not 'xml'"),
                              (("--format",), "--format needs a value"),
                              (("-j", "abc", good), "-j needs a number of threads from 1 to 1024, not 'abc'"),
                              (("-j", "0", good), "-j needs a number of threads from 1 to 1024, not '0'"),
                              (("--jobs", "1025", good), "-j needs a number of threads from 1 to 1024, not '1025'"),
                              (("-j", "", good), "-j needs a number of threads from 1 to 1024, not ''"),
                              (("-j",), "-j needs a number of threads from 1 to 1024"),
                              (("--format", "tsv", "--format", "jsonl", good), "--format is given more than once"),
                              (("-j", "2", "--jobs", "3", good), "--jobs is given more than once"),
                              ((good, "--skip-done"), "--skip-done needs a value"),
                              ((good, "--time-limit="), "--time-limit needs a value"),
                              (("--shard", "0/2", good, "--shard", "1/2"), "--shard is given more than once"),
                              (("--format", "--jobs", good), "--format is table, tsv, csv or jsonl, not '--jobs'"),
                              (("--no-such-option", good), "there is no option '--no-such-option'"),
                              (("-dash.png",), "there is no option '-dash.png'")]:
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().split("\n")[0], "retuscan-scan: " + message)
                self.assertEqual(result.stdout, b"")
        self.assertEqual(run("-j", "1024", good).returncode, 0)
        dashed = self.write(b"-dash.png", b'softwareAgent="Dashed"')
        os.chdir(self.dir)
        self.addCleanup(os.chdir, REPO)
        self.assertEqual(jsonl("--", "-dash.png")[1][0]["tool"], "Dashed", dashed)
        # The help is short, one line an option; the fields are the reference that the manual page holds.
        for flag in ("--help", "-h"):
            helped = run(flag)
            self.assertEqual(helped.returncode, 0)
            lines = helped.stdout.decode().split("\n")
            self.assertTrue(lines[0].startswith("Usage: retuscan-scan "), lines[0])
            self.assertLess(len(lines), 24)  # one screen of a terminal
            self.assertTrue(all(len(line) <= 80 for line in lines))
            self.assertNotIn("UINT", helped.stdout.decode())
        fields = run("--help-fields")
        self.assertEqual(fields.returncode, 0)
        self.assertIn(b"path_escaped", fields.stdout)
        # The reference's words in its order, filled to lines that a terminal of 80 columns shows whole.
        with open(os.path.join(REPO, "scanner", "cli", "fields.txt"), "rb") as f:
            self.assertEqual(fields.stdout.split(), f.read().split())
        self.assertLessEqual(max(display_width(line) for line in fields.stdout.decode().split("\n")), 80)
        with open(os.path.join(REPO, "CMakeLists.txt")) as f:
            version = re.search(r"project\(Retuscan VERSION (\S+)", f.read()).group(1)
        versioned = run("--version")
        self.assertEqual((versioned.returncode, versioned.stdout), (0, b"retuscan-scan %s\n" % version.encode()))


@unittest.skipUnless(shutil.which("groff"), "needs groff")
class ManualPage(unittest.TestCase):
    """The manual page built beside the program, as man shows it: the options of --help and the
    reference of --help-fields, line for line."""

    def test_the_page_holds_the_help_texts(self):
        page = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", "-ww", os.path.join(os.path.dirname(SCANNER), "retuscan-scan.1")],
                              capture_output=True, timeout=60, check=True)
        self.assertEqual(page.stderr, b"")
        shown = [line.strip() for line in page.stdout.decode("utf-8").split("\n") if "RETUSCAN-SCAN(1)" not in line]
        sections = {}
        for line in shown:
            if line.isupper():
                sections[line] = []
            elif line and sections:
                sections[list(sections)[-1]].append(line)
        fields = run("--help-fields").stdout.decode("utf-8")
        self.assertEqual(sections["FIELDS"], [line.strip() for line in fields.split("\n") if line.strip()])
        options = [line.split("  ")[1] for line in run("--help").stdout.decode().split("\n") if line.startswith("  ")]
        # A tag narrower than the indent shares its line with the description.
        tags = [line.split("  ")[0] for line in sections["OPTIONS"]]
        self.assertEqual([tag for tag in tags if tag in options], options)


    def test_the_page_fits_80_columns_with_its_sections(self):
        if not shutil.which("man"):
            self.skipTest("needs man")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        page = subprocess.run(["man", "--warnings", "-l", os.path.join(os.path.dirname(SCANNER), "retuscan-scan.1")],
                              capture_output=True, env=env, timeout=60, check=True)
        self.assertEqual(page.stderr, b"")
        lines = page.stdout.decode("utf-8").split("\n")
        self.assertEqual([line for line in lines if display_width(line) > 80], [])
        for section in ("OPTIONS", "FIELDS", "EXIT STATUS", "EXAMPLES"):
            self.assertIn(section, lines)


class Pieces(unittest.TestCase):
    """A file read in small pieces gives the verdict of a search over all of its bytes."""

    def scan(self, piece_size, cases):
        """Each file's status, position, labels and size."""
        return [fields[:5] for fields in self.probe(piece_size, cases)]

    def probe(self, piece_size, cases):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for i, data in enumerate(cases):
                paths.append(os.path.join(folder, "f%04d" % i))
                with open(paths[-1], "wb") as f:
                    f.write(data)
            result = subprocess.run([PIECE_PROBE, str(piece_size), *paths], capture_output=True, timeout=60, check=True)
        lines = result.stdout.decode().split("\n")[:-1]
        self.assertEqual(len(lines), len(cases))
        return [line.split(" ") for line in lines]

    def check(self, piece_size, cases):
        for data, got in zip(cases, self.scan(piece_size, cases)):
            labels = verdict.verdict(data)
            hexed = lambda b: b.hex() or "-"
            want = ["read", str(data.find(b"softwareAgent=") + 1 if labels else -1),
                    hexed(labels[0]) if labels else "-", hexed(labels[1]) if labels else "-", str(len(data))]
            self.assertEqual(got, want, (piece_size, data))

    VALUES = b'softwareAgent="Tool" when="2018-09-10" softwareAgent="Later"'

    def test_a_marker_across_a_boundary_at_every_offset(self):
        for piece_size in (1, 2, 13, 14, 15, 16, 40):
            with self.subTest(piece_size=piece_size):
                # From wholly in the first piece, across the boundary at every split, to wholly in
                # the third; a first part of the marker just before it, to be passed over.
                cases = [b"x" * lead + self.VALUES + b"y" * 20 for lead in range(3 * piece_size + 15)]
                cases += [b"x" * lead + b"softwareAgen" + self.VALUES for lead in range(2 * piece_size)]
                self.check(piece_size, cases)

    def test_a_marker_in_the_last_bytes(self):
        for piece_size in (1, 7, 14, 64):
            with self.subTest(piece_size=piece_size):
                cases = [b"x" * lead + tail for lead in range(2 * piece_size + 1)
                         for tail in (b"softwareAgent=", b'softwareAgent="T', b'softwareAgent="T"', b"softwareAgent")]
                self.check(piece_size, cases)

    def test_the_scanned_bytes_across_boundaries(self):
        # The time ends at the 300th byte from the marker, or one byte beyond; the pieces split
        # those bytes anywhere, or leave them whole in one piece.
        cases = [b"z" * lead + time_ending_at(gap) + b"w" * tail
                 for lead in (0, 5, 299) for gap in (275, 276) for tail in (0, 1, 400)]
        for piece_size in (1, 13, 50, 299, 300, 301, 1 << 20):
            with self.subTest(piece_size=piece_size):
                self.check(piece_size, cases)

    def test_files_without_a_marker_are_read_to_their_end(self):
        cases = [b""] + [b"softwareAgent"[:n] + b"q" * n for n in range(1, 14)]
        got = self.scan(3, cases)
        self.assertEqual(got[0], ["empty", "-1", "-", "-", "0"])
        for data, row in zip(cases[1:], got[1:]):
            self.assertEqual(row, ["read", "-1", "-", "-", str(len(data))])


class LabelText(unittest.TestCase):
    def test_every_byte_and_every_pair_reads_as_the_label_shows_it(self):
        inputs = [bytes([b]) for b in range(1, 256)] + [bytes([lead, trail]) for lead in range(0x80, 0x100)
                                                       for trail in range(1, 256)]
        inputs.append(b"\xC3\xC0\x81")  # a lead byte at the very end after a whole character
        result = subprocess.run([PROBE], input="".join(i.hex() + "\n" for i in inputs).encode(),
                                capture_output=True, timeout=60, check=True)
        got = result.stdout.decode().split()
        self.assertEqual(len(got), len(inputs))
        wrong = [(i.hex(), bytes.fromhex(g).decode("utf-8", "replace"), verdict.label_text(i))
                 for i, g in zip(inputs, got) if bytes.fromhex(g) != verdict.label_text(i).encode("utf-8")]
        self.assertEqual(wrong[:10], [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
