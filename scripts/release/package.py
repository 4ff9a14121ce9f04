#!/usr/bin/env python3
"""Puts the release together from a release build: the three programs, the readme with the version,
and the notices of every library that went into any of the programs, in one zip whose bytes depend on
nothing but those files and the commit's time.

What went in is read from the build, not listed by hand: the archives and objects in each link's
map, and the headers outside the source tree that ninja recorded for every object (header-only
libraries leave no archive). Each is traced to the Debian source package it came from: those that
scripts/build-mingw-deps.sh built, through their installed files; the toolchain's and the system's,
through dpkg. A file that cannot be traced stops the release.

Usage: package.py BUILD_DIR DEPS_DIR SOURCE_DIR OUT_DIR
"""
import datetime
import glob
import hashlib
import os
import re
import subprocess
import sys
import zipfile

PROGRAMS = {"retuscan.exe": "app/retuscan.exe", "retuscan-scan.exe": "scanner/retuscan-scan.exe",
            "retuscan-evidence.exe": "evidence-window/retuscan-evidence.exe"}
HERE = os.path.dirname(os.path.abspath(__file__))
COMMON_LICENSES = "/usr/share/common-licenses"


def fail(message):
    sys.exit("package.py: " + message)


def version_of(build):
    with open(os.path.join(build, "version", "Version.h")) as f:
        return re.search(r'#define RETUSCAN_VERSION_TEXT "([^"]+)"', f.read()).group(1)


def object_dependencies(build):
    """Every object of the build with the files that ninja recorded its compiler reading."""
    listing = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    objects, current = {}, None
    for line in listing.splitlines():
        if line.startswith("    "):
            objects[current].add(os.path.normpath(os.path.join(build, line.strip())))
        elif line.strip():
            current = os.path.normpath(os.path.join(build, line.split(":", 1)[0]))
            objects[current] = set()
    return objects


def linked_files(build, program, objects):
    """What the program's link took in: the archives that gave it members, the objects loaded
    whole, and every file that the compiler read for the objects of its own that went in."""
    found, own_objects = set(), set()
    with open(os.path.join(build, os.path.splitext(program)[0] + ".map"), encoding="utf-8", errors="replace") as f:
        for line in f:
            member = re.match(r"^(\S.*\.a)\(([^)]*)\)$", line.rstrip("\n"))
            loaded = re.match(r"^LOAD (.*\.(?:o|obj))$", line.rstrip("\n"))
            if loaded:
                path = os.path.normpath(os.path.join(build, loaded.group(1)))
                found.add(path)
                own_objects.add(path)
            elif member:
                archive = os.path.normpath(os.path.join(build, member.group(1)))
                found.add(archive)
                # A member of one of the build's own archives, libNAME.a, is an object under NAME.dir.
                target = re.sub(r"^lib|\.a$", "", os.path.basename(archive))
                folder = os.path.join(os.path.dirname(archive), "CMakeFiles", target + ".dir")
                own_objects |= {o for o in objects if is_inside(o, folder) and os.path.basename(o) == member.group(2)}
    for path in own_objects:
        found |= objects.get(path, set())
    return found


def is_inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def built_packages(deps):
    """Each file that build-mingw-deps.sh installed, mapped to the folder of its build's records: the
    Debian source folder it came from, and the native package whose version that source is."""
    owner = {}
    for record in glob.glob(os.path.join(deps, "build-*", "debian-source")):
        manifest = os.path.join(os.path.dirname(record), "install_manifest.txt")
        with open(manifest) as f:
            for line in f:
                owner[os.path.normpath(line.strip())] = os.path.dirname(record)
    return owner


def debian_name_and_version(source):
    with open(os.path.join(source, "debian", "changelog")) as f:
        name, version = re.match(r"^(\S+) \(([^)]+)\)", f.readline()).groups()
    return name, version


