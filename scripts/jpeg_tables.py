"""A JPEG's quantization tables as its frame uses them, the IJG quality formula's tables, and the notation
in which scanner/evidence/encoder_signatures.tsv writes a set of tables. Shared by the script that makes
that file and by the tests that check it against files made by encoders.
"""

# Tables K.1 (luminance) and K.2 (chrominance) of ITU-T T.81 | ISO/IEC 10918-1 (the JPEG standard),
# Annex K.1, in natural (row-major) order.
ANNEX_K_LUMINANCE = [
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
]
ANNEX_K_CHROMINANCE = [
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
] + [99] * 32


def zigzag_to_natural():
    """The natural index of each position of the zigzag order (the standard's Figure A.6)."""
    order = []
    for diagonal in range(15):
        rows = range(max(0, diagonal - 7), min(diagonal, 7) + 1)
        # Even diagonals run up and to the right, odd ones down and to the left.
        for row in (reversed(rows) if diagonal % 2 == 0 else rows):
            order.append(row * 8 + diagonal - row)
    return order


ZIGZAG = zigzag_to_natural()


class TableSet:
    """The tables that a frame's components use: for each component its table id, and each used table
    once as (id, bits, 64 values in natural order)."""

    def __init__(self, components, tables):
        self.components = tuple(components)
        self.tables = tuple(sorted(tables))

    def key(self):
        return (self.components, self.tables)

    def table(self, table_id):
        return next(t for t in self.tables if t[0] == table_id)

    def __eq__(self, other):
        return self.key() == other.key()

    def __hash__(self):
        return hash(self.key())


def segments(data):
    """Each marker segment before the first scan, as (marker, payload); stops at SOS or at bytes that
    are not a segment."""
    if data[:2] != b"\xff\xd8":
        return
    position = 2
    while position + 4 <= len(data):
        if data[position] != 0xFF:
            return
        marker = data[position + 1]
        if marker == 0xFF:
            position += 1
            continue
        length = int.from_bytes(data[position + 2:position + 4], "big")
        if length < 2 or position + 2 + length > len(data):
            return
        yield marker, data[position + 4:position + 2 + length]
        if marker == 0xDA:
            return
        position += 2 + length


def parse_dqt(payload, tables):
    position = 0
    while position < len(payload):
        precision, table_id = payload[position] >> 4, payload[position] & 15
        width = 2 if precision else 1
        body = payload[position + 1:position + 1 + 64 * width]
        if len(body) < 64 * width:
            raise ValueError("short DQT")
        values = [0] * 64
        for k in range(64):
            values[ZIGZAG[k]] = int.from_bytes(body[k * width:(k + 1) * width], "big")
        tables[table_id] = (16 if precision else 8, tuple(values))
        position += 1 + 64 * width


def read_table_set(data):
    """The set of tables of a JPEG's frame, or None when the bytes hold no frame whose tables are all
    defined before it."""
    tables = {}
    for marker, payload in segments(data):
        if marker == 0xDB:
            parse_dqt(payload, tables)
        elif marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
            count = payload[5] if len(payload) > 5 else 0
            components = [payload[6 + 3 * i + 2] for i in range(count) if 8 + 3 * i < len(payload)]
            if not components or any(c not in tables for c in components):
                return None
            return TableSet(components, [(c, *tables[c]) for c in set(components)])
    return None


def ijg_table(base, quality, baseline):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    top = 255 if baseline else 32767
    return tuple(min(max((value * scale + 50) // 100, 1), top) for value in base)


def ijg_quality(table_set):
    """The IJG quality (1-100) whose tables, with or without the baseline clamp, are every table the
    frame uses (the first component's the scaled luminance table, the others' the chrominance), or None."""
    for quality in range(1, 101):
        for baseline in (True, False):
            wanted = [ijg_table(ANNEX_K_LUMINANCE if index == 0 else ANNEX_K_CHROMINANCE, quality, baseline)
                      for index in range(len(table_set.components))]
            if all(table_set.table(c)[2] == wanted[i] for i, c in enumerate(table_set.components)):
                return quality
    return None


def format_components(table_set):
    return ",".join(str(c) for c in table_set.components)


def format_tables(table_set):
    return ";".join(f"{table_id}/{bits}:" + ",".join(map(str, values)) for table_id, bits, values in table_set.tables)


def parse_table_set(components, tables):
    """The inverse of format_components and format_tables."""
    parsed = []
    for text in tables.split(";"):
        head, values = text.split(":")
        table_id, bits = head.split("/")
        parsed.append((int(table_id), int(bits), tuple(int(v) for v in values.split(","))))
    return TableSet([int(c) for c in components.split(",")], parsed)
