"""Draws the pictograms of the layout tables' buttons and picture views into resources/pictures, each at
the size of the frame it fills: flat shapes with a thin dark outline, anti-aliased by 4 x 4 sampling,
written as 8-bit RGB PNGs. Run it again after changing a drawing; it overwrites only the ids below."""
import math
import os
import struct
import sys

from .common import PICTURES as OUT, png
from .windows import GLYPHS as CAPITALS, text_width

INK = (52, 58, 70)
BLUE = (66, 118, 196)
LIGHT_BLUE = (170, 200, 236)
YELLOW = (240, 186, 60)
RED = (204, 62, 50)
GREEN = (58, 150, 80)
GREY = (150, 154, 160)
FACE = (236, 236, 236)     # button faces
WINDOW = (192, 192, 192)   # the grey of the tool windows
WHITE = (255, 255, 255)
BAND = (152, 200, 200)    # the Gallery while it organises


class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[tuple(map(float, bg)) for _ in range(w)] for _ in range(h)]

    def fill(self, inside, colour, box=None, alpha=1.0):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for y in range(y0, y1):
            row = self.px[y]
            for x in range(x0, x1):
                hits = sum(1 for sy in range(4) for sx in range(4) if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                if hits:
                    a = alpha * hits / 16
                    row[x] = tuple(o * (1 - a) + c * a for o, c in zip(row[x], colour))

    def rows(self):
        return [[tuple(int(round(c)) for c in p) for p in row] for row in self.px]

    # Shapes, in pixel coordinates (pixel i covers i to i + 1).
    def rect(self, l, t, r, b, colour, alpha=1.0):
        self.fill(lambda x, y: l <= x < r and t <= y < b, colour, (l, t, r, b), alpha)

    def framed(self, l, t, r, b, face, ink=INK, width=1.0):
        self.rect(l, t, r, b, ink)
        self.rect(l + width, t + width, r - width, b - width, face)

    def disc(self, cx, cy, rad, colour, alpha=1.0):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad, colour,
                  (cx - rad, cy - rad, cx + rad, cy + rad), alpha)

    def polygon(self, pts, colour, alpha=1.0):
        def inside(x, y):
            odd = False
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    odd = not odd
            return odd
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(inside, colour, (min(xs), min(ys), max(xs), max(ys)), alpha)

    def framed_polygon(self, pts, face, ink=INK):
        self.polygon(pts, face)
        self.polyline(pts + pts[:1], 1.2, ink)

    def line(self, ax, ay, bx, by, width, colour, alpha=1.0):
        dx, dy = bx - ax, by - ay
        n = dx * dx + dy * dy or 1.0
        half = width / 2

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / n))
            return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half * half
        self.fill(inside, colour, (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half),
                  alpha)

    def polyline(self, pts, width, colour):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)


# The window pictures' 5 x 7 capitals, with the few small letters the wide button faces carry (j drops 2).
GLYPHS = dict(CAPITALS, **{
    'd': ["00001", "00001", "01101", "10011", "10001", "10011", "01101"],
    'h': ["10000", "10000", "10110", "11001", "10001", "10001", "10001"],
    'o': ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    't': ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    's': ["00000", "00000", "01111", "10000", "01110", "00001", "11110"],
    'r': ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    'e': ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    'c': ["00000", "00000", "01110", "10000", "10000", "10001", "01110"],
    'j': ["00010", "00000", "00110", "00010", "00010", "00010", "00010", "10010", "01100"],
})


def text(c, x, y, s, colour):
    for i, ch in enumerate(s):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == '1':
                    c.rect(x + 6 * i + gx, y + gy, x + 6 * i + gx + 1, y + gy + 1, colour)