def dpkg_owners(paths):
    """Binary package of each path, asked of dpkg in one call: the paths as the compiler named
    them, then the real paths of those that dpkg did not know by that name."""
    owners = {}
    for named in (lambda p: p, os.path.realpath):
        asked = {named(p): p for p in paths if p not in owners}
        if not asked:
            break
        listing = subprocess.run(["dpkg", "-S", *sorted(asked)], capture_output=True, text=True).stdout
        for line in listing.splitlines():
            packages, _, path = line.partition(": ")
            if path in asked and not line.startswith("diversion "):
                owners[asked[path]] = packages.split(",")[0].strip()
    return owners


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().rstrip() + "\n"


def built_texts(source):
    """The package's debian/copyright and the upstream licence files at the top of its source;
    README.ijg holds the Independent JPEG Group's terms."""
    names = sorted(n for n in os.listdir(source) if re.match(r"^(COPYING|LICEN[CS]E)(\.md|\.txt)?$|^README\.ijg$", n))
    return [("debian/copyright", read_text(os.path.join(source, "debian", "copyright")))] + [
        (n, read_text(os.path.join(source, n))) for n in names]


def installed_source(binary):
    """The source package and version of an installed package, as dpkg knows them."""
    return tuple(subprocess.run(["dpkg-query", "-W", "-f=${source:Package}\t${source:Version}", binary],
                                capture_output=True, text=True, check=True).stdout.split("\t"))


def built_package(records):
    with open(os.path.join(records, "debian-source")) as f:
        source = f.read().strip()
    with open(os.path.join(records, "native-package")) as f:
        native, native_version = f.read().split()
    name, version = debian_name_and_version(source)
    # The libraries were built for the native versions of their time: a native package changed since
    # would make the notices say what is no longer so.
    if installed_source(native) != (name, native_version):
        fail("the Windows libraries were built for the native build's %s %s, which is now of %s %s: run "
             "scripts/build-mingw-deps.sh again" % ((native, native_version) + installed_source(native)))
    # The Windows build reads files as the Linux build does only with the same versions; where a
    # mirror no longer served that source, the notices say which was built instead.
    if version == native_version:
        built_from = "the version of the Linux build's %s" % native
    else:
        built_from = "an older version than the Linux build's %s (%s), whose source Debian's mirror did not serve" % (
            native, native_version)
    return name, version, built_texts(source), built_from


def system_package(binary):
    name, version = installed_source(binary)
    copyright = os.path.join("/usr/share/doc", binary, "copyright")
    if not os.path.exists(copyright):
        fail("no copyright file for %s" % binary)
    return name, version, [("/usr/share/doc/%s/copyright" % binary, read_text(copyright))], None


def packages_used(build, deps, source_dir):
    """Debian source name -> its version, its texts, and the programs and files that it gave."""
    objects = object_dependencies(build)
    programs_of = {}  # every file from outside the checkout's own sources and build
    for program in PROGRAMS:
        for path in sorted(linked_files(build, program, objects)):
            if is_inside(path, deps) or not (is_inside(path, source_dir) or is_inside(path, build)):
                programs_of.setdefault(path, set()).add(program)
    built = built_packages(deps)
    system = dpkg_owners([p for p in programs_of if not is_inside(p, deps)])
    origin = {}  # path -> what reads its package: a built source folder, or an installed package
    for path in programs_of:  # in order of program and path: a package's first file names its texts
        if path in built:
            origin[path] = (built_package, built[path])
        elif path in system:
            origin[path] = (system_package, system[path])
    unknown = sorted(set(programs_of) - set(origin))
    if unknown:
        fail("cannot tell which package these came from:\n  " + "\n  ".join(unknown))
    packages, name_of = {}, {}
    for read, key in dict.fromkeys(origin.values()):  # each package read once
        name, version, texts, same_as = read(key)
        name_of[key] = name
        packages.setdefault(name, {"version": version, "texts": texts, "same_as": same_as, "programs": set(),
                                   "files": set()})
    for path, (_, key) in origin.items():
        entry = packages[name_of[key]]
        entry["programs"] |= programs_of[path]
        entry["files"].add(os.path.basename(path))
    return packages


