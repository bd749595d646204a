"""Draws the shadow window's sample scene (PNG, greys stored as equal red, green and blue): the
figure's silhouette 11008 (104 x 120: 0 on the figure, the ground grey 191 around it), the ground
11009 (210 x 210, grey 191), the ground's matte 11010 (210 x 210: 255 on a disc in the middle, 0 in
the corners, soft between), the figure 11011 (66 x 85, a standing person on the ground grey) and
the figure's matte 11012 (66 x 85: 255 around the figure, 0 on it)."""
import math
import os

from .common import blank, out_folder, png

GROUND = 191
SKIN, SHIRT, TROUSERS, SHOES, HAIR = (224, 180, 140), (52, 96, 176), (58, 58, 72), (40, 30, 24), (92, 60, 32)


def figure_part(u, v):
    """What of the person lies at (u, v) of a 66 x 85 box: a colour, or None off the figure."""
    if (u - 33) ** 2 + (v - 13) ** 2 <= 10 ** 2:
        return HAIR if v < 9 else SKIN
    if 30 <= u <= 36 and 22 <= v <= 26:
        return SKIN  # the neck
    if 20 <= u <= 46 and 26 <= v <= 56 and not (v < 30 and (u < 22 or u > 44)):
        return SHIRT
    if (12 <= u < 20 or 46 < u <= 54) and 28 <= v <= 52:
        return SHIRT if v < 46 else SKIN  # the arms and hands
    if (22 <= u <= 31 or 35 <= u <= 44) and 56 < v <= 78:
        return TROUSERS
    if (20 <= u <= 31 or 35 <= u <= 46) and 78 < v <= 84:
        return SHOES
    return None


def figure():
    return [[figure_part(u, v) or (GROUND,) * 3 for u in range(66)] for v in range(85)]


def figure_matte():
    return [[(0,) * 3 if figure_part(u, v) else (255,) * 3 for u in range(66)] for v in range(85)]


def silhouette():
    """The figure's shape stretched over the box, leaving room around it for the blur."""
    w, h, margin = 104, 120, 8
    out = blank(w, h, (GROUND,) * 3)
    for y in range(margin, h - margin):
        for x in range(margin, w - margin):
            u = int((x - margin) * 66 / (w - 2 * margin))
            v = int((y - margin) * 85 / (h - 2 * margin))
            if figure_part(u, v):
                out[y][x] = (0, 0, 0)
    return out


def ground():
    return blank(210, 210, (GROUND,) * 3)


def ground_matte():
    out = blank(210, 210, (0, 0, 0))
    inner, outer = 80.0, 100.0
    for y in range(210):
        for x in range(210):
            r = math.hypot(x + 0.5 - 105, y + 0.5 - 105)
            a = 255 if r <= inner else 0 if r >= outer else round(255 * (outer - r) / (outer - inner))
            out[y][x] = (a, a, a)
    return out


PICTURES = {11008: silhouette, 11009: ground, 11010: ground_matte, 11011: figure, 11012: figure_matte}


def run(args):
    out = out_folder(args)
    for pid, draw in PICTURES.items():
        with open(os.path.join(out, "%d.png" % pid), "wb") as f:
            f.write(png(draw()))
