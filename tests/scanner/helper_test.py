#!/usr/bin/env python3
"""retuscan-scan --history and --evidence over files that stop Exiv2's readers (a stack overflow,
all the memory there is, no end in sight) among good files: each stops only the helper process
that reads it, its row is whole and says what stopped it, every other row is as without it, the
exit status is the documented one, and a retried run passes it.

Usage: helper_test.py RETUSCAN_SCAN [--sanitized]
"""
import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

from reader_traps import deep_crw, deep_bmff, png_chunk, stalling_jpeg

SCANNER = sys.argv[1]
# A sanitizer's allocator ends a helper that passes its limit with its own report and status.
SANITIZED = "--sanitized" in sys.argv[2:]
STOPPED = "the metadata reader stopped: "

PACKET = ('<?xpacket begin="\ufeff"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
          'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
          'xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:mm="http://ns.adobe.com/xap/1.0/mm/" '
          'xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" xmp:CreatorTool="Helper Test 2.0">'
          '<mm:History><rdf:Seq><rdf:li stEvt:action="saved" stEvt:when="2020-01-02T03:04:05Z" '
          'stEvt:softwareAgent="Helper Test 2.0"/></rdf:Seq></mm:History></rdf:Description></rdf:RDF>'
          '</x:xmpmeta><?xpacket end="w"?>')


def good_png():
    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    import zlib
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + PACKET.encode()) +
            png_chunk(b"IDAT", zlib.compress(b"\x00\x00")) + png_chunk(b"IEND", b""))


def good_jpeg():
    body = b"http://ns.adobe.com/xap/1.0/\x00" + PACKET.encode()
    return b"\xff\xd8\xff\xe1" + struct.pack(">H", len(body) + 2) + body + b"\xff\xd9"


def scan(*args, timeout=300):
    done = subprocess.run([SCANNER, "--format", "jsonl", *args], capture_output=True, timeout=timeout)
    lines = done.stdout.decode("utf-8").split("\n")
    assert lines[-1] == "", "the last row is torn: %r" % lines[-1][-200:]
    return done.returncode, [json.loads(line) for line in lines[:-1]]


