#!/usr/bin/env python3
"""The preview tool refuses a file that a byte set cannot hold, 2 GiB or more, by its size: it answers
at once and without reading it into memory. The file is sparse, so it costs no disk.

usage: preview_size_test.py PICTURE_PREVIEW SCRATCH_FOLDER
"""
import os
import resource
import subprocess
import sys
import unittest

PREVIEW, SCRATCH = None, None
# Reading the file would hold its 2 GiB; the tool itself, sanitisers and all, holds a few dozen MiB.
MOST_KIB_WITHOUT_READING = 256 * 1024
# The refusal takes milliseconds; the read that it replaces took about a minute.
SECONDS_TO_ANSWER = 20


class PreviewRefusesByTheSize(unittest.TestCase):
    def test_a_file_of_two_gibibytes_is_refused_before_it_is_read(self):
        os.makedirs(SCRATCH, exist_ok=True)
        path = os.path.join(SCRATCH, "two-gibibytes.jpg")
        with open(path, "wb") as f:
            f.write(b"\xFF\xD8\xFF\xE0")
            f.truncate(2 << 30)
        try:
            written = [os.path.join(SCRATCH, name) for name in ("decoded.png", "box.png")]
            done = subprocess.run([PREVIEW, path, *written], capture_output=True, timeout=SECONDS_TO_ANSWER)
        finally:
            os.remove(path)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn(b"larger than a byte set holds", done.stderr)
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, MOST_KIB_WITHOUT_READING)


if __name__ == "__main__":
    PREVIEW, SCRATCH = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
