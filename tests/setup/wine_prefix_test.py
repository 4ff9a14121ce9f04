#!/usr/bin/env python3
"""The Wine set-up of scripts/wine-env.sh and the prefixes it is given: the user's own prefix used as it
is, never deleted or written; one that cannot be used refused with the reason; and the project's own
prefix, in the build folder, made when it is missing. Wine itself is stood in for by programs that
record how they were called, so nothing here starts a Wine session.

Usage: wine_prefix_test.py REPO_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

WINE_ENV = os.path.join(sys.argv[1], "scripts", "wine-env.sh")
RECORDER = """#!/bin/sh
echo "$(basename "$0") $*" >> "$WINE_CALLS"
[ "$(basename "$0")" = wineboot ] && mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" && : > "$WINEPREFIX/system.reg"
exit 0
"""


class WinePrefix(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = folder.name
        self.build = os.path.join(self.root, "build")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        for name in ("wine", "wineboot", "wineserver"):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(RECORDER)
            os.chmod(path, 0o755)
        self.calls = os.path.join(self.root, "calls")
        self.env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "HOME": self.root, "WINE_CALLS": self.calls,
                    "RETUSCAN_BUILD": self.build}

    def users_prefix(self):
        """A prefix as Wine leaves it, with a program the user installed."""
        prefix = os.path.join(self.root, "my-prefix")
        program = os.path.join(prefix, "drive_c", "Program Files", "Editor", "editor.exe")
        os.makedirs(os.path.dirname(program))
        for path, text in ((program, "the user's program"), (os.path.join(prefix, "system.reg"), "WINE REGISTRY")):
            with open(path, "w") as f:
                f.write(text)
        return prefix

    def wine_prefix(self, **env):
        """Runs wine_prefix as the scripts do; gives its status, its error output and the WINEARCH it left."""
        done = subprocess.run(["bash", "-c", 'source "$1" && wine_prefix && echo "WINEARCH=${WINEARCH:-}"', "-",
                               WINE_ENV], env={**self.env, **env}, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stderr, done.stdout.strip()

    def wine_calls(self):
        return open(self.calls).read().splitlines() if os.path.exists(self.calls) else []

    def snapshot(self, folder):
        return {os.path.join(d, n): open(os.path.join(d, n)).read() for d, _, names in os.walk(folder) for n in names}

    def test_the_users_prefix_is_used_as_it_is(self):
        prefix = self.users_prefix()
        before = self.snapshot(prefix)
        status, errors, out = self.wine_prefix(WINEPREFIX=prefix)
        self.assertEqual(status, 0, errors)
        self.assertEqual(self.snapshot(prefix), before, "nothing in the prefix deleted, changed or added")
        self.assertEqual(self.wine_calls(), [], "no Wine program run on the user's prefix")
        self.assertEqual(out, "WINEARCH=", "the prefix's own architecture, whatever it is")

    def test_what_cannot_be_used_as_it_is_is_refused_with_the_reason(self):
        missing = os.path.join(self.root, "no-such-prefix")
        not_a_prefix = os.path.join(self.root, "documents")
        os.makedirs(not_a_prefix)
        with open(os.path.join(not_a_prefix, "letter.txt"), "w") as f:
            f.write("keep me")
        cases = [
            ("a prefix that does not exist", {"WINEPREFIX": missing}, "not a Wine prefix"),
            ("a folder that is no prefix", {"WINEPREFIX": not_a_prefix}, "not a Wine prefix"),
            ("a Wine desktop asked of the user's prefix", {"WINEPREFIX": self.users_prefix(),
                                                            "RETUSCAN_WINE_DESKTOP": "800x600"}, "RETUSCAN_WINE_DESKTOP"),
        ]
        for what, env, reason in cases:
            with self.subTest(what):
                before = self.snapshot(env["WINEPREFIX"]) if os.path.exists(env["WINEPREFIX"]) else None
                status, errors, _ = self.wine_prefix(**env)
                self.assertNotEqual(status, 0)
                self.assertIn(reason, errors)
                self.assertIn(env["WINEPREFIX"], errors)
                after = self.snapshot(env["WINEPREFIX"]) if os.path.exists(env["WINEPREFIX"]) else None
                self.assertEqual(after, before, "left as it was")
                self.assertEqual(self.wine_calls(), [])

    def test_the_projects_own_prefix_is_made_in_the_build_folder(self):
        status, errors, out = self.wine_prefix()
        self.assertEqual(status, 0, errors)
        own = os.path.join(self.build, "wine-prefix")
        self.assertEqual(open(os.path.join(own, ".retuscan-ready")).read().strip(), "desktop=none")
        self.assertIn("wineboot -i", self.wine_calls())
        self.assertEqual(out, "WINEARCH=win32")
        # Made once: a second start finds it ready.
        os.unlink(self.calls)
        self.assertEqual(self.wine_prefix()[0], 0)
        self.assertEqual(self.wine_calls(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