# Pictograms drawn into a box (l, t, w, h) of a canvas.
def photo(c, l, t, w, h, sun=True):
    c.framed(l, t, l + w, t + h, WHITE)
    m = max(1.0, w / 10)
    c.rect(l + m + 0.5, t + m + 0.5, l + w - m - 0.5, t + h - m - 0.5, LIGHT_BLUE)
    if sun:
        c.disc(l + w * 0.7, t + h * 0.34, max(1.2, min(w, h) * 0.12), YELLOW)
    c.polygon([(l + m + 0.5, t + h - m - 0.5), (l + w * 0.38, t + h * 0.45), (l + w * 0.62, t + h - m - 0.5)], GREEN)
    c.polygon([(l + w * 0.45, t + h - m - 0.5), (l + w * 0.66, t + h * 0.6), (l + w - m - 0.5, t + h - m - 0.5)],
              GREEN)


def page(c, l, t, w, h, face=WHITE, lines=True):
    fold = min(w, h) * 0.3
    c.framed_polygon([(l, t), (l + w - fold, t), (l + w, t + fold), (l + w, t + h), (l, t + h)], face)
    c.polygon([(l + w - fold, t), (l + w - fold, t + fold), (l + w, t + fold)], INK)
    if lines:
        for i in range(3):
            y = t + h * (0.45 + 0.15 * i)
            c.line(l + w * 0.22, y, l + w * (0.78 if i < 2 else 0.55), y, max(1.0, h / 16), GREY)


def plus(c, cx, cy, r, colour=GREEN):
    c.disc(cx, cy, r, colour)
    arm, width = r * 0.6, max(1.2, r * 0.36)
    c.line(cx - arm, cy, cx + arm, cy, width, WHITE)
    c.line(cx, cy - arm, cx, cy + arm, width, WHITE)


def with_plus(draw, cx, cy, r):
    # A drawing with the round plus of "add" at its lower right.
    def both(c):
        draw(c)
        plus(c, cx, cy, r)
    return both


def centred(draw, w, h, bg):
    # A drawing made for a w x h picture, placed in the middle of a larger one.
    def inner(c):
        small = Canvas(w, h, bg)
        draw(small)
        x0, y0 = (c.w - w) // 2, (c.h - h) // 2
        for y in range(h):
            c.px[y0 + y][x0:x0 + w] = small.px[y]
    return inner


def folder(c, l, t, w, h, face=YELLOW, open_=False):
    tab = h * 0.22
    c.framed_polygon([(l, t + tab), (l + w * 0.1, t), (l + w * 0.42, t), (l + w * 0.5, t + tab), (l + w, t + tab),
                      (l + w, t + h), (l, t + h)], face)
    if open_:
        c.framed_polygon([(l + w * 0.12, t + h * 0.42), (l + w + w * 0.0, t + h * 0.42), (l + w * 0.9, t + h),
                          (l, t + h)], (250, 214, 120))


def album(c, l, t, w, h):
    c.framed(l, t, l + w, t + h, BLUE)
    c.rect(l + w * 0.14, t, l + w * 0.2, t + h, INK)
    photo(c, l + w * 0.32, t + h * 0.2, w * 0.56, h * 0.5)


def envelope(c, l, t, w, h):
    c.framed(l, t, l + w, t + h, WHITE)
    c.polyline([(l + 1, t + 1), (l + w / 2, t + h * 0.58), (l + w - 1, t + 1)], max(1.0, h / 14), INK)
    c.polyline([(l + 1, t + h - 1), (l + w * 0.38, t + h * 0.45)], max(1.0, h / 18), INK)
    c.polyline([(l + w - 1, t + h - 1), (l + w * 0.62, t + h * 0.45)], max(1.0, h / 18), INK)


def cross(c, cx, cy, r, width, colour=RED):
    c.line(cx - r, cy - r, cx + r, cy + r, width, colour)
    c.line(cx - r, cy + r, cx + r, cy - r, width, colour)


def check(c, cx, cy, r, width, colour=GREEN):
    c.polyline([(cx - r, cy), (cx - r * 0.3, cy + r * 0.7), (cx + r, cy - r * 0.8)], width, colour)


def arrow(c, ax, ay, bx, by, width, head, colour=INK):
    ang = math.atan2(by - ay, bx - ax)
    back = (bx - head * math.cos(ang), by - head * math.sin(ang))
    c.line(ax, ay, back[0], back[1], width, colour)
    side = head * 0.75
    c.polygon([(bx, by), (back[0] + side * math.sin(ang), back[1] - side * math.cos(ang)),
               (back[0] - side * math.sin(ang), back[1] + side * math.cos(ang))], colour)


