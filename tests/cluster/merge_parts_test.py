#!/usr/bin/env python3
"""scripts/cluster/merge-parts.py over parts written here: the walk's order, the latest attempt's row,
and a loud failure, with nothing written, for every way the parts can fail to make one run.

Usage: merge_parts_test.py REPO_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

MERGE = os.path.join(sys.argv[1], "scripts", "cluster", "merge-parts.py")


def row(index, tag):
    """A row as the scanner writes it, its index first."""
    return json.dumps({"index": index, "path": f"p{index}", "tag": tag}, separators=(",", ":")).encode() + b"\n"


def mode_row(index, *columns):
    """A row of a run with --history or --evidence, which add their columns to every row."""
    fields = {"index": index, "path": f"p{index}", "status": "read"}
    fields.update({column: [] for column in columns})
    return json.dumps(fields, separators=(",", ":")).encode() + b"\n"


def spaced_row(index, tag):
    """A row with its index elsewhere, as another writer of JSON could give it."""
    return json.dumps({"path": f"p{index}", "tag": tag, "index": index}, indent=None).encode() + b"\n"


class MergeParts(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.run_dir = folder.name
        os.makedirs(os.path.join(self.run_dir, "parts"))
        self.out = os.path.join(self.run_dir, "all.jsonl")

    def listing(self, count):
        with open(os.path.join(self.run_dir, "list"), "wb") as f:
            f.write(b"".join(b"p%d\0" % i for i in range(count)))

    def part(self, name, data):
        with open(os.path.join(self.run_dir, "parts", name), "wb") as f:
            f.write(data)

    def merge(self):
        return subprocess.run([sys.executable, MERGE, self.run_dir, self.out], capture_output=True, text=True,
                              timeout=60)

    def merged_tags(self):
        result = self.merge()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.out, "rb") as f:
            rows = [json.loads(line) for line in f]
        self.assertEqual([r["index"] for r in rows], list(range(len(rows))))
        return [r["tag"] for r in rows]

    def assert_fails(self, message):
        result = self.merge()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(self.out))
        self.assertEqual(sorted(os.listdir(self.run_dir)), ["list", "parts"], "a half-merged file was left")

    def test_shards_are_put_back_in_the_walks_order(self):
        self.listing(5)
        self.part("shard-0-of-2.job-3.attempt-0.jsonl", row(1, "a") + row(4, "a"))
        self.part("shard-1-of-2.job-3.attempt-0.jsonl", row(0, "b") + spaced_row(2, "b") + row(3, "b"))
        self.assertEqual(self.merged_tags(), ["b", "a", "b", "b", "a"])

    def test_the_latest_attempt_gives_the_row_a_later_job_before_a_later_restart(self):
        self.listing(3)
        self.part("shard-0-of-1.job-9.attempt-0.jsonl", row(0, "9.0") + row(1, "9.0") + row(2, "9.0"))
        self.part("shard-0-of-1.job-9.attempt-1.jsonl", row(1, "9.1") + row(2, "9.1"))
        self.part("shard-0-of-1.job-10.attempt-0.jsonl", row(2, "10.0"))
        self.assertEqual(self.merged_tags(), ["9.0", "9.1", "10.0"])

    def test_a_row_cut_off_by_a_stop_is_left_out(self):
        self.listing(3)
        self.part("shard-0-of-1.job-1.attempt-0.jsonl", row(0, "first") + row(1, "first")[:-9])
        self.part("shard-0-of-1.job-1.attempt-1.jsonl", row(1, "second") + row(2, "second"))
        self.assertEqual(self.merged_tags(), ["first", "second", "second"])

    def test_parts_of_one_mode_merge_whatever_the_mode(self):
        for columns in ((), ("history",), ("evidence",), ("history", "evidence")):
            with self.subTest(columns=columns):
                self.setUp()
                self.listing(3)
                self.part("shard-0-of-2.job-1.attempt-0.jsonl", mode_row(0, *columns) + mode_row(2, *columns))
                self.part("shard-1-of-2.job-1.attempt-0.jsonl", mode_row(1, *columns))
                self.part("shard-1-of-2.job-1.attempt-1.jsonl", b"")
                result = self.merge()
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(self.out, "rb") as f:
                    self.assertEqual([json.loads(line)["index"] for line in f], [0, 1, 2])

    def test_every_way_of_not_making_one_run_fails(self):
        cases = [
            ("a shard without a part", 3,
             {"shard-0-of-2.job-1.attempt-0.jsonl": row(0, "") + row(1, "") + row(2, "")},
             "no part of shard(s) [1] of 2"),
            ("an index in no part", 4,
             {"shard-0-of-2.job-1.attempt-0.jsonl": row(0, "") + row(3, ""),
              "shard-1-of-2.job-1.attempt-0.jsonl": row(1, "")},
             "no row of index 2"),
            ("the list's last paths in no part", 5,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, "") + row(1, "")},
             "no row of index 2 to 4"),
            ("a cut-off row that no later attempt gives", 2,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, "") + row(1, "")[:-1]},
             "no row of index 1"),
            ("an index in two shards", 2,
             {"shard-0-of-2.job-1.attempt-0.jsonl": row(0, "") + row(1, ""),
              "shard-1-of-2.job-1.attempt-0.jsonl": row(1, "")},
             "index 1 given by shards 0 and 1"),
            ("an index beyond the list", 1,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, "") + row(1, "")},
             "index 1 beyond the 1 paths"),
            ("an index twice in one part", 2,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, "") + row(0, "") + row(1, "")},
             "index 0 after 0"),
            ("a line that is not a row", 2,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, "") + b"retuscan-scan: usage\n"},
             "not a row of the scanner's JSONL"),
            ("a row whose index is not a number", 2,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, "") + b'{"index":true,"path":"p1"}\n'},
             "not a row of the scanner's JSONL"),
            ("parts of two counts of shards", 1,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, ""), "shard-0-of-2.job-2.attempt-0.jsonl": b""},
             "holds parts of [1, 2] shards"),
            ("a plain part beside an --evidence part", 2,
             {"shard-0-of-2.job-1.attempt-0.jsonl": mode_row(0),
              "shard-1-of-2.job-1.attempt-0.jsonl": mode_row(1, "evidence")},
             "parts of different modes, whose rows do not make one run: --evidence: "
             "shard-1-of-2.job-1.attempt-0.jsonl; plain: shard-0-of-2.job-1.attempt-0.jsonl"),
            ("a requeued attempt run with --history where the first had both", 2,
             {"shard-0-of-1.job-1.attempt-0.jsonl": mode_row(0, "history", "evidence"),
              "shard-0-of-1.job-1.attempt-1.jsonl": mode_row(1, "history")},
             "--history: shard-0-of-1.job-1.attempt-1.jsonl; --history --evidence: shard-0-of-1.job-1.attempt-0.jsonl"),
            ("parts of three modes, an empty one among them", 3,
             {"shard-0-of-3.job-1.attempt-0.jsonl": mode_row(0, "history"),
              "shard-1-of-3.job-1.attempt-0.jsonl": mode_row(1, "evidence"),
              "shard-2-of-3.job-1.attempt-0.jsonl": mode_row(2),
              "shard-2-of-3.job-1.attempt-1.jsonl": b""},
             "--evidence: shard-1-of-3.job-1.attempt-0.jsonl; --history: shard-0-of-3.job-1.attempt-0.jsonl; "
             "plain: shard-2-of-3.job-1.attempt-0.jsonl"),
            ("a file in the parts not named as one", 1,
             {"shard-0-of-1.job-1.attempt-0.jsonl": row(0, ""), "shard-0.jsonl": b""},
             "is not named as a part"),
        ]
        for name, listed, parts, message in cases:
            with self.subTest(name):
                self.setUp()
                self.listing(listed)
                for part, data in parts.items():
                    self.part(part, data)
                self.assert_fails(message)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
