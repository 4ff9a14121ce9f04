#!/usr/bin/env python3
"""The scanner's memory, its helpers counted, against the bound that the README states: large PNGs
with zTXt and XMP read at several -j, each process's peak taken from the kernel (VmHWM) once their
rows are out and while the run still lives, held up by the rows of many small files that fill the
unread pipe. The sum of the processes' peaks is at least the peak of the whole tree at any moment.

Usage: memory_bound_test.py RETUSCAN_SCAN (an optimised build: a sanitizer's memory is its own)
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from reader_traps import large_png

SCANNER = sys.argv[1]
MIB = 1 << 20
WORKER_SHARE = 16 * MIB

# The README's bound: this much for the run and the helper of the larger files, and this much more
# a worker, with its helper.
BASE_MIB, PER_WORKER_MIB = 96, 32

PACKET = ('<?xpacket begin="\ufeff"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
          'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
          'xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:CreatorTool="Memory Test 1.0"/></rdf:RDF>'
          '</x:xmpmeta><?xpacket end="w"?>')


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


class MemoryBound(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # One file of each size, linked under many names: the disk holds it once.
        cls.paths = []
        for size, copies in ((WORKER_SHARE - 64 * 1024, 20), (60 * MIB, 3)):
            first = os.path.join(cls.folder.name, "%d.png" % size)
            with open(first, "wb") as f:
                f.write(large_png(size, PACKET))
            cls.paths.append(first)
            for i in range(1, copies):
                link = os.path.join(cls.folder.name, "%d-%d.png" % (size, i))
                os.link(first, link)
                cls.paths.append(link)
        cls.paths.sort()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def peak_of_run(self, jobs):
        # Far more rows than a pipe holds: the run waits to write them until the peaks are taken.
        tiny = os.path.join(self.folder.name, "tiny.txt")
        with open(tiny, "w") as f:
            f.write("a file of no metadata")
        scan = subprocess.Popen([SCANNER, "--evidence", "--history", "--format", "jsonl", "-j", str(jobs),
                                 *self.paths, *[tiny] * 2000], stdout=subprocess.PIPE, bufsize=0)
        try:
            out = b""
            while out.count(b"\n") < len(self.paths):
                piece = scan.stdout.read(4096)
                self.assertTrue(piece, "the run ended early")
                out += piece
            # Every large file's row is out, and the run is alive: the peaks of its reading are final.
            processes = [scan.pid] + children(scan.pid)
            peaks = {pid: peak_kib(pid) for pid in processes}
            out += scan.stdout.read()
            self.assertEqual(scan.wait(timeout=120), 0)
        finally:
            scan.kill()
            scan.wait()
        rows = [json.loads(line) for line in out.decode("utf-8").splitlines()[:len(self.paths)]]
        for path, row in zip(self.paths, rows):
            self.assertEqual(row["path"], path)
            self.assertEqual(row["status"], "read", row["path"])
            self.assertIsNone(row["history_error"], row["path"])
            self.assertIn("Memory Test 1.0", [e["program"] for e in row["evidence"]], row["path"])
        return sum(peaks.values()) / 1024, len(processes)

    def test_the_tree_stays_within_the_bound(self):
        for jobs in (1, 4, 16):
            with self.subTest(jobs=jobs):
                peak, processes = self.peak_of_run(jobs)
                bound = BASE_MIB + PER_WORKER_MIB * jobs
                print("-j %d: %d processes, their peaks %.0f MiB together (bound %d MiB)" % (jobs, processes, peak, bound))
                self.assertGreater(processes, 1)  # the helpers were counted
                self.assertLessEqual(peak, bound)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
