#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the small files in this folder whose headers declare far more picture than
their data holds (or, for the TIFF in one G4 strip, a real picture of 46000 x 46000 that
compresses to a few kilobytes). Each is a few bytes of real coded data inside an edited
or hand-built container.

Needs heif-enc (libheif-examples), cjpeg (libjpeg-turbo-progs), cjxl (libjxl-tools),
cwebp (webp) and tiffcp (libtiff-tools). Run it from anywhere; it writes beside itself.
"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def png(path, width, height):
    rows = b"".join(b"\0" + bytes(((x * 7 + y * 3) % 256) for x in range(width) for _ in range(3))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# ---- JPEG: a start-of-frame that says 46000 x 46000 over the data of 40 x 30 ----

def jpeg_sof_46000(tmp):
    ppm = os.path.join(tmp, "small.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6 40 30 255\n" + bytes((x * 5 + y) % 256 for y in range(30) for x in range(40) for _ in range(3)))
    out = os.path.join(tmp, "small.jpg")
    run("cjpeg", "-quality", "50", "-outfile", out, ppm)
    data = bytearray(open(out, "rb").read())
    at = data.index(b"\xff\xc0")
    struct.pack_into(">HH", data, at + 5, 46000, 46000)
    write("jpeg_sof_46000.jpg", bytes(data))


# ---- JPEG XL: the size header of a 40 x 40 picture rewritten to 30000 x 30000 ----

class Bits:
    def __init__(self, data=b""):
        self.data, self.pos, self.out = data, 0, []

    def read(self, n):
        v = 0
        for i in range(n):
            v |= ((self.data[self.pos >> 3] >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return v

    def write(self, v, n):
        self.out.extend((v >> i) & 1 for i in range(n))

    def bytes(self):
        bits = self.out + [0] * (-len(self.out) % 8)
        return bytes(sum(bits[i + k] << k for k in range(8)) for i in range(0, len(bits), 8))


def skip_u32_size(r):
    r.read([9, 13, 18, 30][r.read(2)])


def jxl_header_30000(tmp):
    src = os.path.join(tmp, "small.png")
    png(src, 40, 40)
    out = os.path.join(tmp, "small.jxl")
    run("cjxl", src, out, "-d", "1", "--container=0")
    data = open(out, "rb").read()
    assert data[:2] == b"\xff\x0a"
    r = Bits(data[2:])
    if r.read(1):  # small: both sides in eighths
        r.read(5)
        if r.read(3) == 0:
            r.read(5)
    else:
        skip_u32_size(r)
        if r.read(3) == 0:
            skip_u32_size(r)
    w = Bits()
    w.write(0, 1)              # not small
    w.write(2, 2)              # 18-bit height
    w.write(30000 - 1, 18)
    w.write(1, 3)              # width = height
    while r.pos < len(r.data) * 8:
        w.write(r.read(1), 1)
    write("jxl_header_30000.jxl", b"\xff\x0a" + w.bytes())


# ---- WebP: an animation canvas of 16383 x 16383 with one 16 x 16 frame ----

def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def u24(v):
    return struct.pack("<I", v)[:3]


def webp_canvas_16383(tmp):
    src = os.path.join(tmp, "frame.png")
    png(src, 16, 16)
    out = os.path.join(tmp, "frame.webp")
    run("cwebp", "-lossless", "-quiet", src, "-o", out)
    frame = open(out, "rb").read()[12:]  # the VP8L chunk
    vp8x = riff_chunk(b"VP8X", bytes([0x02, 0, 0, 0]) + u24(16383 - 1) + u24(16383 - 1))
    anim = riff_chunk(b"ANIM", struct.pack("<IH", 0, 0))
    anmf = riff_chunk(b"ANMF", u24(0) + u24(0) + u24(16 - 1) + u24(16 - 1) + u24(100) + bytes([0]) + frame)
    body = b"WEBP" + vp8x + anim + anmf
    write("webp_canvas_16383.webp", b"RIFF" + struct.pack("<I", len(body)) + body)


# ---- TIFF: tiles of 4096 x 65296 over a 64 x 64 picture; 46000 x 46000 white in G4 ----

def tiff(entries, extra=b""):
    """A little-endian TIFF with one directory; entries are (tag, type, count, value)."""
    ifd_at = 8
    count = len(entries)
    data_at = ifd_at + 2 + 12 * count + 4
    ifd = struct.pack("<H", count)
    for tag, kind, n, value in sorted(entries):
        ifd += struct.pack("<HHI", tag, kind, n) + (struct.pack("<H", value) + b"\0\0" if kind == 3 else
                                                     struct.pack("<I", value))
    return b"II*\0" + struct.pack("<I", ifd_at) + ifd + b"\0\0\0\0" + extra, data_at


def tiff_tile_4096x65296():
    _, data_at = tiff([(0, 0, 0, 0)] * 11)
    short, long = 3, 4
    entries = [(256, long, 1, 64), (257, long, 1, 64), (258, short, 1, 8), (259, short, 1, 1), (262, short, 1, 1),
               (277, short, 1, 1), (284, short, 1, 1), (322, long, 1, 4096), (323, long, 1, 65296),
               (324, long, 1, data_at), (325, long, 1, 16)]
    file, _ = tiff(entries, b"\xff" * 16)
    write("tiff_tile_4096x65296.tif", file)


def tiff_g4_46000(tmp):
    side = 46000
    row = b"\0" * (side // 8)  # white is zero under MinIsWhite
    raw = os.path.join(tmp, "white.tif")
    short, long = 3, 4
    _, data_at = tiff([(0, 0, 0, 0)] * 10)
    entries = [(256, long, 1, side), (257, long, 1, side), (258, short, 1, 1), (259, short, 1, 1),
               (262, short, 1, 0), (273, long, 1, data_at), (277, short, 1, 1), (278, long, 1, side),
               (279, long, 1, side * side // 8), (284, short, 1, 1)]
    head, _ = tiff(entries)
    with open(raw, "wb") as f:
        f.write(head)
        for _ in range(side):
            f.write(row)
    out = os.path.join(tmp, "g4.tif")
    run("tiffcp", "-m", "0", "-c", "g4", "-r", str(side), raw, out)
    os.remove(raw)
    write("tiff_g4_46000.tif", open(out, "rb").read())


def tiff_pair(tmp, name, side, bits, compression, pattern):
    """The same picture twice: in one strip (name_one_strip.tif) and in strips of 16 rows
    (name_strips.tif), so that a test can set the one-pass reading against the banded."""
    raw = os.path.join(tmp, name + ".tif")
    line = side * bits // 8
    short, long = 3, 4
    _, data_at = tiff([(0, 0, 0, 0)] * 10)
    entries = [(256, long, 1, side), (257, long, 1, side), (258, short, 1, bits), (259, short, 1, 1),
               (262, short, 1, 1), (273, long, 1, data_at), (277, short, 1, 1), (278, long, 1, side),
               (279, long, 1, side * line), (284, short, 1, 1)]
    head, _ = tiff(entries)
    with open(raw, "wb") as f:
        f.write(head)
        for y in range(side):
            f.write(pattern(y, line))
    for suffix, rows in (("one_strip", side), ("strips", 16)):
        out = os.path.join(tmp, name + "_" + suffix + ".tif")
        run("tiffcp", "-m", "0", "-c", compression, "-r", str(rows), raw, out)
        write(name + "_" + suffix + ".tif", open(out, "rb").read())


def tiff_pairs(tmp):
    # Bi-level through libtiff's RGBA interface; 8-bit grey of 36 MB a strip on the own path.
    tiff_pair(tmp, "tiff_g4_pattern", 512, 1, "g4",
              lambda y, line: bytes(((x * 13 + y * 7) // 5 % 3 == 0) * 0xF0 for x in range(line)))
    tiff_pair(tmp, "tiff_grey_large_strip", 6000, 8, "zip",
              lambda y, line: bytes((x // 100 * 3 + y // 50) % 256 for x in range(line)))


# ---- HEIF: a grid that names one coded tile over and over; a size past libheif's limit ----

def box(kind, data):
    return struct.pack(">I", 8 + len(data)) + kind + data


def full_box(kind, version, flags, data):
    return box(kind, bytes([version]) + flags.to_bytes(3, "big") + data)


def heif_tile(tmp):
    """The hvcC property and the coded bytes of a 128 x 128 HEVC picture from heif-enc."""
    src = os.path.join(tmp, "tile.png")
    png(src, 128, 128)
    out = os.path.join(tmp, "tile.heic")
    run("heif-enc", "-q", "30", src, "-o", out)
    data = open(out, "rb").read()
    hvcc = data[data.index(b"hvcC") - 4:]
    hvcc = hvcc[:struct.unpack(">I", hvcc[:4])[0]]
    mdat = data.index(b"mdat") - 4
    return hvcc, data[mdat + 8:mdat + struct.unpack(">I", data[mdat:mdat + 4])[0]]


def heif_file(hvcc, coded, rows, columns, width, height, tile_side):
    """A primary grid item 1 over tiles 2 (coded) referenced rows x columns times; a grid
    of 1 x 1 with a tile whose ispe is width x height when rows is 0."""
    ftyp = box(b"ftyp", b"heic" + b"\0\0\0\0" + b"mif1heic")
    hdlr = full_box(b"hdlr", 0, 0, b"\0\0\0\0pict" + b"\0" * 12 + b"\0")
    grid_data = bytes([0, 1, rows - 1, columns - 1]) + struct.pack(">II", width, height) if rows else b""
    if rows:
        items = full_box(b"infe", 2, 0, struct.pack(">HH", 1, 0) + b"grid" + b"\0") + \
            full_box(b"infe", 2, 1, struct.pack(">HH", 2, 0) + b"hvc1" + b"\0")
        iinf = full_box(b"iinf", 0, 0, struct.pack(">H", 2) + items)
        iref = full_box(b"iref", 0, 0, box(b"dimg", struct.pack(">HH", 1, rows * columns) +
                                            struct.pack(">H", 2) * (rows * columns)))
        ispe_tile = full_box(b"ispe", 0, 0, struct.pack(">II", tile_side, tile_side))
        ispe_grid = full_box(b"ispe", 0, 0, struct.pack(">II", width, height))
        ipco = box(b"ipco", hvcc + ispe_tile + ispe_grid)
        ipma = full_box(b"ipma", 0, 0, struct.pack(">I", 2) + struct.pack(">HB", 1, 1) + bytes([3]) +
                        struct.pack(">HB", 2, 2) + bytes([0x81, 2]))
        idat = box(b"idat", grid_data)
    else:
        items = full_box(b"infe", 2, 0, struct.pack(">HH", 2, 0) + b"hvc1" + b"\0")
        iinf = full_box(b"iinf", 0, 0, struct.pack(">H", 1) + items)
        iref = b""
        ispe = full_box(b"ispe", 0, 0, struct.pack(">II", width, height))
        ipco = box(b"ipco", hvcc + ispe)
        ipma = full_box(b"ipma", 0, 0, struct.pack(">I", 1) + struct.pack(">HB", 2, 2) + bytes([0x81, 2]))
        idat = b""
    pitm = full_box(b"pitm", 0, 0, struct.pack(">H", 1 if rows else 2))
    iprp = box(b"iprp", ipco + ipma)

    def meta(tile_offset):
        entries = []
        if rows:
            entries.append(struct.pack(">HHH", 1, 1, 0) + struct.pack(">H", 1) + struct.pack(">II", 0, len(grid_data)))
        entries.append(struct.pack(">HHH", 2, 0, 0) + struct.pack(">H", 1) + struct.pack(">II", tile_offset, len(coded)))
        iloc = full_box(b"iloc", 1, 0, bytes([0x44, 0x00]) + struct.pack(">H", len(entries)) + b"".join(entries))
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp + idat)

    size = len(ftyp) + len(meta(0)) + 8
    return ftyp + meta(size) + box(b"mdat", coded)


def heif_slow_grid(hvcc, coded, side):
    """A real side x side grid of 128 x 128 tiles, each its own item over the same coded
    bytes: a valid picture that takes libheif seconds to decode, for stopping a decode."""
    count = side * side
    ftyp = box(b"ftyp", b"heic" + b"\0\0\0\0" + b"mif1heic")
    hdlr = full_box(b"hdlr", 0, 0, b"\0\0\0\0pict" + b"\0" * 12 + b"\0")
    grid_data = bytes([0, 0, side - 1, side - 1]) + struct.pack(">HH", side * 128, side * 128)
    tiles = range(2, count + 2)
    items = full_box(b"infe", 2, 0, struct.pack(">HH", 1, 0) + b"grid" + b"\0") + b"".join(
        full_box(b"infe", 2, 1, struct.pack(">HH", t, 0) + b"hvc1" + b"\0") for t in tiles)
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", count + 1) + items)
    iref = full_box(b"iref", 0, 0, box(b"dimg", struct.pack(">HH", 1, count) +
                                        b"".join(struct.pack(">H", t) for t in tiles)))
    ispe_tile = full_box(b"ispe", 0, 0, struct.pack(">II", 128, 128))
    ispe_grid = full_box(b"ispe", 0, 0, struct.pack(">II", side * 128, side * 128))
    ipco = box(b"ipco", hvcc + ispe_tile + ispe_grid)
    ipma = full_box(b"ipma", 0, 0, struct.pack(">I", count + 1) + struct.pack(">HB", 1, 1) + bytes([3]) +
                    b"".join(struct.pack(">HB", t, 2) + bytes([0x81, 2]) for t in tiles))
    idat = box(b"idat", grid_data)
    pitm = full_box(b"pitm", 0, 0, struct.pack(">H", 1))
    iprp = box(b"iprp", ipco + ipma)

    def meta(tile_offset):
        entries = [struct.pack(">HHH", 1, 1, 0) + struct.pack(">H", 1) + struct.pack(">II", 0, len(grid_data))]
        entries += [struct.pack(">HHH", t, 0, 0) + struct.pack(">H", 1) + struct.pack(">II", tile_offset, len(coded))
                    for t in tiles]
        iloc = full_box(b"iloc", 1, 0, bytes([0x44, 0x00]) + struct.pack(">H", len(entries)) + b"".join(entries))
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp + idat)

    size = len(ftyp) + len(meta(0)) + 8
    return ftyp + meta(size) + box(b"mdat", coded)


def heif_files(tmp):
    hvcc, coded = heif_tile(tmp)
    write("heic_grid_slow_8192.heic", heif_slow_grid(hvcc, coded, 64))
    write("heic_grid_one_tile_30000.heic", heif_file(hvcc, coded, 235, 235, 30000, 30000, 128))
    write("heic_grid_32768x32640.heic", heif_file(hvcc, coded, 255, 256, 32768, 32640, 128))
    write("heic_ispe_40000.heic", heif_file(hvcc, coded, 0, 0, 40000, 128, 128))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        jpeg_sof_46000(tmp)
        jxl_header_30000(tmp)
        webp_canvas_16383(tmp)
        tiff_tile_4096x65296()
        tiff_g4_46000(tmp)
        tiff_pairs(tmp)
        heif_files(tmp)


if __name__ == "__main__":
    main()
