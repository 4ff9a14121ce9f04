#!/usr/bin/env python3
"""Makes the manual page from its hand-written template, the short help's option lines and the
field reference, the same texts that --help and --help-fields print.

Usage: make_manual_page.py TEMPLATE USAGE_TXT FIELDS_TXT VERSION OUTPUT WIDTH
(WIDTH: the columns that the reference is filled to, as --help-fields fills it)
"""
import re
import sys

from fit_text import fitted


def roff(text):
    """Text as troff prints it: backslashes and minus signs kept, characters beyond ASCII named."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "".join(c if ord(c) < 0x80 else "\\[u%04X]" % ord(c) for c in text)


def preformatted(text):
    # A line that starts with a dot or an apostrophe would be taken for a request.
    return "\n".join("\\&" + line if line else "" for line in roff(text.rstrip("\n")).split("\n"))


def option_list(usage):
    """Each option line of the short help ("  -j, --jobs N     worker threads") as a tagged paragraph."""
    items = []
    for line in usage.split("\n"):
        found = re.match(r"^  (\S.*?)  +(\S.*)$", line)
        if found:
            items.append(".TP\n\\fB%s\\fR\n%s" % (roff(found.group(1)), roff(found.group(2))))
    return "\n".join(items)


def main():
    template, usage, fields, version, output, width = sys.argv[1:7]
    with open(template, encoding="utf-8") as f:
        page = f.read()
    with open(usage, encoding="utf-8") as f:
        page = page.replace("@OPTIONS@", option_list(f.read()))
    with open(fields, encoding="utf-8") as f:
        page = page.replace("@FIELDS@", preformatted(fitted(f.read(), int(width))))
    with open(output, "w", encoding="utf-8") as f:
        f.write(page.replace("@VERSION@", version))


if __name__ == "__main__":
    main()
