#!/usr/bin/env python3
"""Draws the program's small button pictures (24 x 24 PNG) into resources/pictures."""
import os
import struct
import sys
import zlib

W = H = 24
FACE = (192, 192, 192)
PRESSED = (160, 160, 168)
INK = (0, 0, 0)
DIM = (128, 128, 128)
BLUE = (0, 64, 160)


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas(back):
    return [[back] * W for _ in range(H)]


def dot(p, x, y, c):
    if 0 <= x < W and 0 <= y < H:
        p[y][x] = c


def line(p, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        dot(p, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def box(p, x0, y0, x1, y1, c, dashed=False):
    for x in range(x0, x1 + 1):
        if not dashed or (x // 2) % 2 == 0:
            dot(p, x, y0, c)
            dot(p, x, y1, c)
    for y in range(y0, y1 + 1):
        if not dashed or (y // 2) % 2 == 0:
            dot(p, x0, y, c)
            dot(p, x1, y, c)


def circle(p, cx, cy, r, c):
    for i in range(64):
        import math
        a = 2 * math.pi * i / 64
        dot(p, round(cx + r * math.cos(a)), round(cy + r * math.sin(a)), c)


def cutout(ink, back):
    p = canvas(back)
    box(p, 4, 5, 19, 18, ink, dashed=True)
    line(p, 13, 12, 20, 19, ink)
    line(p, 13, 13, 19, 19, ink)
    return p


def effects(ink, back):
    p = canvas(back)
    for (x0, y0, x1, y1) in ((12, 3, 12, 20), (3, 12, 20, 12), (6, 6, 18, 18), (6, 18, 18, 6)):
        line(p, x0, y0, x1, y1, ink)
    return p


def magnifier(ink, back, plus):
    p = canvas(back)
    circle(p, 10, 10, 6, ink)
    circle(p, 10, 10, 5, ink)
    line(p, 14, 14, 20, 20, ink)
    line(p, 15, 14, 20, 19, ink)
    line(p, 8, 10, 12, 10, ink)
    if plus:
        line(p, 10, 8, 10, 12, ink)
    return p


def zoom_in(ink, back):
    return magnifier(ink, back, True)


def zoom_out(ink, back):
    return magnifier(ink, back, False)


def fit(ink, back):
    p = canvas(back)
    box(p, 6, 6, 17, 17, ink)
    for (x, y, dx, dy) in ((3, 3, 1, 1), (20, 3, -1, 1), (3, 20, 1, -1), (20, 20, -1, -1)):
        line(p, x, y, x + 3 * dx, y + 3 * dy, ink)
        line(p, x, y, x + 2 * dx, y, ink)
        line(p, x, y, x, y + 2 * dy, ink)
    return p


def hand(ink, back):
    p = canvas(back)
    for x in (7, 10, 13, 16):
        line(p, x, 5 if x in (10, 13) else 7, x, 14, ink)
    box(p, 6, 13, 17, 20, ink)
    line(p, 4, 11, 7, 14, ink)
    return p


PICTURES = {
    10160: (cutout, INK, FACE), 10161: (cutout, DIM, FACE),
    10163: (effects, INK, FACE), 10164: (effects, DIM, FACE),
    15010: (zoom_in, INK, FACE), 15011: (zoom_in, BLUE, PRESSED),
    15012: (zoom_out, INK, FACE), 15013: (zoom_out, BLUE, PRESSED),
    15016: (fit, INK, FACE), 15017: (fit, BLUE, PRESSED),
    15014: (hand, INK, FACE), 15015: (hand, BLUE, PRESSED),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "pictures")
    for pid, (draw, ink, back) in PICTURES.items():
        with open(os.path.join(out, "%d.png" % pid), "wb") as f:
            f.write(png(draw(ink, back)))
