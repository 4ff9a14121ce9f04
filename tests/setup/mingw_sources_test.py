#!/usr/bin/env python3
"""The versions that scripts/build-mingw-deps.sh builds the Windows libraries from: those of the native
build's installed -dev packages; where a mirror lists that source but no longer serves it, the newest
that it serves, said so with both versions; none, with the reason, where no source can be had; and
never libraries that an earlier run built for other versions. dpkg-query, apt-cache and apt-get are
stood in for by programs that answer from a table and record how they were called, so nothing is
fetched; what is built of the stand-in sources fails, and only what the fetching said is looked at.

Usage: mingw_sources_test.py REPO_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(sys.argv[1], "scripts", "build-mingw-deps.sh")

# The native build's packages: -dev package -> (source package, version).
NATIVE = {"zlib1g-dev": ("zlib", "1:1.2.13.dfsg-1+deb12u1"), "libpng-dev": ("libpng1.6", "1.6.39-2+deb12u6"),
          "libjpeg62-turbo-dev": ("libjpeg-turbo", "1:2.1.5-2"), "libexpat1-dev": ("expat", "2.5.0-1+deb12u6"),
          "libexiv2-dev": ("exiv2", "0.27.6-1")}

DPKG_QUERY = """#!/usr/bin/env python3
import json, os, sys
installed = json.load(open(os.environ["FAKE_INSTALLED"]))
form, package = sys.argv[3], sys.argv[4]
if package not in installed:
    sys.exit(1)
source, version = installed[package]
print(form.replace("${db:Status-Status}", "installed").replace("${source:Package}", source)
      .replace("${source:Version}", version).replace("\\\\n", "\\n"), end="")
"""

APT_GET = """#!/usr/bin/env python3
import json, os, sys
with open(os.environ["FAKE_CALLS"], "a") as calls:
    calls.write(" ".join(sys.argv[1:]) + "\\n")
asked = sys.argv[-1]
package, version = asked.split("=", 1)
if asked not in json.load(open(os.environ["FAKE_SERVED"])):
    print(f"E: Failed to fetch http://deb.example/{package}_{version}.dsc  404  Not Found")
    sys.exit(100)
upstream = version.split(":")[-1].rsplit("-", 1)[0]
os.makedirs(f"{package}-{upstream}/debian")
with open(f"{package}-{upstream}/debian/changelog", "w") as f:
    f.write(f"{package} ({version}) bookworm; urgency=medium\\n\\n  * A change.\\n\\n"
            " -- A Maintainer <a@example.org>  Mon, 01 Jan 2024 00:00:00 +0000\\n")
"""


# The mirror lists the native versions and the older ones, whatever it serves.
APT_CACHE = """#!/usr/bin/env python3
import json, os, sys
listed = json.load(open(os.environ["FAKE_LISTED"]))
for version in listed.get(sys.argv[2], []):
    print(f"Package: {sys.argv[2]}\\nVersion: {version}\\n")
