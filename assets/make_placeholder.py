#!/usr/bin/env python3
"""Writes placeholder.png, the picture the program shows and identifies before anything is dropped.

The identify button is pressed on these bytes at start, so the file is laid out for the byte search: the first
`softwareAgent=` sits at byte 1238, and entry 2's time closes 177 bytes after it. The file is 76258 bytes long; the
IDAT's zlib stream is shaped to land on that size exactly (part of the rows compressed, the rest in stored blocks).

Needs only Python 3 and ImageMagick's `convert` (for rasterising the text). Running it again gives the same bytes.
Usage: make_placeholder.py [output path]   (default: placeholder.png next to this script)
"""
import os
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 160, 220
FILE_SIZE = 76258
MARKER = b"softwareAgent="
MARKER_POSITION = 1238          # 1-based, as the identification counts
WHEN_CLOSE_DISTANCE = 177       # from the marker's first byte to the closing quote of entry 2's time

FONT = "/usr/share/fonts/truetype/arphic/ukai.ttc"   # AR PL UKai, a brush-style face
PROMPT = "请将图片拖入这里"
TOOL = "Adobe Photoshop CC (Windows)"
STAMP = "2018-09-10T12:20:35+08:00"
DOCUMENT_UUID = "3f6c2a1e-8b4d-4e7a-9c15-6d2b0f8a4e31"
INSTANCE_UUID = "b7e94d20-5a3c-4f1b-8e62-1c9d7a0b5f48"

# Corners of the background gradient, 8-bit (red, green, blue).
TOP_LEFT, TOP_RIGHT = (224, 224, 224), (255, 255, 255)
BOTTOM_LEFT, BOTTOM_RIGHT = (72, 70, 70), (158, 157, 157)
TEXT_RED = (251, 7, 13)
SHADOW = (30, 24, 24)
SHADOW_OPACITY = (3, 4)         # as a fraction, so the arithmetic stays in integers


def xmp_packet(toolkit):
    def history_entry(action, instance, extra=""):
        return (f'<rdf:li stEvt:action="{action}" stEvt:instanceID="xmp.iid:{instance}" stEvt:when="{STAMP}" '
                f'stEvt:softwareAgent="{TOOL}"{extra}/>')
    parts = [
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>',
        f'<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="{toolkit}">',
        '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">',
        '<rdf:Description rdf:about=""'
        ' xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
        ' xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"'
        ' xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"'
        ' xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"'
        ' xmlns:dc="http://purl.org/dc/elements/1.1/"'
        f' xmp:CreatorTool="{TOOL}" xmp:CreateDate="{STAMP}" xmp:MetadataDate="{STAMP}" xmp:ModifyDate="{STAMP}"'
        f' xmpMM:InstanceID="xmp.iid:{INSTANCE_UUID}" xmpMM:DocumentID="xmp.did:{DOCUMENT_UUID}"'
        f' xmpMM:OriginalDocumentID="xmp.did:{DOCUMENT_UUID}"'
        ' photoshop:ColorMode="3" photoshop:ICCProfile="sRGB IEC61966-2.1" dc:format="image/png">',
        '<xmpMM:History>', '<rdf:Seq>',
        history_entry("created", DOCUMENT_UUID),
        history_entry("saved", INSTANCE_UUID, ' stEvt:changed="/"'),
        '</rdf:Seq>', '</xmpMM:History>',
        '<photoshop:TextLayers>', '<rdf:Bag>',
        f'<rdf:li photoshop:LayerName="{PROMPT}" photoshop:LayerText="{PROMPT}"/>',
        '</rdf:Bag>', '</photoshop:TextLayers>',
        '</rdf:Description>', '</rdf:RDF>', '</x:xmpmeta>',
        '<?xpacket end="r"?>',
    ]
    return " ".join(parts).encode("utf-8")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def itxt_chunk(packet):
    # keyword, then: not compressed, method 0, empty language tag, empty translated keyword
    return chunk(b"iTXt", b"XML:com.adobe.xmp\0" + b"\0\0" + b"\0" + b"\0" + packet)


def header_chunks(packet):
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 16, 2, 0, 0, 0)
    phys = struct.pack(">IIB", 11811, 11811, 1)   # 300 dpi
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"pHYs", phys) + itxt_chunk(packet)


def metadata_head():
    """Signature and chunks up to the IDAT, with the toolkit string sized so the marker lands on its byte."""
    base = "Adobe XMP Core 5.6-c140 79.160451, 2017/05/06-01:08:21"
    trial = header_chunks(xmp_packet(base))
    padding = MARKER_POSITION - 1 - trial.find(MARKER)
    if padding < 0:
        sys.exit("the packet before the first marker is too long for its position")
    # Adobe's toolkit strings end in a run of spaces; ours takes as many as the position needs.
    head = header_chunks(xmp_packet(base + " " * padding))
    at = head.find(MARKER)
    assert at + 1 == MARKER_POSITION
    assert head[at + len(MARKER):].startswith(f'"{TOOL}"'.encode())
    when = head.find(b'when="', at)
    assert head.find(b'"', when + 6) - at == WHEN_CLOSE_DISTANCE
    return head


