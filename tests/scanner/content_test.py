"""retuscan-scan --content on pictures made here from pristine photographs: the clear cases of a
second compression are found, with the first one's quality; single compressions, and second ones
at or below the first's quality, are never called compressed twice, nor ever "single"."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compression_chains as chains  # noqa: E402

SCANNER = REPO = None
# One package's photographs keep the test to seconds; the figures script takes them all.
PACKAGES = {"mate-backgrounds"}
SINGLE = [(q,) for q in (50, 60, 70, 80, 90, 100)]
CLEAR = [(q1, 90) for q1 in (50, 60, 70, 80)]
# A first save finer than the last leaves no period: at most "no sign", never "single".
HIDDEN = [(95, 90)]


class DoubleCompressionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        photos = os.path.join(REPO, "build", "wallpaper-photos")
        names = chains.photo_names(os.path.join(REPO, "tests", "scanner", "wallpaper_photos.tsv"), PACKAGES)
        cls.made = chains.make_set(photos, names, [4], SINGLE + CLEAR + HIDDEN, cls.tmp.name)
        cls.pieces = chains.content_pieces(SCANNER, sorted(cls.made.values()))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def found(self, chain):
        return {name: self.pieces[path] for (name, _, c), path in self.made.items() if c == chain}

    def test_each_clear_second_compression_is_found_with_the_first_quality(self):
        for chain in CLEAR:
            for name, piece in self.found(chain).items():
                with self.subTest(chain=chain, photo=name):
                    self.assertEqual(chains.verdict(piece), "twice", piece["detail"])
                    # Neighbouring IJG qualities share the low-frequency steps that the estimate reads.
                    self.assertLessEqual(abs(piece["quality"] - chain[0]), 3, piece["detail"])

    def test_a_single_compression_is_never_called_a_second(self):
        for chain in SINGLE:
            for name, piece in self.found(chain).items():
                with self.subTest(chain=chain, photo=name):
                    self.assertEqual(chains.verdict(piece), "no-sign", piece["detail"])

    def test_a_finer_first_save_is_not_seen_and_not_called_single(self):
        for chain in HIDDEN:
            for name, piece in self.found(chain).items():
                with self.subTest(chain=chain, photo=name):
                    self.assertIn(chains.verdict(piece), ("no-sign", "undetermined"), piece["detail"])
                    self.assertNotIn("single", piece["detail"])

    def test_what_cannot_be_weighed_is_undetermined(self):
        tiny = os.path.join(self.tmp.name, "tiny.ppm")
        chains.subprocess.run(["convert", "-size", "64x48", "plasma:", "-depth", "8", tiny], check=True,
                              env=chains.SYSTEM_ENV, timeout=chains.TIMEOUT)
        png = os.path.join(self.tmp.name, "not-a-jpeg.png")
        chains.subprocess.run(["convert", tiny, png], check=True, env=chains.SYSTEM_ENV, timeout=chains.TIMEOUT)
        cut = os.path.join(self.tmp.name, "cut.jpg")
        with open(sorted(self.made.values())[0], "rb") as f:
            whole = f.read()
        with open(cut, "wb") as f:
            f.write(whole[:600])
        pieces = chains.content_pieces(SCANNER, [chains.compressed(tiny, [50, 90], tiny + ".jpg"), png, cut])
        self.assertEqual(chains.verdict(pieces[tiny + ".jpg"]), "undetermined")
        self.assertIn("too few blocks", pieces[tiny + ".jpg"]["detail"])
        self.assertIsNone(pieces[png], "a PNG has no coefficients to weigh")
        self.assertEqual(chains.verdict(pieces[cut]), "undetermined")

    def test_the_piece_stays_out_of_who_saved_the_file(self):
        path = self.made[next(key for key in self.made if key[2] == CLEAR[0])]
        result = chains.subprocess.run([SCANNER, "--format", "jsonl", "--content", path], capture_output=True,
                                       timeout=chains.TIMEOUT)
        self.assertEqual(result.returncode, 0)
        row = chains.json.loads(result.stdout)
        # It decides edited, and why says so; who saved the file is the tables' answer alone.
        self.assertEqual((row["saved_by"], row["saved_by_kind"], row["edited"]), ("IJG libjpeg", "encoder", "yes"))
        self.assertNotIn("DCT", row["why"].split("edited:")[0])
        self.assertIn("edited: yes, content: DCT histograms: compressed at least twice", row["why"])

    def test_every_output_form_gives_the_piece(self):
        paths = [self.made[next(key for key in self.made if key[2] == chain)] for chain in (CLEAR[0], SINGLE[0])]
        run = lambda *args: chains.subprocess.run([SCANNER, *args, *paths], capture_output=True, check=True,
                                                  timeout=chains.TIMEOUT).stdout.decode("utf-8")
        details = [self.pieces[path]["detail"] for path in paths]
        header, *rows = run("--content", "--format", "tsv").splitlines()
        self.assertEqual(header.split("\t")[-6:], ["saved_by", "device", "edited", "why", "content", "kind"])
        self.assertEqual([row.split("\t")[-2] for row in rows], details)
        table = run("--content").splitlines()
        self.assertIn("CONTENT", table[0])
        for row, detail in zip(table[1:], details):
            self.assertIn(detail[:20], row)
        rows = [chains.json.loads(line) for line in run("--content", "--format", "jsonl").splitlines()]
        self.assertEqual([row["content"] for row in rows], details)
        # Without --content the coefficients are not read, and the forms keep their columns.
        self.assertNotIn("content", run("--evidence", "--format", "tsv").splitlines()[0])
        for line in run("--evidence", "--format", "jsonl").splitlines():
            row = chains.json.loads(line)
            self.assertNotIn("content", row)
            self.assertNotIn("content", [piece["kind"] for piece in row["evidence"]])

    def test_rows_of_another_mode_are_not_skipped(self):
        path = self.made[next(key for key in self.made if key[2] == CLEAR[0])]
        rows = {}
        for mode in ("--evidence", "--content"):
            rows[mode] = os.path.join(self.tmp.name, mode.strip("-") + ".jsonl")
            with open(rows[mode], "wb") as f:
                chains.subprocess.run([SCANNER, mode, "--format", "jsonl", path], stdout=f, check=True,
                                      timeout=chains.TIMEOUT)
        for done, mode, kept in ((rows["--evidence"], "--content", 1), (rows["--content"], "--content", 0),
                                 (rows["--content"], "--evidence", 1)):
            with self.subTest(done=done, mode=mode):
                out = chains.subprocess.run([SCANNER, mode, "--format", "jsonl", "--skip-done", done, path],
                                            capture_output=True, check=True, timeout=chains.TIMEOUT).stdout
                self.assertEqual(len(out.splitlines()), kept)


class CameraOriginalTest(unittest.TestCase):
    """Whole pictures as cameras and phones saved them (tests/scanner/camera_originals.tsv, fetched from the
    test data of Debian's source packages): a device's single save is never called a second."""

    def test_no_camera_original_is_called_compressed_twice(self):
        folder = os.path.join(REPO, "build", "camera-originals")
        names = chains.photo_names(os.path.join(REPO, "tests", "scanner", "camera_originals.tsv"))
        paths = [os.path.join(folder, name) for name in names]
        if not all(os.path.exists(path) for path in paths):
            self.skipTest("the camera originals are not fetched: scripts/fetch-real-pictures.sh build/camera-originals "
                          "tests/scanner/camera_originals.tsv")
        pieces = chains.content_pieces(SCANNER, paths)
        for path in paths:
            with self.subTest(original=os.path.basename(path)):
                self.assertEqual(chains.verdict(pieces[path]), "no-sign", pieces[path]["detail"])


if __name__ == "__main__":
    SCANNER, REPO = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
