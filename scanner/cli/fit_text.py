#!/usr/bin/env python3
"""The field reference refilled to a width, as --help-fields prints it and the manual page holds it.

fields.txt is written in lines of any length; what they are follows from their indents. A line at
the margin begins or continues a paragraph. An indented line with a name, two spaces or more, and a
text ("  index         the item's place") is an entry, whose text hangs at that column; an indented
line without such a gap is an entry whose text hangs where the next, further indented line begins.
Lines indented as far as an entry's text continue it, as a line at the margin continues the one
before it unless that one ends a sentence. A blank line is kept. Each paragraph and entry
is then filled with whole words to the width, so an edit to the reference never has to rewrap it.

Usage: fit_text.py FIELDS_TXT WIDTH  (the refilled text on standard output)
"""
import re
import sys

ENTRY = re.compile(r"^( +)(\S.*?\S|\S)( {2,})(\S.*)$")


def blocks(text):
    """Each paragraph or entry as (first line's lead, continuation's lead, words); None for a blank."""
    found = []
    current = None  # [lead, hang, words, indent]
    previous = ""
    for line in text.split("\n"):
        ended, previous = previous.rstrip().endswith("."), line
        indent = len(line) - len(line.lstrip(" "))
        if not line.strip():
            current = None
            found.append(None)
            continue
        if current is not None:
            hang = current[1]
            if hang is None and indent > current[3]:
                current[1] = " " * indent
                hang = current[1]
            # At the margin, a sentence that begins a line of the reference begins one here too.
            if hang is not None and indent == len(hang) and (indent > 0 or (current[3] == 0 and not ended)):
                current[2].extend(line.split())
                continue
        entry = ENTRY.match(line) if indent > 0 else None
        if entry:
            lead = entry.group(1) + entry.group(2) + entry.group(3)
            current = [lead, " " * len(lead), entry.group(4).split(), indent]
        elif indent > 0:
            current = [" " * indent, None, line.split(), indent]
        else:
            current = ["", "", line.split(), 0]
        found.append(current)
    return found


def width_of(text):
    # East Asian wide characters take two columns, as a terminal shows them.
    return sum(2 if 0x1100 <= ord(c) and (ord(c) <= 0x115F or 0x2E80 <= ord(c) <= 0xA4CF or
                                         0xAC00 <= ord(c) <= 0xD7A3 or 0xF900 <= ord(c) <= 0xFAFF or
                                         0xFF00 <= ord(c) <= 0xFF60) else 1 for c in text)


def fill(lead, hang, words, width):
    lines, line = [], lead
    at_start = True
    for word in words:
        if not at_start and width_of(line) + 1 + width_of(word) > width:
            lines.append(line)
            line, at_start = hang, True
        line += word if at_start else " " + word
        at_start = False
    lines.append(line)
    return lines


def fitted(text, width):
    out = []
    for block in blocks(text.rstrip("\n")):
        if block is None:
            out.append("")
            continue
        lead, hang, words, indent = block
        out.extend(fill(lead, hang if hang is not None else " " * (indent + 2), words, width))
    return "\n".join(out) + "\n"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(fitted(f.read(), int(sys.argv[2])))


if __name__ == "__main__":
    main()