def trash(c, l, t, w, h):
    c.framed(l, t + h * 0.1, l + w, t + h * 0.24, GREY)
    c.framed(l + w * 0.36, t, l + w * 0.64, t + h * 0.14, GREY)
    c.framed_polygon([(l + w * 0.08, t + h * 0.24), (l + w * 0.92, t + h * 0.24), (l + w * 0.82, t + h),
                      (l + w * 0.18, t + h)], WHITE)
    for f in (0.35, 0.5, 0.65):
        c.line(l + w * f, t + h * 0.38, l + w * f, t + h * 0.86, max(1.0, w / 12), GREY)


def camera(c, l, t, w, h):
    c.framed(l + w * 0.3, t, l + w * 0.62, t + h * 0.3, GREY)
    c.framed(l, t + h * 0.2, l + w, t + h, GREY)
    r = min(w, h) * 0.32
    c.disc(l + w / 2, t + h * 0.6, r + 1, INK)
    c.disc(l + w / 2, t + h * 0.6, r, WHITE)
    c.disc(l + w / 2, t + h * 0.6, r * 0.62, BLUE)
    c.rect(l + w * 0.78, t + h * 0.3, l + w * 0.9, t + h * 0.4, YELLOW)


def magnifier(c, cx, cy, r, lens_face=LIGHT_BLUE):
    c.line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.75, cy + r * 1.75, r * 0.38, INK)
    c.disc(cx, cy, r, INK)
    c.disc(cx, cy, r - max(1.5, r * 0.2), lens_face, 0.85)


def printer(c, l, t, w, h):
    c.framed(l + w * 0.22, t, l + w * 0.78, t + h * 0.4, WHITE)
    c.framed(l, t + h * 0.3, l + w, t + h * 0.75, GREY)
    c.rect(l + w * 0.78, t + h * 0.4, l + w * 0.88, t + h * 0.48, GREEN)
    c.framed(l + w * 0.22, t + h * 0.6, l + w * 0.78, t + h, WHITE)
    for f in (0.74, 0.86):
        c.line(l + w * 0.32, t + h * f, l + w * 0.68, t + h * f, max(1.0, h / 20), GREY)


def book(c, l, t, w, h, opened):
    if opened:
        c.framed_polygon([(l, t + 1), (l + w / 2, t + 3), (l + w / 2, t + h), (l, t + h - 2)], WHITE)
        c.framed_polygon([(l + w / 2, t + 3), (l + w, t + 1), (l + w, t + h - 2), (l + w / 2, t + h)], WHITE)
        for i in range(3):
            y = t + h * (0.35 + 0.18 * i)
            c.line(l + 2.5, y, l + w / 2 - 2, y + 1, 1, GREY)
            c.line(l + w / 2 + 2, y + 1, l + w - 2.5, y, 1, GREY)
    else:
        c.framed(l, t, l + w, t + h, BLUE)
        c.rect(l + w * 0.22, t, l + w * 0.3, t + h, INK)
        c.framed(l + w * 0.42, t + h * 0.22, l + w * 0.86, t + h * 0.38, WHITE)


def sun(c, cx, cy, r, bright):
    for i in range(8):
        a = i * math.pi / 4
        c.line(cx + math.cos(a) * r * 0.66, cy + math.sin(a) * r * 0.66, cx + math.cos(a) * r, cy + math.sin(a) * r,
               1.3, INK if bright else (110, 110, 110))
    core = r * (0.52 if bright else 0.4)
    c.disc(cx, cy, core, INK)
    c.disc(cx, cy, core - 1, YELLOW if bright else (120, 120, 120))


def contrast(c, cx, cy, r, strong):
    dark, light = ((0, 0, 0), WHITE) if strong else ((110, 110, 110), (160, 160, 160))
    c.disc(cx, cy, r, INK)
    c.disc(cx, cy, r - 1, light)
    c.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= (r - 1) ** 2 and x >= cx, dark)


