#!/usr/bin/env python3
"""The README's examples of the scanner, run as they are written, in a folder that holds only what a
fresh clone holds (its scripts and tests), with the real pictures already fetched.

- A block's `$ COMMAND` lines run one after another in that folder; the lines that follow a command up
  to the next are what it prints, and must be what it prints now. A command marked "folded here"
  prints one JSON object, folded over several lines in the README: the two objects must be equal.
  One marked "in a terminal of N columns" runs in a pseudo-terminal of that width.
- The GNU parallel recipe runs over the README's own demo folder in place of `/archive`, and its
  merged parts must be the rows of one run over the same list.

Usage: readme_examples_test.py RETUSCAN_SCAN REPO
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SCANNER = os.path.abspath(sys.argv[1])
REPO = os.path.abspath(sys.argv[2])
FOLDED = "# one line, folded here"
IN_TERMINAL = re.compile(r"# in a terminal of (\d+) columns")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_cases import on_terminal_of  # noqa: E402


def indented_blocks(text):
    """The README's code blocks: runs of lines indented by four spaces, without the indent."""
    blocks, block = [], []
    for line in text.splitlines():
        if line.startswith("    "):
            block.append(line[4:])
        elif block and line.strip() == "":
            block.append("")
        else:
            if block:
                blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return [[line for line in b] for b in blocks]


def shell_examples(blocks):
    """[(command, printed lines)] of the blocks whose lines start with a prompt."""
    examples = []
    for block in blocks:
        if not block[0].startswith("$ "):
            continue
        for line in block:
            if line.startswith("$ "):
                examples.append((line[2:], []))
            elif examples:
                examples[-1][1].append(line)
    return [(command, "\n".join(printed).rstrip("\n")) for command, printed in examples]


def recipe_with(blocks, word):
    """The lines of the one block (without a prompt) whose lines use `word`."""
    found = [b for b in blocks if not b[0].startswith("$ ") and any(word in line for line in b)]
    if len(found) != 1:
        raise AssertionError(f"the README has {len(found)} recipes that use {word}")
    return [line for line in found[0] if line.strip()]


def without_comment(command):
    """The command without a trailing `# ...` remark, as bash would read it."""
    return command.split("   #")[0].rstrip() if "   #" in command else command


class ReadmeExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
            cls.blocks = indented_blocks(f.read())
        cls.clone = tempfile.mkdtemp(prefix="readme-examples-")
        # What a fresh clone holds that the examples use, and the pictures that the first example
        # fetches, so that it finds them there and needs no network.
        for name in ("scripts", "tests"):
            os.symlink(os.path.join(REPO, name), os.path.join(cls.clone, name))
        os.makedirs(os.path.join(cls.clone, "build"))
        shutil.copytree(os.path.join(REPO, "build", "real-pictures"), os.path.join(cls.clone, "build", "real-pictures"))
        cls.env = dict(os.environ, PATH=os.path.dirname(SCANNER) + os.pathsep + os.environ["PATH"],
                       HOME=cls.clone, LC_ALL="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.clone)

    def run_in_clone(self, command):
        done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=self.clone, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        self.assertEqual(done.returncode, 0, f"{command}\n{done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8")

    def test_shell_examples_print_what_the_readme_shows(self):
        examples = shell_examples(self.blocks)
        self.assertTrue(examples, "the README shows no example")
        for command, shown in examples:
            with self.subTest(command=command):
                terminal = IN_TERMINAL.search(command)
                if terminal:
                    env = {k: v for k, v in self.env.items() if k != "COLUMNS"}
                    lines = on_terminal_of(int(terminal.group(1)), ["bash", "-c", command], self.clone, env)
                    printed = "\n".join(lines)
                else:
                    printed = self.run_in_clone(command).rstrip("\n")
                if FOLDED in command:
                    unfolded = json.loads(" ".join(line.strip() for line in shown.splitlines()))
                    row = json.loads(printed)
                    # The time the copy was made differs from machine to machine, and the scanner's
                    # version and its tables' digest from release to release; that they are there does not.
                    for varying in ("mtime", "scanner_version", "signature_tables"):
                        self.assertIn(varying, unfolded)
                        row[varying] = unfolded[varying]
                    self.assertEqual(row, unfolded)
                else:
                    self.assertEqual([line.rstrip() for line in printed.splitlines()],
                                     [line.rstrip() for line in shown.splitlines()])

    def test_parallel_recipe_gives_the_rows_of_one_run(self):
        # The demo folder of the first example, whichever test runs first.
        self.run_in_clone(without_comment(shell_examples(self.blocks)[1][0]))
        recipe = recipe_with(self.blocks, "parallel")
        for line in recipe:
            self.run_in_clone(line.replace("/archive", "demo"))
        with open(os.path.join(self.clone, "run", "all.jsonl"), encoding="utf-8") as f:
            merged = [json.loads(line) for line in f]
        one_run = self.run_in_clone("retuscan-scan -j 4 --format jsonl -0 --files-from run/list")
        self.assertEqual(merged, [json.loads(line) for line in one_run.splitlines()])
        self.assertEqual(len(merged), 3)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