def gray_mask(shift, blur):
    """The prompt rasterised as a 16-bit coverage mask, one value per pixel."""
    command = ["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:black", "-font", FONT, "-pointsize", "17.3",
               "-kerning", "0.4", "-fill", "white", "-stroke", "white", "-strokewidth", "0.9",   # the stroke makes it bold
               "-annotate", f"+{10 + shift}+{107 + shift}", PROMPT]
    if blur:
        command += ["-blur", f"0x{blur}"]
    command += ["-depth", "16", "-endian", "MSB", "gray:-"]
    raw = subprocess.run(command, check=True, stdout=subprocess.PIPE,
                         env=dict(os.environ, MAGICK_THREAD_LIMIT="1")).stdout
    if len(raw) != WIDTH * HEIGHT * 2:
        sys.exit("convert gave a mask of the wrong size")
    return struct.unpack(f">{WIDTH * HEIGHT}H", raw)


def blend(under, over, coverage):
    return under + ((over - under) * coverage + 32767) // 65535


def gradient(x, y, channel):
    wx, wy = WIDTH - 1, HEIGHT - 1
    total = (TOP_LEFT[channel] * (wx - x) * (wy - y) + TOP_RIGHT[channel] * x * (wy - y)
             + BOTTOM_LEFT[channel] * (wx - x) * y + BOTTOM_RIGHT[channel] * x * y) * 257
    return (total + wx * wy // 2) // (wx * wy)


def pixels():
    """Rows of 16-bit (red, green, blue) samples: gradient, then the shadow, then the red text."""
    text = gray_mask(0, 0)
    shadow = gray_mask(1.5, 1.2)
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            i = y * WIDTH + x
            shade = shadow[i] * SHADOW_OPACITY[0] // SHADOW_OPACITY[1]
            for c in range(3):
                value = blend(gradient(x, y, c), SHADOW[c] * 257, shade)
                row.append(blend(value, TEXT_RED[c] * 257, text[i]))
        rows.append(row)
    return rows


def filtered_scanlines(rows):
    """Every row with the Sub filter: along a row the gradient changes by small, repeating steps, and of the five
    filters this one leaves the image the smallest once deflated."""
    bpp = 6
    out = bytearray()
    for row in rows:
        line = struct.pack(f">{len(row)}H", *row)
        out.append(1)
        out += bytes((line[i] - (line[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(line)))
    return bytes(out)


def zlib_stream(raw, split, level):
    """The first `split` bytes deflated, the rest in stored blocks: the split tunes the length byte by byte."""
    packer = zlib.compressobj(level, zlib.DEFLATED, 15, 9, zlib.Z_DEFAULT_STRATEGY)
    out = bytearray(packer.compress(raw[:split]) + packer.flush(zlib.Z_SYNC_FLUSH))   # ends byte-aligned
    rest = raw[split:]
    pieces = [rest[i:i + 65535] for i in range(0, len(rest), 65535)] or [b""]
    for n, piece in enumerate(pieces):
        out.append(1 if n == len(pieces) - 1 else 0)   # BFINAL on the last, BTYPE 00 (stored)
        out += struct.pack("<HH", len(piece), len(piece) ^ 0xFFFF) + piece
    return bytes(out) + struct.pack(">I", zlib.adler32(raw))


def shaped_stream(raw, length):
    """A zlib stream of exactly `length` bytes; deterministic search over level and split."""
    for level in (9, 6, 1):
        size = lambda split: len(zlib_stream(raw, split, level))
        low, high = 0, len(raw)           # more of it compressed makes the stream shorter, give or take a byte
        if size(high) > length or size(low) < length:
            continue
        while high - low > 1:
            mid = (low + high) // 2
            low, high = (mid, high) if size(mid) > length else (low, mid)
        for step in range(4000):   # nearest split first
            for split in (low - step, low + step + 1):
                if 0 <= split <= len(raw) and size(split) == length:
                    return zlib_stream(raw, split, level)
    sys.exit(f"no split of the image data gives a stream of {length} bytes")


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "placeholder.png")
    head = metadata_head()
    raw = filtered_scanlines(pixels())
    idat_length = FILE_SIZE - len(head) - 12 - 12   # IDAT and IEND framing
    png = head + chunk(b"IDAT", shaped_stream(raw, idat_length)) + chunk(b"IEND", b"")
    assert len(png) == FILE_SIZE
    with open(out_path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
