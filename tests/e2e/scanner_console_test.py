#!/usr/bin/env python3
"""retuscan-scan.exe in a console made for it alone, as Explorer makes one for files dropped on its
icon: its rows, then a line that asks for a key, and it waits for one before the console closes,
ending with the status that a run from a shell gives; with its output in a file it does not wait.

Run by ctest under run_windows_tests (scripts/wine-env.sh), which provides the prefix and display.
"""
import argparse
import ctypes
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
ASKED = "Press any key to close this window."
IN_OPEN = 0x20


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def wait_until_opened(folder, started, seconds=60):
    """Starts the run with `started` and waits until it opens `folder`: the scanner walks what it was
    given only once it has looked at its console."""
    libc = ctypes.CDLL(None, use_errno=True)
    watch = libc.inotify_init1(os.O_CLOEXEC)
    assert watch >= 0, os.strerror(ctypes.get_errno())
    try:
        assert libc.inotify_add_watch(watch, folder.encode(), IN_OPEN) >= 0, os.strerror(ctypes.get_errno())
        process = started()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            # Only openings are watched: any event is one.
            if select.select([watch], [], [], max(0, deadline - time.monotonic()))[0] and os.read(watch, 4096):
                return process
        raise AssertionError("the scanner did not open %s" % folder)
    finally:
        os.close(watch)


class ConsoleHost:
    """The console host's requests and answers, over its pipes."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen(["wine", ARGS.console_host, *arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                        encoding="utf-8")
        assert self.process.stdout.readline() == "started\n"
        # Whether the console was joined before the program had written to it: perhaps while it looked.
        self.joined_early = False

    def ask(self, request):
        self.process.stdin.write(request + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().rstrip("\n")

    def screen(self):
        """The console's lines up to the last one written to."""
        self.process.stdin.write("screen\n")
        self.process.stdin.flush()
        lines = []
        for line in self.process.stdout:
            if line == ".\n":
                break
            lines.append(line.rstrip("\n"))
        while lines and lines[-1] == "":
            lines.pop()
        self.joined_early = self.joined_early or not lines
        return lines

    def until(self, condition, what, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = condition()
            if found is not None:
                return found
            time.sleep(0.05)
        raise AssertionError("no %s in time" % what)

    def until_asked(self):
        """The console's lines once the program asks for a key; None where it ended without asking."""
        def asked():
            screen = self.screen()
            if ASKED in screen:
                return screen
            return False if self.ask("state") != "running" else None
        return self.until(asked, "line asking for a key") or None

    def until_ended(self, what):
        return self.until(lambda: (lambda state: None if state == "running" else state)(self.ask("state")), what)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


class ConsoleOfItsOwn(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="scanner-console-")
        self.folder = os.path.join(self.root, "dropped")
        os.mkdir(self.folder)
        shutil.copy(ARGS.placeholder, os.path.join(self.folder, "picture.png"))

    def tearDown(self):
        shutil.rmtree(self.root)

    @staticmethod
    def from_a_shell(*arguments):
        done = subprocess.run(["wine", ARGS.program, *arguments], capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode("utf-8")

    def asked_then_ended(self, host, status):
        """The console's lines once the program asks for a key, after it ended on one with `status`."""
        screen = host.until_asked()
        self.assertIsNotNone(screen, "ended without asking for a key")
        self.assertEqual(screen[-1], ASKED)
        self.assertEqual(host.ask("state"), "running")
        self.assertEqual(host.ask("key"), "pressed")
        self.assertEqual(host.until_ended("end after the key"), "exited %d" % status)
        return screen

    def test_dropped_files_are_scanned_and_the_console_waits_for_a_key(self):
        folder = windows_path(self.folder)
        for name, dropped, status in (("every file read", [folder], 0),
                                      ("a file gone before the run", [folder, folder + "\\gone.png"], 1)):
            with self.subTest(name):
                self.assertEqual(self.from_a_shell(*dropped)[0], status)
                host = wait_until_opened(self.folder, lambda: ConsoleHost(ARGS.program, *dropped))
                try:
                    screen = self.asked_then_ended(host, status)
                    self.assertIn("  " + windows_path(os.path.join(self.folder, "picture.png")), screen)
                finally:
                    host.close()

    def test_a_start_without_files_shows_the_help_and_waits_for_a_key(self):
        status, helped = self.from_a_shell("--help")
        # The program does not open anything to say when it is past its look at the console; a run
        # that ended without asking is taken for a fault only where the console was not joined before
        # the program wrote to it.
        for attempt in range(3):
            host = ConsoleHost(ARGS.program)
            try:
                screen = host.until_asked()
                if screen is None and host.joined_early:
                    continue
                self.assertEqual(screen, [line.rstrip(" ") for line in helped.splitlines()] + [ASKED])
                self.assertEqual(host.ask("key"), "pressed")
                self.assertEqual(host.until_ended("end after the key"), "exited %d" % status)
                return
            finally:
                host.close()
        self.fail("ended without asking for a key, three times")

    def test_output_to_a_file_ends_without_waiting(self):
        status, rows = self.from_a_shell(windows_path(self.folder))
        written = os.path.join(self.root, "rows.txt")
        host = ConsoleHost("--output", windows_path(written), ARGS.program, windows_path(self.folder))
        try:
            self.assertEqual(host.until_ended("end without a key"), "exited %d" % status)
            self.assertNotIn(ASKED, host.screen())
        finally:
            host.close()
        with open(written, encoding="utf-8") as f:
            self.assertEqual(f.read(), rows)

    def test_a_run_from_a_unix_terminal_does_not_wait(self):
        """Wine's console for a Unix terminal is the program's alone as well, but the terminal stays."""
        main, side = pty.openpty()
        run = subprocess.Popen(["wine", ARGS.program, windows_path(self.folder)], stdin=side, stdout=side,
                               stderr=side, start_new_session=True)
        os.close(side)
        shown = bytearray()
        try:
            # The terminal's text is read as it comes, so that the program is never held up writing;
            # the terminal reads as ended (EIO) once the program has closed its side.
            closed = False
            while not closed and select.select([main], [], [], 60)[0]:
                try:
                    chunk = os.read(main, 65536)
                except OSError:
                    chunk = b""
                closed = not chunk
                shown += chunk
            self.assertTrue(closed, "still on the terminal after its rows: %r" % bytes(shown[-200:]))
            self.assertEqual(run.wait(timeout=60), 0, shown.decode("utf-8", "replace"))
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
            os.close(main)
        self.assertIn(b"picture.png", shown)
        self.assertNotIn(ASKED.encode(), shown)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--console-host", required=True)
    parser.add_argument("--placeholder", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
