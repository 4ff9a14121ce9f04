#!/usr/bin/env python3
"""The Debian package of the scanner, made by scripts/package-deb.sh, installed into a root of its
own with `dpkg --root` (the machine's own package database is never touched, and the test needs no
root), run there on the real pictures, and purged.

Usage: package_test.py REPO_DIR BUILD_SCANNER
Exits 77 (skipped) where dpkg-deb is missing.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO, BUILD_SCANNER = sys.argv[1:3]
REAL = os.path.join(REPO, "build", "real-pictures")
INSTALLED = "usr/bin/retuscan-scan"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **options)


def dpkg(root, *args):
    force = ["--force-not-root"] if os.getuid() != 0 else []
    # The root's database is empty: the dependencies are held against the machine's packages below.
    # dpkg logs to the machine's own log whatever the root, unless told otherwise.
    return run("dpkg", "--root=" + root, "--log=" + os.path.join(root, "dpkg.log"), *force, "--force-depends", *args)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        made = run("bash", os.path.join(REPO, "scripts", "package-deb.sh"), cwd=REPO)
        if made.returncode != 0:
            raise AssertionError("package-deb.sh failed:\n" + made.stdout + made.stderr)
        cls.deb = os.path.join(REPO, re.search(r"^package-deb: (\S+\.deb)$", made.stdout, re.M).group(1))
        cls.fields = {name: run("dpkg-deb", "-f", cls.deb, name).stdout.strip()
                      for name in ("Package", "Version", "Depends")}

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="retuscan-deb-root.")
        self.addCleanup(shutil.rmtree, self.root)
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.root, "var/lib/dpkg", folder))
        open(os.path.join(self.root, "var/lib/dpkg/status"), "w").close()
        installed = dpkg(self.root, "-i", self.deb)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.scanner = os.path.join(self.root, INSTALLED)

    def installed_file(self, path):
        return os.path.join(self.root, path)

    def test_installed_scanner_answers_as_the_build_does(self):
        self.assertTrue(os.path.isdir(REAL), "no %s: scripts/fetch-real-pictures.sh puts them there" % REAL)
        args = ["--format", "jsonl", "--history", "--evidence", REAL]
        built, installed = run(BUILD_SCANNER, *args), run(self.scanner, *args)
        self.assertEqual(installed.stderr, "")
        self.assertEqual(installed.returncode, built.returncode)
        self.assertEqual(installed.stdout, built.stdout)
        version = run(self.scanner, "--version")
        self.assertEqual(version.stdout.strip(), "retuscan-scan " + self.fields["Version"])

    def test_manual_page_and_copyright_are_installed(self):
        # The build's own page, which the scanner's tests hold against --help-fields.
        with open(os.path.join(os.path.dirname(BUILD_SCANNER), "retuscan-scan.1")) as built:
            with gzip.open(self.installed_file("usr/share/man/man1/retuscan-scan.1.gz"), "rt") as page:
                self.assertEqual(page.read(), built.read())
        shown = run("man", "-l", "-Tutf8", self.installed_file("usr/share/man/man1/retuscan-scan.1.gz"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        with open(self.installed_file("usr/share/doc/retuscan-scan/copyright")) as copyright:
            self.assertEqual(copyright.readline().strip(),
                             "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")

    def test_depends_names_the_package_of_every_library_the_program_needs(self):
        needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run("objdump", "-p", self.scanner).stdout, re.M)
        self.assertIn("libexiv2.so.27", needed)
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", self.scanner).stdout, re.M))
        depends = {clause.split()[0] for clause in re.split(r"[,|]", self.fields["Depends"])}
        for library in needed:
            self.assertIn(library, found, "the machine lacks " + library)
            self.assertIn(package_of(found[library]), depends, library)

    def test_depends_are_met_by_this_machine(self):
        for clause in self.fields["Depends"].split(","):
            self.assertTrue(any(satisfied(choice.strip()) for choice in clause.split("|")), clause)

    def test_purge_removes_every_file(self):
        purged = dpkg(self.root, "--purge", self.fields["Package"])
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        left = [os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(self.root, "usr"))
                for name in names]
        self.assertEqual(left, [])

    def test_lintian_reports_no_error(self):
        checked = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


def package_of(path):
    """The package that installed a library, under any of the names that the merged /usr gives it."""
    names = {path, os.path.realpath(path)}
    names |= {n[len("/usr"):] for n in names if n.startswith("/usr/")} | {"/usr" + n for n in names}
    for name in sorted(names):
        owner = run("dpkg-query", "-S", name)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0]
    raise AssertionError("no package installed " + path)


def satisfied(choice):
    match = re.fullmatch(r"(\S+)(?: \((<<|<=|=|>=|>>) (\S+)\))?", choice)
    name, relation, version = match.groups()
    have = run("dpkg-query", "-W", "-f=${Version}", name)
    if have.returncode != 0 or not have.stdout:
        return False
    return relation is None or run("dpkg", "--compare-versions", have.stdout, relation.replace("<<", "lt")
                                   .replace(">>", "gt").replace("<=", "le").replace(">=", "ge")
                                   .replace("=", "eq"), version).returncode == 0


if __name__ == "__main__":
    if shutil.which("dpkg-deb") is None:
        print("deb_package skipped: dpkg-deb is missing (Debian's dpkg package), so no package can be made")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