def notices(build, deps, source_dir, version):
    packages = packages_used(build, deps, source_dir)
    out = ["Retuscan %s: notices of the libraries in %s" % (version, ", ".join(PROGRAMS)), "",
           "The programs are linked statically. Each section below is one Debian source package that",
           "went into them, with its licence texts as the package carries them. Their sources are at",
           "https://snapshot.debian.org/ under each package's name and version.", ""]
    out += required_statements(packages)
    referred = set()
    for name in sorted(packages):
        entry = packages[name]
        out += ["=" * 78, "%s %s" % (name, entry["version"]),
                "In: %s" % ", ".join(p for p in PROGRAMS if p in entry["programs"]),
                "Files used: %s" % files_used(entry["files"])]
        if entry["same_as"]:
            out.append("Built for Windows from Debian's source of %s" % entry["same_as"])
        out += ["=" * 78, ""]
        for title, text in entry["texts"]:
            out += ["--- %s ---" % title, text]
            referred |= set(re.findall(COMMON_LICENSES + r"/([A-Za-z0-9.+-]*[A-Za-z0-9+])", text))
    # Debian's GPL and LGPL are links to the latest versions: each text once, under all its names.
    names = {}
    for licence in sorted(referred):
        path = os.path.join(COMMON_LICENSES, licence)
        if os.path.isfile(path):
            names.setdefault(os.path.realpath(path), []).append(path)
    for real, paths in sorted(names.items()):
        out += ["=" * 78, "%s (referred to above as %s)" % (os.path.basename(real), ", ".join(paths)), "=" * 78, "",
                read_text(real)]
    return "\n".join(out)


def files_used(files):
    """The libraries and objects by name; the headers, of which a C++ library has hundreds, counted."""
    linked = sorted(f for f in files if re.search(r"\.(a|o|obj)$", f))
    headers = len(files) - len(linked)
    return ", ".join(linked + (["%d headers" % headers] if headers else []))


def required_statements(packages):
    lines = ["Required statements:"]
    if "libjpeg-turbo" in packages:
        lines.append("- This software is based in part on the work of the Independent JPEG Group.")
    if "exiv2" in packages:
        holders = " and ".join(p for p in PROGRAMS if p in packages["exiv2"]["programs"])
        lines.append("- %s contain%s Exiv2, which is free software under the GNU General Public" % (
            holders, "" if " and " in holders else "s"))
        lines.append("  License, version 2 or later (its text is at the end); its source is Debian's exiv2")
        lines.append("  package named below.")
    return lines + [""]


def windows_text(text):
    """Notepad on older Chinese Windows reads a file without a byte order mark as GBK."""
    return "\ufeff".encode("utf-8") + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def write_zip(path, folder, entries, epoch):
    stamp = datetime.datetime.fromtimestamp(max(epoch, 315532800), datetime.timezone.utc).timetuple()[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(folder + "/" + name, date_time=stamp)
            info.create_system = 0  # MS-DOS: no Unix modes that differ between checkouts
            info.external_attr = 0x20  # the archive attribute, as Windows' own zips have it
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def main():
    build, deps, source_dir, out = (os.path.abspath(a) for a in sys.argv[1:5])
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    version = version_of(build)
    with open(os.path.join(HERE, "readme.txt"), encoding="utf-8") as f:
        readme = f.read().replace("@VERSION@", version)
    entries = []
    for name, built in PROGRAMS.items():
        with open(os.path.join(build, built), "rb") as f:
            entries.append((name, f.read()))
    entries.append(("README.txt", windows_text(readme)))
    entries.append(("NOTICES.txt", windows_text(notices(build, deps, source_dir, version))))
    folder = "retuscan-" + version
    archive = os.path.join(out, folder + "-win32.zip")
    write_zip(archive, folder, entries, epoch)
    sums = []
    for name, data in entries[:len(PROGRAMS)]:
        sums.append("%s  %s" % (hashlib.sha256(data).hexdigest(), name))
    with open(archive, "rb") as f:
        sums.append("%s  %s" % (hashlib.sha256(f.read()).hexdigest(), os.path.basename(archive)))
    with open(os.path.join(out, "SHA256SUMS"), "w") as f:
        f.write("\n".join(sums) + "\n")
    print("\n".join(sums))


if __name__ == "__main__":
    main()