def checker(c, l, t, w, h, step):
    for y in range(int(t), int(t + h)):
        for x in range(int(l), int(l + w)):
            if ((x - int(l)) // step + (y - int(t)) // step) % 2:
                c.rect(x, y, x + 1, y + 1, (200, 200, 200))
            else:
                c.rect(x, y, x + 1, y + 1, WHITE)


def soft_disc(c, cx, cy, r, colour, soft):
    if not soft:
        c.disc(cx, cy, r, colour)
        return
    for i in range(6, 0, -1):
        c.disc(cx, cy, r * (0.55 + 0.09 * i), colour, 0.28)


def bars(c, l, t, size, horizontal, mode):
    """Three boxes and the guide of one alignment choice, in a square at (l, t). Drawn for the horizontal
    choices (boxes stacked down, aligned along x) and transposed for the vertical ones."""
    def place(a0, b0, a1, b1):
        return (l + a0, t + b0, l + a1, t + b1) if horizontal else (l + b0, t + a0, l + b1, t + a1)

    for i in range(3):
        length, thick, b = size * (0.44, 0.68, 0.32)[i], size * 0.2, size * (0.14, 0.42, 0.7)[i]
        if mode == 'start':
            a = size * 0.12
        elif mode == 'centre':
            a = (size - length) / 2
        elif mode == 'end':
            a = size * 0.88 - length
        elif mode == 'even':
            a, b = size * (0.08 + 0.32 * i), size * (0.06, 0.26, 0.16)[i]
            length, thick = size * 0.2, size * 0.5
        else:
            a = size * (0.1, 0.3, 0.2)[i]
        c.framed(*place(a, b, a + length, b + thick), LIGHT_BLUE)
    guide = {'start': size * 0.08, 'centre': size / 2, 'end': size * 0.92}.get(mode)
    if guide is not None:
        c.line(*place(guide, 1, guide, size - 1), 1.2, RED)
    if mode == 'even':  # the equal gaps
        for a in (size * 0.28, size * 0.6):
            c.line(*place(a + 1, size * 0.9, a + size * 0.12 - 1, size * 0.9), 1.6, RED)


def item_card(c, selected):
    w, h = c.w, c.h
    if selected:
        c.rect(0, 0, w, h, BLUE)
        c.rect(3, 3, w - 3, h - 3, (214, 228, 246))
    else:
        c.rect(0, 0, w, h, (200, 200, 204))
        c.rect(1, 1, w - 1, h - 1, (244, 244, 244))


def build():
    """id -> (width, height, draw(canvas))"""
    d = {}

    def add(pid, w, h, bg, fn):
        d[pid] = (w, h, bg, fn)

    # Photo search: a magnifier over a photo.
    def search(c):
        photo(c, 8, 10, 56, 44)
        magnifier(c, 46, 44, 15)
    add(1175, 80, 80, WINDOW, search)
    add(1211, 80, 80, WINDOW, search)

    # The alignment dialog's ten choices.
    for pid, horizontal, mode in [(1191, True, 'start'), (1193, True, 'centre'), (1195, True, 'end'),
                                  (1197, True, 'none'), (1199, True, 'even'), (1201, False, 'start'),
                                  (1203, False, 'centre'), (1205, False, 'end'), (1207, False, 'none'),
                                  (1209, False, 'even')]:
        # 46 x 54: the buttons stand 53 units apart, each its picture plus its 7-pixel border.
        add(pid, 46, 54, FACE, lambda c, hz=horizontal, m=mode: bars(c, 2, 6, 42, hz, m))

    # Getting Started: a paint brush, and the three ways in.
    def brush(c):
        c.framed(17, 2, 27, 46, (170, 110, 60))
        c.framed(15, 44, 29, 54, GREY)
        c.framed_polygon([(15, 54), (29, 54), (31, 68), (22, 82), (13, 68)], RED)
    add(1217, 44, 84, WINDOW, brush)

    def ready_made(c):
        folder(c, 2, 6, 28, 22)
        page(c, 9, 3, 16, 20)
        c.framed_polygon([(4, 15), (30, 15), (28, 28), (2, 28)], (250, 214, 120))
    # 44 x 44: the buttons stand 55 units apart, each its picture plus its 7-pixel border.
    add(1219, 44, 44, FACE, centred(ready_made, 32, 32, FACE))

    add(1221, 44, 44, FACE, centred(with_plus(lambda c: page(c, 5, 2, 20, 27, lines=False), 24, 23, 7), 32, 32, FACE))
    add(1223, 44, 44, FACE, centred(with_plus(lambda c: photo(c, 2, 5, 24, 19), 24, 23, 7), 32, 32, FACE))

    # Page setup arrows.
    add(1227, 32, 32, FACE, lambda c: arrow(c, 16, 27, 16, 4, 4, 11))
    add(1229, 32, 32, FACE, lambda c: arrow(c, 16, 5, 16, 28, 4, 11))
    add(1231, 32, 32, FACE, lambda c: arrow(c, 27, 16, 4, 16, 4, 11))
    add(1233, 32, 32, FACE, lambda c: arrow(c, 5, 16, 28, 16, 4, 11))

    add(1235, 32, 32, FACE, lambda c: envelope(c, 3, 7, 26, 18))

    # The attribute bar: the tool, the pen sizes, the slider ends and the cut-out buttons.
    def pointer(c):
        c.framed_polygon([(12, 5), (12, 31), (18, 25.5), (22.5, 34), (26.5, 32), (22, 23.5), (29.5, 23.5)], WHITE)
    add(1237, 39, 39, WINDOW, pointer)

    def pen_sizes(c):
        for i, wd in enumerate((1, 2, 4, 7)):
            y = 7 + i * 8.5 + wd / 2
            c.line(7, y, 33, y, wd, INK)
    add(1239, 40, 40, WINDOW, pen_sizes)

    def transparent(c, size):
        checker(c, 3, 3, size - 6, size - 6, 3)
        c.rect(2, 2, size - 2, 3, INK), c.rect(2, size - 3, size - 2, size - 2, INK)
        c.rect(2, 2, 3, size - 2, INK), c.rect(size - 3, 2, size - 2, size - 2, INK)
        c.rect(3, 3, size - 3, size - 3, BLUE, 0.25)

    def opaque(c, size):
        c.framed(2, 2, size - 2, size - 2, BLUE)
    add(1241, 23, 23, WINDOW, lambda c: transparent(c, 23))
    add(1243, 23, 23, WINDOW, lambda c: opaque(c, 23))
    add(1261, 21, 21, WHITE, lambda c: transparent(c, 21))
    add(1263, 21, 21, WHITE, lambda c: opaque(c, 21))

    def edge(c, size, soft):
        if not soft:
            c.disc(size / 2, size / 2, size * 0.38 + 1, INK)
        soft_disc(c, size / 2, size / 2, size * 0.38, BLUE, soft)
    add(1245, 23, 23, WINDOW, lambda c: edge(c, 23, False))
    add(1247, 23, 23, WINDOW, lambda c: edge(c, 23, True))
    add(1265, 23, 23, WHITE, lambda c: edge(c, 23, False))
    add(1267, 23, 23, WHITE, lambda c: edge(c, 23, True))

    def remove_all(c):
        for x in (10, 30, 50):
            cross(c, x, 14, 6, 2.6)
    add(1249, 60, 28, FACE, remove_all)
    add(1251, 32, 32, FACE, lambda c: check(c, 16, 16, 10, 4))
    add(1253, 32, 32, FACE, lambda c: cross(c, 16, 16, 9, 4))
    add(1255, 32, 32, WINDOW, lambda c: c.disc(16, 16, 3.5, INK))
    add(1257, 32, 32, WINDOW, lambda c: c.disc(16, 16, 11, INK))

    # The shadow's colour: a paint bucket pouring.
    def bucket(c):
        c.polyline([(23 + 13 * math.cos(a / 10 * math.pi), 17 - 12 * math.sin(a / 10 * math.pi)) for a in range(11)], 2, INK)
        c.framed_polygon([(9, 17), (37, 17), (33, 44), (13, 44)], GREY)
        c.framed(8, 15, 38, 19, (90, 90, 90))
        c.polygon([(30, 19), (38, 19), (36.5, 30), (34.5, 33), (33, 29), (31, 24)], (60, 60, 60))
        c.disc(40, 46, 2.5, (60, 60, 60))
    add(1259, 46, 50, WHITE, bucket)

    # Print preview: the canvas within the page, the canvas larger than the page; the print button.
    def within(c):
        page(c, 13, 3, 24, 33, lines=False)
        c.framed(17, 10, 32, 30, LIGHT_BLUE, BLUE)

    def larger(c):
        page(c, 13, 3, 24, 33, lines=False)
        c.framed(5, 9, 43, 31, LIGHT_BLUE, BLUE)
        c.rect(13, 10, 37, 30, LIGHT_BLUE, 0.4)
    add(1269, 48, 39, WINDOW, within)
    add(1271, 48, 39, WINDOW, larger)
    add(1273, 32, 32, FACE, lambda c: printer(c, 2, 3, 28, 26))

    # Cloning bar: brush size, pressure and scale.
    add(1275, 32, 32, WINDOW, lambda c: c.disc(16, 16, 3.5, INK))
    add(1277, 32, 32, WINDOW, lambda c: c.disc(16, 16, 11, INK))
    add(1279, 32, 32, WINDOW, lambda c: c.line(6, 22, 26, 10, 5, INK, 0.3))
    add(1281, 32, 32, WINDOW, lambda c: c.line(6, 22, 26, 10, 5, INK))
    add(1283, 32, 32, WINDOW, lambda c: c.framed(12, 12, 20, 20, LIGHT_BLUE))
    add(1285, 32, 32, WINDOW, lambda c: c.framed(4, 4, 28, 28, LIGHT_BLUE))

    # The Gallery.
    def organise_photos(c):
        album(c, 2, 4, 30, 28)
        photo(c, 20, 14, 20, 16)
    add(1287, 42, 35, BAND, organise_photos)

    def organise_projects(c):
        album(c, 2, 4, 30, 28)
        page(c, 24, 9, 16, 22)
    add(1291, 42, 35, BAND, organise_projects)

    def wide_face(c, label, icon):
        w, h = c.w, c.h
        s = max(8, h - 4)
        tw = text_width(label, 1)
        x = (w - (s + 5 + tw)) / 2
        icon(c, round(x), (h - s) // 2, s)
        text(c, round(x) + s + 5, (h - 7) // 2, label, INK)

    def small_add_photo(c, x, y, s):
        photo(c, x, y + 1, s, s - 2, sun=False)
        plus(c, x + s - 1, y + s - 3, s * 0.3)

    def small_add_page(c, x, y, s):
        page(c, x + 1, y, s - 4, s, lines=False)
        plus(c, x + s - 2, y + s - 4, s * 0.3)
    add(1289, 132, 14, FACE, lambda c: wide_face(c, "Add Photos", small_add_photo))
    add(1293, 139, 21, FACE, lambda c: wide_face(c, "Add Projects", small_add_page))

    def substitute(c):
        photo(c, 2, 3, 16, 12, sun=False)
        photo(c, 37, 3, 16, 12, sun=False)
        arrow(c, 21, 6, 34, 6, 1.6, 4.5, BLUE)
        arrow(c, 34, 12, 21, 12, 1.6, 4.5, BLUE)
    add(1295, 55, 18, FACE, substitute)
    add(1297, 24, 18, FACE, lambda c: folder(c, 2, 2, 20, 14, open_=True))

    def insert(c):
        page(c, 11, 1, 13, 16, lines=False)
        arrow(c, 1, 9, 16, 9, 2, 5, BLUE)
    add(1299, 26, 18, FACE, insert)
    add(1301, 23, 18, (128, 128, 128), lambda c: book(c, 1, 2, 21, 15, True))
    add(1303, 17, 20, WINDOW, lambda c: book(c, 2, 1, 13, 18, False))
    add(1305, 109, 111, WHITE, lambda c: item_card(c, True))
    add(1307, 109, 111, WHITE, lambda c: item_card(c, False))

    def info(c):
        c.disc(5.5, 5, 5, BLUE)
        c.rect(5, 2, 6, 3, WHITE)
        c.rect(5, 4, 6, 8, WHITE)
    add(1309, 11, 10, (221, 221, 221), info)
    add(1311, 38, 29, FACE, lambda c: check(c, 19, 14, 10, 4))

    def file_with_photo(c):  # the folder's photos or projects alike
        page(c, 9, 2, 19, 25, lines=False)
        photo(c, 12, 11, 12, 9, sun=False)
    add(1313, 38, 29, FACE, with_plus(file_with_photo, 28, 21, 6.5))
    add(1315, 38, 29, FACE, with_plus(lambda c: album(c, 7, 3, 22, 23), 29, 21, 6.5))
    add(1317, 38, 29, FACE, lambda c: trash(c, 11, 2, 16, 25))
    add(1319, 36, 29, FACE, lambda c: camera(c, 5, 4, 26, 21))
    add(1321, 35, 28, FACE, lambda c: envelope(c, 5, 6, 25, 17))

    # Brightness/Contrast and Increase/Decrease Color.
    add(1323, 17, 17, WINDOW, lambda c: sun(c, 8.5, 8.5, 8, False))
    add(1327, 17, 17, WINDOW, lambda c: sun(c, 8.5, 8.5, 8, True))
    add(1329, 17, 17, WINDOW, lambda c: contrast(c, 8.5, 8.5, 7.5, False))
    add(1325, 17, 17, WINDOW, lambda c: contrast(c, 8.5, 8.5, 7.5, True))

    def ramp(c):
        w = c.w
        for x in range(w):
            f = x / (w - 1)
            grey = 150
            col = (grey + (230 - grey) * f, grey + (60 - grey) * f, grey + (50 - grey) * f)
            c.rect(x, 1, x + 1, 7, col)
        c.rect(0, 0, w, 1, INK), c.rect(0, 7, w, 8, INK)
        c.rect(0, 0, 1, 8, INK), c.rect(w - 1, 0, w, 8, INK)
    add(1331, 331, 8, WINDOW, ramp)

    # Change Color: arrows from the current pick out to its variations.
    def point(c, ax, ay, bx, by):
        arrow(c, ax, ay, bx, by, 2.4, 7)
    add(1333, 18, 18, WINDOW, lambda c: point(c, 15, 15, 2, 2))
    add(1343, 19, 17, WINDOW, lambda c: point(c, 3, 14, 17, 2))
    add(1337, 18, 18, WINDOW, lambda c: point(c, 15, 3, 2, 16))
    add(1335, 18, 18, WINDOW, lambda c: point(c, 3, 3, 16, 16))
    add(1341, 18, 24, WINDOW, lambda c: point(c, 16, 12, 1, 12))
    add(1339, 19, 24, WINDOW, lambda c: point(c, 2, 12, 18, 12))

    # Sharpen/Blur: a crisp and a blurred shape.
    def shape(c, soft):
        pts = [(10, 34), (28, 6), (46, 34)]
        if soft:
            for dx, dy in [(-2, 0), (2, 0), (0, -2), (0, 2), (-1, -1), (1, 1), (0, 0)]:
                c.polygon([(x + dx, y + dy) for x, y in pts], BLUE, 0.22)
        else:
            c.framed_polygon(pts, BLUE)
    add(1345, 56, 41, WINDOW, lambda c: shape(c, False))
    add(1347, 56, 41, WINDOW, lambda c: shape(c, True))
    return d


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    return struct.unpack('>II', head[16:24])


def run(args):
    only = set(int(a) for a in args)
    for pid, (w, h, bg, fn) in sorted(build().items()):
        if only and pid not in only:
            continue
        path = os.path.join(OUT, '%d.png' % pid)
        if os.path.exists(path) and png_size(path) != (w, h):
            sys.exit('%s is %dx%d, not %dx%d' % ((path,) + png_size(path) + (w, h)))
        c = Canvas(w, h, bg)
        fn(c)
        with open(path, 'wb') as f:
            f.write(png(c.rows()))
    print('pictograms drawn')

