#!/usr/bin/env python3
"""Usage: test-summary.py FOLDER

The last words of scripts/test.sh: one line for each part of the run (native, benchmark, release,
Windows), with its tests passed, failed and skipped. A part run by CTest leaves NAME.xml (CTest's
JUnit report) in FOLDER; a part run as commands leaves NAME.status, "passed" or "failed". Cases that
a test skipped inside it (GoogleTest's GTEST_SKIP, Python's unittest skips) are counted too, and the
tests they are in are named, so that a test that passed with its cases skipped does not pass for
whole. A part with neither file was not reached."""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

PARTS = [("native", "ctest"), ("benchmark", "commands"), ("release", "commands"), ("Windows", "ctest")]
# How the test programs say that they skipped cases: GoogleTest's summary and unittest's.
INNER_SKIPS = [re.compile(r"^\[  SKIPPED \] (\d+) tests?, listed below", re.M),
               re.compile(r"^(?:OK|FAILED) \((?:[a-z]+=\d+, )*skipped=(\d+)", re.M)]


def inner_skips(output):
    return sum(int(match) for pattern in INNER_SKIPS for match in pattern.findall(output))


def ctest_line(report):
    passed, failed, skipped, inside = [], [], [], []
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        name, status = case.get("name"), case.get("status")
        if status == "run":
            passed.append(name)
        elif status in ("notrun", "disabled") or case.find("skipped") is not None:
            skipped.append(name)
        else:
            failed.append(name)
        output = case.findtext("system-out") or ""
        if status == "run" and inner_skips(output):
            inside.append(f"{name} {inner_skips(output)}")
    line = f"{len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped"
    if failed:
        line += f" (failed: {', '.join(failed)})"
    if skipped:
        line += f" (skipped: {', '.join(skipped)})"
    if inside:
        line += f"; cases skipped inside passed tests: {', '.join(inside)}"
    return line, bool(failed)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    print("== summary")
    any_failed = False
    for part, form in PARTS:
        report = os.path.join(folder, part + (".xml" if form == "ctest" else ".status"))
        if not os.path.exists(report):
            line, failed = "not run", False
        elif form == "ctest":
            line, failed = ctest_line(report)
        else:
            failed = open(report).read().strip() != "passed"
            line = "failed" if failed else "passed"
        any_failed |= failed
        print(f"{part:<10} {line}")
    return 1 if any_failed else 0


if __name__ == "__main__":
    sys.exit(main())
