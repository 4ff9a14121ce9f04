#!/usr/bin/env python3
"""What the window shows after the identify button for a given file, worked out independently.

verdict(data) gives None when the window shows its notice, else the pair (tool, time) of GBK
bytes that the two value labels hold (either may be empty: a blank label). label_text turns such
bytes into the str that the label's window text holds.

Run as `verdict.py FILE...` to print one line per file.
"""
import sys

AGENT_MARKER = b"softwareAgent="
SCAN_LENGTH = 300
TOOL_START = b'softwareAgent="'
TIME_START = b'when="'
VALUE_END = b'"'
# A marker may spell a double quote as this token ("#" and the GBK bytes of 引号).
QUOTE_TOKEN = b"#\xd2\xfd\xba\xc5"
# The two bytes of 0x80 and above that code page 936 reads alone.
SINGLE_HIGH = {0x80: "\u20ac", 0xFF: "\uf8f5"}


def find_bytes(haystack, needle, start):
    """1-based position of the first needle at or after start, or -1; a plain byte match."""
    if not haystack or not needle:
        return -1
    offset = max(start - 1, 0)
    if len(needle) > len(haystack) - offset:
        return -1
    found = haystack.find(needle, offset)
    return -1 if found < 0 else found + 1


def bytes_mid(data, start, length):
    total = len(data)
    if total == 0:
        return b""
    if start < 1:
        start = 1
    elif start > total:
        return b""
    if length < 1:
        return b""
    length = min(length, total - start + 1)
    return data[start - 1:start - 1 + length]


def bytes_to_text(data):
    return data.split(b"\0", 1)[0]


def text_mid(text, start, length):
    total = len(text)
    if start < 1 or start > total or length < 1:
        return b""
    length = min(length, total - start + 1)
    return text[start - 1:start - 1 + length]


def _fold(byte):
    return byte + 32 if 0x41 <= byte <= 0x5A else byte


def _matches_at(text, place, sought, ignore_case):
    window = text[place:place + len(sought)]
    if window == sought:
        return True
    return ignore_case and all(_fold(a) == _fold(b) for a, b in zip(window, sought))


def find_text(text, sought, start, ignore_case):
    """Like find_bytes, but matches only at character boundaries counted from the start place:
    a byte of 0x80 or above is stepped over together with the byte after it."""
    total = len(text)
    place = max(start - 1, 0)
    while total - place >= len(sought):
        if _matches_at(text, place, sought, ignore_case):
            return place + 1
        if text[place] >= 0x80:
            if place + 1 >= total:  # the byte after the lead byte is the terminator
                return -1
            place += 2
        else:
            place += 1
    return -1


def replace_text(text, sought, replacement):
    if not text or not sought:
        return text
    out, place = bytearray(), 0
    while len(text) - place >= len(sought):
        if text.startswith(sought, place):
            out += replacement
            place += len(sought)
        else:
            step = 2 if text[place] >= 0x80 else 1
            out += text[place:place + step]
            place += step
    return bytes(out + text[place:])


def text_between(text, start_marker, end_marker, start, ignore_case):
    opening = replace_text(start_marker, QUOTE_TOKEN, b'"')
    closing = replace_text(end_marker, QUOTE_TOKEN, b'"')
    i = find_text(text, opening, start, ignore_case)
    if i == -1:
        return b""
    j = i + len(opening)
    k = find_text(text, closing, j, ignore_case)
    if k == -1:
        return b""
    return text_mid(text, j, k - j)


def verdict(data):
    position = find_bytes(data, AGENT_MARKER, 0)
    if position == -1:
        return None
    scan_text = bytes_to_text(bytes_mid(data, position, SCAN_LENGTH))
    return (text_between(scan_text, TOOL_START, VALUE_END, 0, False),
            text_between(scan_text, TIME_START, VALUE_END, 0, False))


def _private_use_pairs():
    """Code page 936 gives the GBK codes that have no character of their own successive
    private-use characters from U+E000: first the three user-defined areas, then the rest in code
    order."""
    trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))
    areas = [[(lead, trail) for lead in range(0xAA, 0xB0) for trail in range(0xA1, 0xFF)],
             [(lead, trail) for lead in range(0xF8, 0xFF) for trail in range(0xA1, 0xFF)],
             [(lead, trail) for lead in range(0xA1, 0xA8) for trail in trails if trail <= 0xA0]]
    taken = {pair for area in areas for pair in area}

    def unassigned(pair):
        try:
            bytes(pair).decode("gbk")
            return False
        except UnicodeDecodeError:
            return pair not in taken

    areas.append([(lead, trail) for lead in range(0x81, 0xFF) for trail in trails if unassigned((lead, trail))])
    pairs = [bytes(pair) for area in areas for pair in area]
    return {pair: chr(0xE000 + i) for i, pair in enumerate(pairs)}


_private_use = None


def label_text(gbk):
    """The str that a label's window text holds for these bytes, as code page 936 reads them.

    A byte below 0x80 is itself; 0x80 is the euro sign and 0xFF U+F8F5. A byte from 0x81 to 0xFE
    takes the byte after it, whatever that is: the pair reads as Python's gbk codec reads it, as
    the private-use character that code page 936 gives a GBK code without a character, or, where
    the second byte cannot follow a lead byte at all, as one U+003F (?); such a byte at the very
    end is one U+003F. That is what Wine 8's MultiByteToWideChar (code page 936, no flags), which
    the labels use, was measured to give for every byte and every pair.
    """
    global _private_use
    out, place = [], 0
    while place < len(gbk):
        byte = gbk[place]
        if byte < 0x80:
            out.append(chr(byte))
            place += 1
        elif byte in SINGLE_HIGH:
            out.append(SINGLE_HIGH[byte])
            place += 1
        else:
            pair = gbk[place:place + 2]
            try:
                out.append(pair.decode("gbk"))
            except UnicodeDecodeError:
                if _private_use is None:
                    _private_use = _private_use_pairs()
                out.append(_private_use.get(pair, "?"))
            place += 2
    return "".join(out)


def describe(data):
    result = verdict(data)
    if result is None:
        return "notice"
    tool, time = result
    return "tool=%r time=%r" % (label_text(tool), label_text(time))


def main(paths):
    for path in paths:
        with open(path, "rb") as f:
            print("%s\t%s" % (path, describe(f.read())))


if __name__ == "__main__":
    main(sys.argv[1:])
