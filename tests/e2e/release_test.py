#!/usr/bin/env python3
"""The release archive as a Windows user takes it: unpacked into a folder of its own, its
programs run from there under Wine (the window comes up with its controls and ends with status 0;
the scanner gives its version and a verdict; the evidence window lists a file), the version record carries the project's version,
and the readme and the notices say what they must.

Skipped (status 77) where scripts/check-release.sh has made no archive to check.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from desktop import ProgramRun, driver, run_tests, wait_until, xdotool

ARGS = None
SKIPPED = 77


class UnpackedRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="unpacked release ")
        with zipfile.ZipFile(ARGS.zip) as archive:
            cls.names = sorted(archive.namelist())
            archive.extractall(cls.folder.name)
        cls.unpacked = os.path.join(cls.folder.name, "retuscan-" + ARGS.version)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def read(self, name):
        with open(os.path.join(self.unpacked, name), "rb") as f:
            return f.read()

    def scan(self, *arguments):
        # By its name in the unpacked folder, as a user there types it.
        return subprocess.run(["wine", "retuscan-scan.exe", *arguments], cwd=self.unpacked, capture_output=True,
                              timeout=60)

    def test_the_archive_holds_one_folder_with_the_programs_readme_and_notices(self):
        self.assertEqual(self.names, ["retuscan-%s/%s" % (ARGS.version, n)
                                      for n in ["NOTICES.txt", "README.txt", "retuscan-evidence.exe", "retuscan-scan.exe",
                                                "retuscan.exe"]])

    def test_the_readme_is_in_both_languages_and_says_that_no_trace_proves_nothing(self):
        readme = self.read("README.txt")
        self.assertTrue(readme.startswith(b"\xef\xbb\xbf"), "a byte order mark for Notepad")
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))
        text = readme.decode("utf-8")
        self.assertIn("Retuscan " + ARGS.version, text)
        self.assertIn("“没有发现痕迹”并不能证明图片没有被修改过", text)
        self.assertIn('"no trace found" does not prove that the picture is untouched', text)
        self.assertIn("retuscan-scan.exe --format tsv", text)
        self.assertIn("retuscan-evidence.exe 在它旁边", text)
        self.assertIn("retuscan-evidence.exe, beside\r\n  it, lists every file", text)

    def test_the_notices_cover_the_libraries_of_both_programs(self):
        notices = self.read("NOTICES.txt").decode("utf-8")
        sections = {}
        for block in notices.split("=" * 78 + "\r\n")[1::2]:
            lines = block.split("\r\n")
            if lines[1].startswith("In: "):
                sections[lines[0].split(" ")[0]] = lines[1][4:].split(", ")
        every = ["retuscan.exe", "retuscan-scan.exe", "retuscan-evidence.exe"]
        readers = ["retuscan-scan.exe", "retuscan-evidence.exe"]
        self.assertEqual(sections, {
            "cli11": ["retuscan-scan.exe"], "exiv2": readers, "expat": readers,
            "gcc-mingw-w64": every, "libjpeg-turbo": every, "libpng1.6": ["retuscan.exe", "retuscan-evidence.exe"],
            "mingw-w64": every, "nlohmann-json3": readers, "zlib": every})
        # The libraries built for Windows say whether they are of the versions that the native build
        # links, and which those are.
        said = {}
        for block in notices.split("=" * 78 + "\r\n")[1::2]:
            lines = block.split("\r\n")
            built = [line for line in lines if line.startswith("Built for Windows from ")]
            if built:
                said[lines[0]] = built[0]
        for dev in ("zlib1g-dev", "libpng-dev", "libjpeg62-turbo-dev", "libexpat1-dev", "libexiv2-dev"):
            source, version = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}\t${source:Version}", dev],
                                             capture_output=True, text=True, check=True).stdout.split("\t")
            [(header, line)] = [(h, t) for h, t in said.items() if h.split(" ")[0] == source]
            if header == f"{source} {version}":
                self.assertEqual(line, f"Built for Windows from Debian's source of the version of the Linux build's {dev}")
            else:
                self.assertEqual(line, f"Built for Windows from Debian's source of an older version than the Linux "
                                       f"build's {dev} ({version}), whose source Debian's mirror did not serve")
        self.assertIn("based in part on the work of the Independent JPEG Group", notices)
        self.assertIn("GNU GENERAL PUBLIC LICENSE\r\n                       Version 2", notices)

    def test_the_version_record_and_the_scanner_give_the_version(self):
        record = json.loads(subprocess.run(["exiftool", "-j", "-FileVersion", "-ProductVersion",
                                            os.path.join(self.unpacked, "retuscan.exe")],
                                           capture_output=True, check=True, timeout=60).stdout)[0]
        self.assertEqual((record["FileVersion"], record["ProductVersion"]), (ARGS.version + ".0",) * 2)
        done = self.scan("--version")
        self.assertEqual((done.returncode, done.stdout.strip()), (0, b"retuscan-scan " + ARGS.version.encode()))

    def test_the_scanner_gives_the_windows_verdict_and_reads_the_history(self):
        with open(os.path.join(self.unpacked, "图片.jpg"), "wb") as f:
            f.write(b'\xff\xd8 softwareAgent="Adobe Photoshop 21.0 (Windows)" stEvt:when="2024-01-02T03:04:05"')
        done = self.scan("--format", "jsonl", "--history", "图片.jpg")
        self.assertEqual(done.returncode, 0, done.stderr)
        row = json.loads(done.stdout)
        self.assertEqual((row["path"], row["status"], row["trace"]), ("图片.jpg", "read", True))
        self.assertTrue(row["tool"].startswith("Adobe Photoshop 21.0 (Windows)"), row)
        self.assertIn("history", row)

    def test_the_evidence_window_lists_a_file_named_on_its_command_line(self):
        picture = os.path.join(self.unpacked, "证据.jpg")
        with open(picture, "wb") as f:
            f.write(b'\xff\xd8 softwareAgent="Adobe Photoshop 21.0 (Windows)" stEvt:when="2024-01-02T03:04:05"')
        window = subprocess.Popen(["wine", "retuscan-evidence.exe", "证据.jpg"], cwd=self.unpacked,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def rows():
                return [r for r in driver("ready=30000", "rows", program=ARGS.evidence_driver) if r["kind"] == "row"]

            wait_until(lambda: len(rows()) == 1, "the window lists the file", 60)
            console = json.loads(self.scan("--format", "jsonl", "--evidence", "证据.jpg").stdout)
            self.assertEqual((rows()[0]["c0"], rows()[0]["c3"]), ("证据.jpg", console["why"]))
            driver("close", "gone=20000", program=ARGS.evidence_driver)
            self.assertEqual(window.wait(timeout=30), 0)
        finally:
            if window.poll() is None:
                window.kill()
                window.wait()

    def test_the_window_comes_up_from_the_unpacked_folder_and_ends_with_zero(self):
        with ProgramRun(os.path.join(self.unpacked, "retuscan.exe")) as run:
            texts = [c["text"] for c in run.controls()]
            self.assertIn("鉴  定", texts)
            self.assertIn("不要迷恋我", texts)
            xdotool("key", "alt+F4")
            self.assertEqual(run.end(), 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--evidence-driver", required=True)
    parser.add_argument("--shots", required=True)
    ARGS, rest = parser.parse_known_args()
    if not os.path.isfile(ARGS.zip):
        print("release_test: no %s; scripts/check-release.sh makes it" % ARGS.zip, file=sys.stderr)
        return SKIPPED
    return run_tests("release_test", rest, ARGS.driver, ARGS.shots)


if __name__ == "__main__":
    sys.exit(main())
