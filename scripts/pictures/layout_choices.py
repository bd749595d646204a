"""Draws the print dialog's layout choice pictures (48 x 47 PNG, ids 5000-5013) into resources/pictures:
a pressed (dark) and a released (light) look of Center, Crop, Enlarge, Fit, Repeat and Tile, each with
its caption, and Tile and Repeat crossed out."""
import os

from .common import blank as blank_of, box, dot, fill, line, out_folder, png
from .windows import GLYPHS  # 5 x 7 capitals for the captions

W, H = 48, 47
LIGHT = (212, 208, 200)
DARK = (72, 80, 104)
PAPER = (255, 255, 255)
CANVAS = (40, 110, 200)
CROSS = (200, 0, 0)


def blank(back):
    return blank_of(W, H, back)


def dashes(v):
    return v % 3 != 2


def caption(p, text, ink):
    width = 6 * len(text) - 1
    x0 = (W - width) // 2
    for i, ch in enumerate(text):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    dot(p, x0 + 6 * i + col, 38 + row, ink)


# The sheet of paper every picture shows: x 14..33, y 3..33.
SHEET = (14, 3, 33, 33)


def sheet(p, ink, rect=SHEET):
    fill(p, *rect, PAPER)
    box(p, *rect, ink)


def center(p, ink):
    sheet(p, ink)
    fill(p, 20, 14, 27, 22, CANVAS)


def enlarge(p, ink):
    sheet(p, ink)
    fill(p, 16, 8, 31, 28, CANVAS)
    for (x, y, dx, dy) in ((9, 4, -1, -1), (38, 4, 1, -1), (9, 32, -1, 1), (38, 32, 1, 1)):
        line(p, x - 3 * dx, y - 3 * dy, x, y, ink)
        line(p, x, y, x - 2 * dx, y, ink)
        line(p, x, y, x, y - 2 * dy, ink)


def fit(p, ink):
    sheet(p, ink)
    fill(p, 16, 11, 31, 25, CANVAS)
    box(p, 5, 6, 42, 30, ink, dashes)
    for (x, y, dx, dy) in ((8, 9, 1, 1), (39, 9, -1, 1), (8, 27, 1, -1), (39, 27, -1, -1)):
        line(p, x, y, x + 3 * dx, y + 3 * dy, ink)


def crop(p, ink):
    sheet(p, ink)
    fill(p, 6, 8, 41, 28, CANVAS, clip=(15, 4, 32, 32))
    box(p, 6, 8, 41, 28, ink, dashes)


def repeat(p, ink):
    sheet(p, ink)
    for row in range(3):
        for col in range(2):
            x, y = 17 + col * 8, 6 + row * 9
            fill(p, x, y, x + 5, y + 6, CANVAS)


def tile(p, ink):
    for (x0, y0) in ((6, 2), (25, 2), (6, 18), (25, 18)):
        rect = (x0, y0, x0 + 16, y0 + 14)
        sheet(p, ink, rect)
        fill(p, 9, 5, 38, 29, CANVAS, clip=(x0 + 1, y0 + 1, x0 + 15, y0 + 13))


CHOICES = [("CENTER", center), ("CROP", crop), ("ENLARGE", enlarge), ("FIT", fit), ("REPEAT", repeat),
           ("TILE", tile)]


def picture(name, draw, pressed, crossed=False):
    back, ink, text = (DARK, (20, 20, 28), PAPER) if pressed else (LIGHT, (40, 40, 48), (0, 0, 0))
    p = blank(back)
    draw(p, ink)
    caption(p, name, text)
    if crossed:
        for d in (0, 1):
            line(p, 4 + d, 2, 43 + d, 34, CROSS)
            line(p, 43 + d, 2, 4 + d, 34, CROSS)
    return p


def run(args):
    out = out_folder(args)
    pictures = {}
    for i, (name, draw) in enumerate(CHOICES):
        pictures[5000 + 2 * i] = picture(name, draw, True)
        pictures[5001 + 2 * i] = picture(name, draw, False)
    pictures[5012] = picture("TILE", tile, False, crossed=True)
    pictures[5013] = picture("REPEAT", repeat, False, crossed=True)
    for pid, pixels in pictures.items():
        with open(os.path.join(out, "%d.png" % pid), "wb") as f:
            f.write(png(pixels))
