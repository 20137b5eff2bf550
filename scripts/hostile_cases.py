#!/usr/bin/env python3
"""Writes the hostile inputs of docs/limits.md into a folder (default: hostile/): small files that
declare huge pictures or ask for endless work; with --seeds, the same cases as fuzz seeds into
fuzz/corpus. Needs cjpeg for the JPEG cases."""
import os
import struct
import subprocess
import sys
import zlib


def cjpeg(width, height, *options, flat=False):
    pixels = bytes(width * height * 3) if flat else bytes((x * 7 + y * 3) % 256 for y in range(height) for x in range(width) for _ in range(3))
    ppm = b"P6\n%d %d\n255\n" % (width, height) + pixels
    return subprocess.run(["cjpeg", *options], input=ppm, stdout=subprocess.PIPE, check=True).stdout


def with_frame_size(jpeg, width, height):
    data = bytearray(jpeg)
    for i in range(len(data) - 9):
        if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC2):
            data[i + 5:i + 9] = struct.pack(">HH", height, width)
            break
    return bytes(data)


def with_scans(progressive, scans):
    """The header of the last scan repeated, without data, until there are `scans`: empty scans,
    each still a pass over the image."""
    starts = [i for i in range(len(progressive) - 1) if progressive[i] == 0xFF and progressive[i + 1] == 0xDA]
    end = progressive.rindex(b"\xff\xd9")
    last = starts[-1]
    header = progressive[last:last + 2 + struct.unpack(">H", progressive[last + 2:last + 4])[0]]
    return progressive[:end] + header * (scans - len(starts)) + b"\xff\xd9"


def emf(records, frame_pixels):
    """An enhanced metafile of `records` (type, payload) with a frame of `frame_pixels` at 96 dpi."""
    w, h = frame_pixels
    body = b"".join(struct.pack("<II", t, 8 + len(p)) + p for t, p in records)
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    size = 108 + len(body) + len(eof)
    frame = (0, 0, round(w * 2540 / 96), round(h * 2540 / 96))
    header = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, 0, 0, w - 1, h - 1, *frame, 0x464D4520, 0x10000, size,
                         len(records) + 2, 1, 0, 0, 0, 0, 1024, 768, 271, 203, 0, 0, 0, 270933, 203200)
    # The reference device is 1024 x 768 pixels on 270.93 x 203.2 mm: 96 dpi.
    header = header[:72] + struct.pack("<ii", 1024, 768) + struct.pack("<ii", 271, 203) + header[88:]
    return header + body + eof


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def polygon(n):
    points = [(48 + (i * 37) % 96 - 48, (i * 91) % 96) for i in range(n)]
    return emf([(86, struct.pack("<4iI", 0, 0, 95, 95, n) + b"".join(struct.pack("<hh", x, y) for x, y in points))], (96, 96))


RECTANGLE = (43, struct.pack("<4i", -10, -10, 100000, 100000))


def cases():
    small = cjpeg(8, 8, "-sample", "1x1")
    prog = cjpeg(64, 64, "-progressive")
    big_prog = cjpeg(4096, 4096, "-progressive", flat=True)
    yield "frame-65500.jpg", with_frame_size(small, 65500, 65500)
    yield "scans-2000.jpg", with_scans(prog, 2000)
    yield "scans-10000-4096.jpg", with_scans(big_prog, 10000)
    yield "truncated.jpg", prog[:len(prog) // 2]
    yield "frame-huge.emf", emf([], (200000, 100000))
    yield "fills-10000.emf", emf([RECTANGLE] * 10000, (2000, 2000))
    yield "polygon-200000.emf", polygon(200000)
    yield "bitmap-20000.bmp", (b"BM" + struct.pack("<IHHI", 54 + 1024, 0, 0, 54 + 1024) +
                               struct.pack("<IiiHHIIiiII", 40, 20000, 20000, 1, 8, 0, 0, 2835, 2835, 0, 0) + bytes(1024))
    yield "png-20000.png", (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 20000, 8, 2, 0, 0, 0)) +
                            png_chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + png_chunk(b"IEND", b""))


def seeds():
    """The same cases as fuzz seeds, each within the 64 KB the fuzz runs read: fewer fills and
    points, still beyond the command line's bounds."""
    by_name = dict(cases())
    for name in ("frame-65500.jpg", "scans-2000.jpg", "truncated.jpg"):
        yield "decode", name, by_name[name]
    yield "emf", "frame-huge.emf", by_name["frame-huge.emf"]
    yield "emf", "fills-2600.emf", emf([RECTANGLE] * 2600, (2000, 2000))
    yield "emf", "polygon-15000.emf", polygon(15000)
    yield "bitmapfile", "bitmap-20000.bmp", by_name["bitmap-20000.bmp"]
    yield "png", "png-20000.png", by_name["png-20000.png"]


if __name__ == "__main__":
    if sys.argv[1:] == ["--seeds"]:
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")
        for target, name, data in seeds():
            with open(os.path.join(root, target, "hostile-" + name), "wb") as f:
                f.write(data)
            print(target, name, len(data))
        sys.exit(0)
    folder = sys.argv[1] if len(sys.argv) > 1 else "hostile"
    os.makedirs(folder, exist_ok=True)
    for name, data in cases():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(name, len(data))