class Helpers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def good_files(self):
        return [self.write("good-%d.%s" % (i, kind), made()) for i in range(3) for kind, made in
                (("png", good_png), ("jpg", good_jpeg))]

    def assertStoppedRow(self, row, cause, evidence):
        self.assertEqual(row["status"], "read")
        if "history" in row:
            self.assertEqual(row["history"], [])
            self.assertEqual(row["history_error"], STOPPED + cause)
        if evidence:
            self.assertIn("metadata not read whole: " + STOPPED + cause, [e["detail"] for e in row["evidence"]])

    def test_a_file_that_stops_its_reader_costs_its_own_row_only(self):
        good = self.good_files()
        cases = [  # name, bytes, what stops its helper
            ("deep.crw", deep_crw(100000), "stack overflow"),
            ("deep.cr3", deep_bmff(60000), None if SANITIZED else "it needed more than 128 MiB of memory"),
        ]
        for mode in (["--history"], ["--evidence"], ["--history", "--evidence"]):
            for name, data, cause in cases:
                with self.subTest(mode=mode, file=name):
                    trap = self.write(name, data)
                    paths = good[:3] + [trap] + good[3:]
                    code, rows = scan(*mode, "-j", "2", *paths)
                    plain_code, plain = scan(*mode, "-j", "2", *good)
                    self.assertEqual((code, plain_code), (0, 0))
                    self.assertEqual([r["path"] for r in rows], paths)
                    self.assertEqual(rows[:3] + rows[4:], [dict(r, index=r["index"] + (r["index"] >= 3))
                                                           for r in plain])
                    if cause is not None:
                        self.assertStoppedRow(rows[3], cause, "--evidence" in mode)
                    else:
                        self.assertIn(STOPPED, json.dumps(rows[3]))
                    self.assertEqual(plain[0].get("saved_by", "Helper Test 2.0"), "Helper Test 2.0")
                    self.assertEqual(len(plain[0].get("history", [None])), 1)

    def test_a_file_that_stops_its_reader_among_many_costs_its_own_row_only(self):
        # A helper has many requests to hand and holds replies back: those it had when the trap
        # ended it are read again, each alone, and only the trap's row says that it stopped one.
        made = [good_jpeg, good_png]
        good = [self.write("many-%02d.%s" % (i, ("jpg", "png")[i % 2]), made[i % 2]()) for i in range(40)]
        trap = self.write("deep.crw", deep_crw(100000))
        paths = good[:17] + [trap] + good[17:]
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                code, rows = scan("--history", "-j", jobs, *paths)
                plain_code, plain = scan("--history", "-j", jobs, *good)
                self.assertEqual((code, plain_code), (0, 0))
                self.assertEqual([r["path"] for r in rows], paths)
                self.assertEqual(rows[:17] + rows[18:], [dict(r, index=r["index"] + (r["index"] >= 17)) for r in plain])
                self.assertStoppedRow(rows[17], "stack overflow", False)
                self.assertTrue(all(len(r["history"]) == 1 for r in plain))

    def test_a_file_past_the_time_limit_is_given_up(self):
        good = self.good_files()
        slow = self.write("slow.jpg", stalling_jpeg(250))
        paths = [good[0], slow, good[1]]
        code, rows = scan("--evidence", "--time-limit", "1", "-j", "1", *paths)
        self.assertEqual(code, 0)
        self.assertEqual([r["path"] for r in rows], paths)
        self.assertStoppedRow(rows[1], "it took longer than 1 s", True)
        self.assertEqual(rows[2]["saved_by"], "Helper Test 2.0")

    def test_a_helper_ended_from_outside_is_replaced(self):
        good = self.good_files()
        slow = self.write("slow.jpg", stalling_jpeg(250))
        scanner = subprocess.Popen([SCANNER, "--format", "jsonl", "--history", "-j", "1", "--time-limit", "600",
                                    slow, *good], stdout=subprocess.PIPE)
        try:
            # Every helper that reads the slow file is ended: the first had the next files' requests
            # too, so the file is read again by a helper of its own, whose end is then its row's.
            out = b""
            os.set_blocking(scanner.stdout.fileno(), False)
            while scanner.poll() is None:
                for helper in readers_of(slow, children(scanner.pid)):
                    os.kill(helper, signal.SIGKILL)
                out += scanner.stdout.read() or b""
            os.set_blocking(scanner.stdout.fileno(), True)
            out = (out + scanner.stdout.read()).decode("utf-8")
            self.assertEqual(scanner.wait(timeout=60), 0)
        finally:
            scanner.kill()
            scanner.wait()
        rows = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([r["path"] for r in rows], [slow, *good])
        self.assertStoppedRow(rows[0], "signal 9 (Killed)", False)
        self.assertTrue(all(len(r["history"]) == 1 for r in rows[1:]))

    def test_a_retried_run_passes_the_file_that_stopped_a_helper(self):
        good = self.good_files()
        paths = good[:2] + [self.write("deep.crw", deep_crw(100000))] + good[2:]
        done = os.path.join(self.folder.name, "done.jsonl")
        with open(done, "wb") as f:
            f.write(subprocess.run([SCANNER, "--format", "jsonl", "--evidence", *paths], capture_output=True,
                                   timeout=300, check=True).stdout)
        code, again = scan("--evidence", "--skip-done", done, *paths)
        self.assertEqual((code, again), (0, []))

    def test_the_limits_are_checked(self):
        for option, value in (("--time-limit", "0"), ("--time-limit", "1.5"), ("--memory-limit", "63"),
                              ("--memory-limit", "x")):
            with self.subTest(option=option, value=value):
                done = subprocess.run([SCANNER, "--history", option, value, self.folder.name], capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 2)
                self.assertIn(option + " needs", done.stderr.decode())


def readers_of(path, pids):
    """Those of the processes that have the file open."""
    readers = []
    for pid in pids:
        try:
            if any(os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path for fd in os.listdir("/proc/%d/fd" % pid)):
                readers.append(pid)
        except OSError:
            pass
    return readers


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except OSError:
                pass
    return found


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
