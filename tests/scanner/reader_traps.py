"""Files that Exiv2 0.27's readers cannot bound, made small and at test time: each of them ends or
stalls the process that reads it, whatever the scanner does around the call."""
import struct
import zlib


def deep_crw(levels):
    """A Canon CRW whose directories nest `levels` deep: Exiv2's CiffDirectory::readDirectory
    recurses once a level until the stack runs out. Each level is its child's block, then a table
    of one entry (a directory of value data spanning that block) and the table's offset."""
    block = struct.pack("<HI", 0, 0)  # the innermost directory: no entries, its table at 0
    trailers = [block]
    size = len(block)
    for _ in range(levels):
        trailers.append(struct.pack("<HHIII", 1, 0x300A, size, 0, size))
        size += 16
    header = b"II" + struct.pack("<I", 26) + b"HEAPCCDR" + struct.pack("<HH", 1, 2) + bytes(8)
    return header + b"".join(trailers)


def deep_bmff(levels, brand=b"crx "):
    """An ISO base media file whose moov boxes nest `levels` deep: Exiv2's BmffImage::boxHandler
    recurses into each and copies the rest of the file once a level, so the memory grows as the square
    of the depth. Canon's CR3 brand still goes to it; a HEIF brand goes to the scanner's own reader."""
    ftyp = struct.pack(">I4s4sI4s", 20, b"ftyp", brand, 0, brand if brand == b"crx " else b"mif1")
    boxes = b"".join(struct.pack(">I4s", 8 * (levels - i), b"moov") for i in range(levels))
    return ftyp + boxes


def stalling_jpeg(segments):
    """A JPEG of Photoshop APP13 segments whose resources never end: after each segment Exiv2 walks
    every resource read so far to see whether the block is complete, so its time grows as the
    square of the count. Each segment holds whole empty resources and half of one more, which the
    next segment completes."""
    resource = b"8BIM" + struct.pack(">HHI", 0x0400, 0, 0)
    whole = (65519 - 12) // len(resource)
    out = [b"\xff\xd8"]
    for i in range(segments):
        payload = (resource[6:] if i else b"") + resource * whole + resource[:6]
        body = b"Photoshop 3.0\x00" + payload
        out.append(b"\xff\xed" + struct.pack(">H", len(body) + 2) + body)
    out.append(b"\xff\xd9")
    return b"".join(out)


def shared_value_tiff(tags, value_bytes):
    """A little-endian TIFF whose IFD0 has `tags` entries of undefined bytes that all point at one
    value of `value_bytes`: Exiv2 copies the value once a tag, so its memory grows with the count
    while the file stays the size of one value."""
    value_at = 8 + 2 + 12 * tags + 4
    entries = b"".join(struct.pack("<HHII", 0x8000 + 3 * i, 7, value_bytes, value_at) for i in range(tags))
    return b"II*\x00" + struct.pack("<IH", 8, tags) + entries + struct.pack("<I", 0) + bytes(value_bytes)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def large_png(total_bytes, xmp, seed=1):
    """A PNG of about `total_bytes`, its bulk incompressible IDAT (random grey pixels), with a zTXt
    comment and an iTXt XMP packet before the image data, as large pictures that editors wrote have."""
    import random
    rng = random.Random(seed)
    width = 4096
    rows = max(1, total_bytes // (width + 1))
    raw = b"".join(b"\x00" + rng.randbytes(width) for _ in range(rows))
    idat = zlib.compress(raw, 0)
    ihdr = struct.pack(">IIBBBBB", width, rows, 8, 0, 0, 0, 0)
    comment = png_chunk(b"zTXt", b"Comment\x00\x00" + zlib.compress(b"made for the memory bound " * 4000))
    packet = png_chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + xmp.encode("utf-8"))
    chunks = [png_chunk(b"IHDR", ihdr), comment, packet]
    piece = 1 << 20
    chunks += [png_chunk(b"IDAT", idat[i:i + piece]) for i in range(0, len(idat), piece)]
    chunks.append(png_chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)