"""


class MingwSources(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = folder.name
        # The script finds the build folder beside its own folder, as in a checkout.
        os.makedirs(os.path.join(self.root, "scripts"))
        self.script = os.path.join(self.root, "scripts", "build-mingw-deps.sh")
        shutil.copy(SCRIPT, self.script)
        self.deps = os.path.join(self.root, "build", "deps")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        for name, text in (("dpkg-query", DPKG_QUERY), ("apt-get", APT_GET), ("apt-cache", APT_CACHE)):
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        self.calls = os.path.join(self.root, "calls")
        self.env = {**os.environ, "PATH": bin_dir + os.pathsep + os.environ["PATH"], "FAKE_CALLS": self.calls,
                    "FAKE_INSTALLED": os.path.join(self.root, "installed.json"),
                    "FAKE_SERVED": os.path.join(self.root, "served.json"),
                    "FAKE_LISTED": os.path.join(self.root, "listed.json")}

    def build(self, installed, served):
        listed = {}
        for source, version in list(installed.values()) + [tuple(s.split("=", 1)) for s in served]:
            listed.setdefault(source, []).append(version)
        for name, value in (("installed.json", installed), ("served.json", served), ("listed.json", listed)):
            with open(os.path.join(self.root, name), "w") as f:
                json.dump(value, f)
        return subprocess.run(["bash", self.script], env=self.env, capture_output=True, text=True, timeout=120)

    def asked(self):
        with open(self.calls) as f:
            return [line.split()[-1] for line in f]

    def test_a_native_version_that_is_not_served_gives_the_newest_served_and_says_so(self):
        native = {dev: f"{source}={version}" for dev, (source, version) in NATIVE.items()}
        older = {"zlib1g-dev": "zlib=1:1.2.13.dfsg-1", "libpng-dev": "libpng1.6=1.6.39-2+deb12u5",
                 "libexpat1-dev": "expat=2.5.0-1+deb12u2"}
        cases = [
            ("expat's source served only of an older version", ["libexpat1-dev"]),
            ("three libraries' sources served only of older versions", ["zlib1g-dev", "libpng-dev", "libexpat1-dev"]),
        ]
        for name, missing in cases:
            with self.subTest(name):
                self.setUp()
                served = [native[dev] for dev in NATIVE if dev not in missing] + [older[dev] for dev in missing]
                done = self.build(NATIVE, served)
                for dev in missing:
                    source, version = NATIVE[dev]
                    self.assertIn(f"Debian's source of {source} {version}, the version of the native build's {dev}, cannot be fetched:\n"
                                  "  apt-get: E: Failed to fetch", done.stderr)
                    self.assertIn(f"so {older[dev].replace('=', ' ')}, the newest that apt can fetch, is built for "
                                  "Windows instead", done.stderr)
                self.assertNotIn("nothing was built", done.stderr)
                # The native version is asked for first, each time.
                expected = [asked for dev in NATIVE for asked in [native[dev]] + ([older[dev]] if dev in missing else [])]
                self.assertEqual(self.asked(), expected)

    def test_a_library_of_which_no_source_is_served_stops_the_build(self):
        native = {dev: f"{source}={version}" for dev, (source, version) in NATIVE.items()}
        done = self.build(NATIVE, [asked for dev, asked in native.items() if dev != "libexpat1-dev"])
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("apt cannot fetch any source of expat", done.stderr)
        self.assertIn("1 of the libraries' sources could not be fetched; nothing was built", done.stderr)
        self.assertNotIn("building", done.stdout + done.stderr)

    def test_libraries_built_from_other_versions_are_not_reused(self):
        # What an earlier run left: every library built, expat of an older version than the native one.
        lib = os.path.join(self.deps, "mingw-i686", "lib")
        os.makedirs(lib)
        for archive in ("libz.a", "libpng16.a", "libjpeg.a", "libexpat.a", "libexiv2.a", "libgtest.a"):
            open(os.path.join(lib, archive), "w").close()
        earlier = dict(NATIVE, **{"libexpat1-dev": ("expat", "2.5.0-1+deb12u2")})
        with open(os.path.join(self.deps, "native-versions"), "w") as f:
            f.write("\n".join(f"{name} {earlier[dev][0]} {earlier[dev][1]} {dev}" for name, dev in (
                ("zlib", "zlib1g-dev"), ("libpng", "libpng-dev"), ("libjpeg", "libjpeg62-turbo-dev"),
                ("expat", "libexpat1-dev"), ("exiv2", "libexiv2-dev"))) + "\n")
        done = self.build(NATIVE, [f"{s}={v}" for dev, (s, v) in NATIVE.items() if dev != "libexpat1-dev"])
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("apt cannot fetch any source of expat", done.stderr)
        self.assertEqual(os.listdir(lib) if os.path.exists(lib) else [], [], "libraries of other versions kept")

    def test_a_dev_package_not_installed_is_named(self):
        done = self.build({dev: value for dev, value in NATIVE.items() if dev != "libexiv2-dev"}, [])
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("build-mingw-deps: libexiv2-dev is not installed", done.stderr)
        self.assertFalse(os.path.exists(self.calls), "fetched without knowing every version")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
