"""Draws pictures of the shared controls and print windows into resources/pictures: the shadow choices,
the preview's tool column, its sizing choices, and the paper and sheet of the printer margin set-up."""
import os

from .buttons import BLUE, DIM, FACE, INK, PRESSED, fit, hand, zoom_in, zoom_out
from .common import blank, box, dot, fill, line, out_folder, png

S = 32
WHITE = (255, 255, 255)
PAPER_INK = (96, 96, 104)


def sheet(p, ink):
    """A white sheet standing in the picture."""
    fill(p, 8, 3, 23, 28, WHITE)
    box(p, 8, 3, 23, 28, ink)


def actual(ink, back):
    p = blank(S, S, back)
    sheet(p, ink)
    fill(p, 12, 9, 19, 16, ink)
    return p


def fitted(ink, back):
    p = blank(S, S, back)
    sheet(p, ink)
    fill(p, 10, 5, 21, 26, ink)
    return p


def repeated(ink, back):
    p = blank(S, S, back)
    sheet(p, ink)
    for x in (10, 17):
        for y in (5, 12, 19):
            fill(p, x, y, x + 4, y + 4, ink)
    return p


def larger_actual(ink, back):
    p = blank(S, S, back)
    sheet(p, ink)
    fill(p, 4, 8, 27, 23, ink)  # the canvas overhangs the sheet
    return p


def poster(ink, back):
    p = blank(S, S, back)
    for x0, y0 in ((2, 2), (16, 2), (2, 16), (16, 16)):
        fill(p, x0, y0, x0 + 12, y0 + 12, WHITE)
        box(p, x0, y0, x0 + 12, y0 + 12, ink)
        fill(p, x0 + 3, y0 + 3, x0 + 9, y0 + 9, ink)
    return p


def margins(ink, back):
    """A sheet with a double arrow across it."""
    p = [[back] * 24 for _ in range(24)]
    fill(p, 5, 2, 18, 21, WHITE)
    box(p, 5, 2, 18, 21, ink)
    line(p, 2, 11, 21, 11, ink)
    for d in (1, 2):
        line(p, 2 + d, 11 - d, 2 + d, 11 + d, ink)
        line(p, 21 - d, 11 - d, 21 - d, 11 + d, ink)
    return p


def tray(w, h):
    """The printer's paper path seen from above: light grey, a darker rim."""
    p = blank(w, h, (236, 236, 236))
    box(p, 0, 0, w - 1, h - 1, PAPER_INK)
    for x in range(6, w - 6, 12):
        line(p, x, 2, x + 4, 2, (200, 200, 200))
    return p


def printed_sheet(w, h):
    p = blank(w, h, WHITE)
    box(p, 0, 0, w - 1, h - 1, PAPER_INK)
    for y in range(8, h - 8, 7):
        line(p, 7, y, w - 8 - (y * 3) % 17, y, (150, 150, 160))
    return p


def shadow(direction):
    """A square casting its shadow toward one of four corners."""
    def draw(ink, back):
        p = [[back] * 24 for _ in range(24)]
        dx, dy = ((4, 4), (-4, 4), (4, -4), (-4, -4))[direction]
        fill(p, 8 + dx, 8 + dy, 15 + dx, 15 + dy, DIM)
        fill(p, 8, 8, 15, 15, WHITE)
        box(p, 8, 8, 15, 15, ink)
        return p
    return draw


BUTTONS = {
    11000: (shadow(0), INK, FACE), 11001: (shadow(0), BLUE, PRESSED),
    11002: (shadow(1), INK, FACE), 11003: (shadow(1), BLUE, PRESSED),
    11004: (shadow(2), INK, FACE), 11005: (shadow(2), BLUE, PRESSED),
    11006: (shadow(3), INK, FACE), 11007: (shadow(3), BLUE, PRESSED),
    11013: (shadow(0), DIM, FACE),
    10040: (hand, INK, FACE), 10041: (hand, BLUE, PRESSED),
    10042: (zoom_in, INK, FACE), 10043: (zoom_in, BLUE, PRESSED),
    10044: (zoom_out, INK, FACE), 10045: (zoom_out, BLUE, PRESSED),
    10166: (fit, INK, FACE), 10167: (fit, BLUE, PRESSED),
    10172: (margins, INK, FACE), 10173: (margins, BLUE, PRESSED),
    15107: (actual, INK, FACE), 15108: (actual, DIM, FACE),
    15109: (fitted, INK, FACE), 15110: (fitted, DIM, FACE),
    15111: (repeated, INK, FACE), 15112: (repeated, BLUE, PRESSED), 15113: (repeated, DIM, FACE),
    15102: (fitted, INK, FACE), 15103: (fitted, DIM, FACE),
    15100: (larger_actual, INK, FACE), 15101: (larger_actual, DIM, FACE),
    15104: (poster, INK, FACE), 15105: (poster, BLUE, PRESSED), 15106: (poster, DIM, FACE),
}

SHEETS = {15150: lambda: tray(190, 170), 15151: lambda: tray(166, 176),
          15152: lambda: printed_sheet(110, 78), 15153: lambda: printed_sheet(78, 110)}

def run(args):
    out = out_folder(args)
    for pid, (draw, ink, back) in BUTTONS.items():
        with open(os.path.join(out, "%d.png" % pid), "wb") as f:
            f.write(png(draw(ink, back)))
    for pid, draw in SHEETS.items():
        with open(os.path.join(out, "%d.png" % pid), "wb") as f:
            f.write(png(draw()))
