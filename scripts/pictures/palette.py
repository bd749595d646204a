"""Writes the tool palette's button pictures (normal, disabled, selected) into resources/pictures.

Each picture is 37 x 32 pixels: a grey face with a black glyph; the disabled picture draws the glyph
grey, the selected one on a darker face. Run again after changing a glyph."""
import math
import os

from .common import out_folder, png

W, H = 37, 32
FACE, SEL_FACE = (192, 192, 192), (160, 160, 160)
INK, OFF_INK, RED = (0, 0, 0), (128, 128, 128), (200, 0, 0)


def seg_dist(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0 if l2 == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / l2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside(px, py, poly):
    c = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[i - 1]
        if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
            c = not c
    return c


def polyline(pts, width=1.0, closed=True, dashed=False):
    segs = list(zip(pts, pts[1:] + pts[:1])) if closed else list(zip(pts, pts[1:]))
    def f(x, y):
        for a, b in segs:
            if seg_dist(x, y, a, b) <= width / 2 + 0.25:
                return not dashed or int((x + y) / 3) % 2 == 0
        return False
    return f


def fill(pts):
    return lambda x, y: inside(x, y, pts)


def ellipse_pts(cx, cy, rx, ry, n=40, a0=0, a1=360):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + (a1 - a0 < 360))]


def star_pts(cx, cy, r):
    out = []
    for i in range(10):
        t = math.radians(36 * i)
        rr = r if i % 2 == 0 else r * 0.382
        out.append((cx + rr * math.sin(t), cy - rr * math.cos(t)))
    return out


def heart_pts(cx, cy, s):
    out = []
    for i in range(60):
        t = 2 * math.pi * i / 60
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        out.append((cx + x * s / 16, cy - y * s / 16))
    return out


def balloon_pts(cx, cy, rx, ry):
    pts = ellipse_pts(cx, cy, rx, ry, 36, 150, 480)
    return pts + [(cx - rx * 0.9, cy + ry * 1.1)]


def rect(l, t, r, b):
    return [(l, t), (r, t), (r, b), (l, b)]


CX, CY = 18, 16
GLYPHS = {
    10010: [fill([(12, 5), (12, 25), (17, 20), (21, 28), (24, 27), (20, 19), (27, 19)])],
    10013: [polyline(ellipse_pts(CX, CY, 9, 9, 30, 200, 470), 2, closed=False), fill([(25, 4), (29, 12), (21, 12)])],
    10016: [polyline([(12, 8), (29, 8), (25, 24), (8, 24)], 2)],
    10019: [polyline([(13, 9), (24, 9), (29, 24), (8, 24)], 2)],
    10040: [polyline([(CX, 5), (CX, 27)], 2, False), polyline([(7, CY), (29, CY)], 2, False),
            fill([(CX, 3), (CX - 4, 8), (CX + 4, 8)]), fill([(CX, 29), (CX - 4, 24), (CX + 4, 24)]),
            fill([(5, CY), (10, CY - 4), (10, CY + 4)]), fill([(31, CY), (26, CY - 4), (26, CY + 4)])],
    10042: [polyline(ellipse_pts(15, 13, 7, 7), 2), polyline([(20, 18), (28, 26)], 3, False),
            polyline([(11, 13), (19, 13)], 2, False), polyline([(15, 9), (15, 17)], 2, False)],
    10044: [polyline(ellipse_pts(15, 13, 7, 7), 2), polyline([(20, 18), (28, 26)], 3, False),
            polyline([(11, 13), (19, 13)], 2, False)],
    10166: [polyline(rect(7, 6, 29, 26), 1), polyline(rect(12, 10, 24, 22), 2)],
    10050: [polyline(rect(9, 7, 27, 25), 1, dashed=True), fill(rect(7, 5, 11, 9)), fill(rect(25, 23, 29, 27))],
    10053: [polyline(ellipse_pts(CX, CY, 11, 8, 12), 1, dashed=True)],
    10071: [polyline([(7, 20), (11, 10), (16, 14), (21, 7), (29, 15), (24, 25), (12, 25)], 1, dashed=True)],
    10068: [polyline([(8, 24), (28, 8)], 5, False), polyline([(6, 27), (30, 27)], 1, False)],
    10056: [polyline(rect(8, 7, 28, 25), 1, dashed=True)],
    10059: [polyline(ellipse_pts(CX, CY, 11, 9), 1, dashed=True)],
    10062: [polyline(heart_pts(CX, CY, 11), 1, dashed=True)],
    10065: [polyline(star_pts(CX, CY + 1, 12), 1, dashed=True)],
    10150: [polyline(ellipse_pts(CX, CY, 12, 6), 1), ("red", fill(ellipse_pts(CX, CY, 4, 4)))],
    10153: [polyline([(6 + i, CY + 5 * math.sin(i / 3.0)) for i in range(25)], 2, False)],
    10156: [("grey", fill(rect(13, 11, 29, 26))), fill(rect(8, 6, 24, 21))],
    10203: [polyline([(9, 26), (CX, 5), (27, 26)], 2, False), polyline([(12, 19), (24, 19)], 2, False)],
    10206: [fill(rect(10, 20, 26, 26)), fill(rect(16, 8, 20, 20)), fill(ellipse_pts(CX, 8, 5, 4))],
    10100: [fill(rect(8, 5, 28, 9)), fill(rect(16, 5, 20, 27))],
    10110: [polyline([(8, 25), (28, 7)], 3, False)],
    10113: [polyline(rect(8, 7, 28, 25), 2)],
    10116: [polyline(ellipse_pts(CX, CY, 11, 9), 2)],
    10122: [polyline(star_pts(CX, CY + 1, 12), 2)],
    10125: [polyline(balloon_pts(CX + 1, CY - 2, 11, 8), 2)],
    10128: [fill(rect(8, 7, 28, 25))],
    10131: [fill(ellipse_pts(CX, CY, 11, 9))],
    10134: [fill(heart_pts(CX, CY, 11))],
    10137: [fill(star_pts(CX, CY + 1, 12))],
    10140: [fill(balloon_pts(CX + 1, CY - 2, 11, 8))],
}


def glyph_picture(glyph, face, ink):
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            c = face
            for part in glyph:
                colour, f = (ink, part) if callable(part) else part
                if f(x + 0.5, y + 0.5):
                    if colour == "red":
                        c = RED if ink == INK else OFF_INK
                    elif colour == "grey":
                        c = OFF_INK
                    else:
                        c = ink
            row.append(c)
        rows.append(row)
    return rows


def run(args):
    out = out_folder(args)
    for normal, glyph in GLYPHS.items():
        # Normal, disabled and selected ids; a few buttons share their normal and disabled picture.
        ids = (normal, normal + 1, normal + 2)
        if normal in (10040, 10042, 10044, 10166):
            ids = (normal, None, normal + 1)
        for pid, face, ink in zip(ids, (FACE, FACE, SEL_FACE), (INK, OFF_INK, INK)):
            if pid is not None:
                with open(os.path.join(out, f"{pid}.png"), "wb") as f:
                    f.write(png(glyph_picture(glyph, face, ink)))

