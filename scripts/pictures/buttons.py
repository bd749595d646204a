"""Draws the program's small button pictures (24 x 24 PNG) and its icon (64 x 64) into resources/pictures."""
import os

from .common import blank, box, dot, line, out_folder, png

W = H = 24
FACE = (192, 192, 192)
PRESSED = (160, 160, 168)
INK = (0, 0, 0)
DIM = (128, 128, 128)
BLUE = (0, 64, 160)


def canvas(back):
    return blank(W, H, back)


def dashes(v):
    return (v // 2) % 2 == 0


def circle(p, cx, cy, r, c):
    for i in range(64):
        import math
        a = 2 * math.pi * i / 64
        dot(p, round(cx + r * math.cos(a)), round(cy + r * math.sin(a)), c)


def cutout(ink, back):
    p = canvas(back)
    box(p, 4, 5, 19, 18, ink, dashes)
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


def clone_source(ink, back):
    p = canvas(back)
    circle(p, 11, 11, 6, ink)
    line(p, 11, 2, 11, 20, ink)
    line(p, 2, 11, 20, 11, ink)
    return p


def clone_target(ink, back):
    p = canvas(back)
    circle(p, 11, 11, 7, ink)
    circle(p, 11, 11, 4, ink)
    for y in range(9, 14):
        line(p, 9, y, 13, y, ink)
    return p


PICTURES = {
    10160: (cutout, INK, FACE), 10161: (cutout, DIM, FACE),
    10163: (effects, INK, FACE), 10164: (effects, DIM, FACE),
    15010: (zoom_in, INK, FACE), 15011: (zoom_in, BLUE, PRESSED),
    15012: (zoom_out, INK, FACE), 15013: (zoom_out, BLUE, PRESSED),
    15016: (fit, INK, FACE), 15017: (fit, BLUE, PRESSED),
    15014: (hand, INK, FACE), 15015: (hand, BLUE, PRESSED),
    10168: (clone_source, INK, FACE), 10169: (clone_source, BLUE, PRESSED),
    10170: (clone_target, INK, FACE), 10171: (clone_target, BLUE, PRESSED),
}

def program_icon(size=64):
    """A framed photo: sky, sun, a mountain and a green hill."""
    import math
    p = [[(255, 255, 255)] * size for _ in range(size)]
    edge, ink = 5, (40, 40, 48)
    for y in range(size):
        for x in range(size):
            if x in (0, size - 1) or y in (0, size - 1):
                p[y][x] = ink
                continue
            if not (edge <= x < size - edge and edge <= y < size - edge):
                continue
            u, v = (x - edge) / (size - 2 * edge), (y - edge) / (size - 2 * edge)
            c = (int(90 + 100 * v), int(150 + 70 * v), 235)  # sky, lighter below
            if math.hypot(u - 0.72, v - 0.25) < 0.12:
                c = (250, 200, 40)  # sun
            if v > 0.85 - 0.9 * (0.5 - abs(u - 0.38)):
                c = (110, 100, 120)  # mountain
            if v > 0.72 + 0.12 * math.cos(u * 5.0):
                c = (60, 150, 70)  # hill
            p[y][x] = c
    return p


def run(args):
    out = out_folder(args)
    for pid, (draw, ink, back) in PICTURES.items():
        with open(os.path.join(out, "%d.png" % pid), "wb") as f:
            f.write(png(draw(ink, back)))
    with open(os.path.join(out, "tessaly-icon.png"), "wb") as f:
        f.write(png(program_icon()))
