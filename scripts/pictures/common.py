"""What the drawings share: where pictures go, the PNG writer and pixel drawing on rows of (r, g, b)."""
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PICTURES = os.path.join(ROOT, "resources", "pictures")
TIPS = os.path.join(ROOT, "resources", "TipsFolder")


def png(pixels):
    """An 8-bit RGB PNG of rows of (r, g, b)."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def out_folder(args):
    """The folder named first in args, else resources/pictures."""
    return args[0] if args else PICTURES


def blank(w, h, back):
    return [[back] * w for _ in range(h)]


def dot(p, x, y, c):
    if 0 <= y < len(p) and 0 <= x < len(p[0]):
        p[y][x] = c


def line(p, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        dot(p, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def fill(p, x0, y0, x1, y1, c, clip=None):
    """Fills x0..x1, y0..y1 (both ends in), only within clip (l, t, r, b) when given."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if clip is None or (clip[0] <= x <= clip[2] and clip[1] <= y <= clip[3]):
                dot(p, x, y, c)


def box(p, x0, y0, x1, y1, c, dash=None):
    """The outline of x0..x1, y0..y1; with dash, only where dash(coordinate along the side) holds."""
    for x in range(x0, x1 + 1):
        if dash is None or dash(x):
            dot(p, x, y0, c)
            dot(p, x, y1, c)
    for y in range(y0, y1 + 1):
        if dash is None or dash(y):
            dot(p, x0, y, c)
            dot(p, x1, y, c)
