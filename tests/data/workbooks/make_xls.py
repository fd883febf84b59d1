#!/usr/bin/env python3
"""Writes the small old-format workbooks the reader's tests keep beside this script.

No tool on the build machines writes BIFF, so these files are built here record by record:
a compound file (version 3, 512-byte sectors, every stream at least 4096 bytes so that no
mini stream is needed) holding a BIFF8 workbook.

    python3 make_xls.py     # rewrites goods.xls, password.xls and encrypted.xlsx
"""
import os
import struct

FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
SECTOR = 512


def compound_file(streams):
    """streams: list of (name, bytes); the names in the order the directory tree wants."""
    sectors, starts = [], []
    fat = []
    for _, data in streams:
        data = data.ljust(max(4096, -(-len(data) // SECTOR) * SECTOR), b"\0")
        start = len(sectors)
        n = len(data) // SECTOR
        for i in range(n):
            sectors.append(data[i * SECTOR:(i + 1) * SECTOR])
            fat.append(start + i + 1 if i + 1 < n else END)
        starts.append(start)

    def entry(name, kind, child, right, start, size):
        raw = (name + "\0").encode("utf-16-le") if name else b""
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1)
                + struct.pack("<III", NOSTREAM, right, child) + b"\0" * 16 + struct.pack("<I", 0)
                + b"\0" * 16 + struct.pack("<III", start, size, 0))

    entries = [entry("Root Entry", 5, 1, NOSTREAM, END, 0)]
    for i, (name, data) in enumerate(streams):
        right = i + 2 if i + 1 < len(streams) else NOSTREAM
        entries.append(entry(name, 2, NOSTREAM, right, starts[i], len(data)))
    while len(entries) % 4:
        entries.append(b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM)
                       + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<III", 0, 0, 0))
    directory = b"".join(entries)
    dir_start = len(sectors)
    dir_count = len(directory) // SECTOR
    for i in range(dir_count):
        sectors.append(directory[i * SECTOR:(i + 1) * SECTOR])
        fat.append(dir_start + i + 1 if i + 1 < dir_count else END)
    fat_start = len(sectors)
    fat_count = 1
    while (len(fat) + fat_count) > fat_count * (SECTOR // 4):
        fat_count += 1
    fat += [FATSECT] * fat_count
    fat += [FREE] * (fat_count * (SECTOR // 4) - len(fat))
    fat_bytes = struct.pack("<%dI" % len(fat), *fat)
    for i in range(fat_count):
        sectors.append(fat_bytes[i * SECTOR:(i + 1) * SECTOR])
    difat = [fat_start + i for i in range(fat_count)] + [FREE] * (109 - fat_count)
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, fat_count, dir_start, 0, 4096, END, 0, END, 0)
              + struct.pack("<109I", *difat))
    assert len(header) == SECTOR
    return header + b"".join(sectors)


def record(kind, body=b""):
    return struct.pack("<HH", kind, len(body)) + body


def bof(kind):
    return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def xf(fmt, style):
    flags = 0xFFF5 if style else 0x0001
    return record(0x00E0, struct.pack("<HHHHHHIH", 0, fmt, flags, 0x20, 0, 0, 0, 0x20C0))


def utf16(text):
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def workbook(sheets, filepass=False):
    """sheets: list of (name, cells); a cell is (row, col, value, xf) with a str, int or float."""
    strings = []
    for _, cells in sheets:
        for _, _, v, _ in cells:
            if isinstance(v, str) and v not in strings:
                strings.append(v)

    def sheet_stream(cells):
        rows = 1 + max(r for r, _, _, _ in cells)
        cols = 1 + max(c for _, c, _, _ in cells)
        out = bof(0x0010) + record(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0))
        for r, c, v, x in cells:
            if isinstance(v, str):
                out += record(0x00FD, struct.pack("<HHHI", r, c, x, strings.index(v)))
            elif isinstance(v, int) and -(1 << 29) <= v < (1 << 29):
                out += record(0x027E, struct.pack("<HHHi", r, c, x, (v << 2) | 2))
            else:
                out += record(0x0203, struct.pack("<HHHd", r, c, x, float(v)))
        return out + record(0x000A)

    head = bof(0x0005)
    if filepass:
        head += record(0x002F, struct.pack("<HHH", 1, 1, 1) + b"\x11" * 48)
    head += record(0x0042, struct.pack("<H", 0x04B0)) + record(0x0022, struct.pack("<H", 0))
    head += b"".join(xf(0, True) for _ in range(15)) + xf(0, False) + xf(14, False)
    sst = record(0x00FC, struct.pack("<II", len(strings), len(strings)) + b"".join(utf16(s) for s in strings))
    tail = sst + record(0x000A)
    names = [utf16(n)[0:1] + utf16(n)[2:] for n, _ in sheets]   # cch is one byte here
    bound_size = sum(4 + 6 + len(n) for n in names)
    offset = len(head) + bound_size + len(tail)
    bounds, bodies = b"", b""
    for (name, cells), n in zip(sheets, names):
        body = sheet_stream(cells)
        bounds += record(0x0085, struct.pack("<IBB", offset, 0, 0) + n)
        offset += len(body)
        bodies += body
    return head + bounds + tail + bodies


GOODS = [
    (0, 0, "商品编号", 15), (0, 1, "商品名称", 15), (0, 2, "单位", 15), (0, 3, "类别", 15), (0, 4, "进价", 15),
    (0, 5, "售价", 15), (0, 6, "库存", 15), (0, 7, "备注", 15), (0, 8, "条码", 15),
    (1, 0, "00123", 15), (1, 1, "可乐", 15), (1, 2, "瓶", 15), (1, 3, "饮料", 15), (1, 4, 2, 15), (1, 5, 3.5, 15),
    (1, 6, 10, 15), (1, 8, "6901234567890", 15),
    (3, 0, "0456", 15), (3, 1, "薯片", 15), (3, 2, "袋", 15), (3, 3, "零食", 15), (3, 4, 1.25, 15), (3, 5, 4, 15),
    (3, 7, "原味", 15), (3, 8, 6901234567891, 15),
]
OTHER = [(0, 0, "日期", 15), (1, 0, 45356, 16)]   # 2024-03-05 in a date style

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    sheets = [("spxx", GOODS), ("其它", OTHER)]
    with open(os.path.join(here, "goods.xls"), "wb") as f:
        f.write(compound_file([("Workbook", workbook(sheets))]))
    with open(os.path.join(here, "password.xls"), "wb") as f:
        f.write(compound_file([("Workbook", workbook(sheets, filepass=True))]))
    # What Excel writes for a workbook with an opening password: the package, encrypted,
    # in a compound file (the bytes here only stand in for the encrypted ones).
    with open(os.path.join(here, "encrypted.xlsx"), "wb") as f:
        f.write(compound_file([("EncryptionInfo", b"\x04\x00\x04\x00\x40\x00\x00\x00" + b"\0" * 200),
                               ("EncryptedPackage", struct.pack("<Q", 1000) + b"\x5a" * 1000)]))
