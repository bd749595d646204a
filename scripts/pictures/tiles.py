"""Draws a plain picture for every picture id the layout tables name (resources/layout-unit*.tsv) that
resources/pictures does not hold yet: a bevelled tile of the size the layout gives it, so that
pictures and fitted buttons take their described frames. Existing pictures are left alone. A tile is
a stand-in only: the pictograms verb holds the drawings, and a layout test fails on any tile."""
import glob
import os
import re

from .common import PICTURES as OUT, ROOT, png

BORDER = 7  # a fitted button is its face plus this border on each side


def tile(w, h, seed):
    hue = [(96, 128, 176), (112, 160, 112), (176, 128, 96), (144, 112, 176), (96, 160, 168)][seed % 5]
    light, dark, face = (240, 240, 240), (112, 112, 112), (208, 208, 208)
    p = [[face] * w for _ in range(h)]
    for x in range(w):
        p[0][x] = light
        p[h - 1][x] = dark
    for y in range(h):
        p[y][0] = light
        p[y][w - 1] = dark
    # A coloured disc in the middle marks the picture.
    cx, cy, r = (w - 1) / 2, (h - 1) / 2, max(1.0, min(w, h) / 4)
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                p[y][x] = hue
    return p


def sizes():
    found = {}
    for path in sorted(glob.glob(os.path.join(ROOT, 'resources', 'layout-unit*.tsv'))):
        for line in open(path, encoding='utf-8'):
            if not line[:1].isdigit():
                continue
            cells = [c.strip() for c in line.split('|')]
            place, settings = cells[6], cells[10]
            m = re.search(r'(?:^|; )picture (\d+)', settings)
            f = re.search(r'(?:^|; )frame ([-\d.]+), ([-\d.]+), ([-\d.]+), ([-\d.]+)', settings)
            if m and f:
                l, t, r, b = map(float, f.groups())
                found.setdefault(int(m.group(1)), (round(r - l), round(b - t)))
            m = re.search(r'face picture (\d+) at ([-\d.]+), ([-\d.]+)', settings)
            rect = re.match(r'^([-\d.]+), ([-\d.]+), ([-\d.]+), ([-\d.]+)$', place)
            if m and rect:
                l, t, r, b = map(float, rect.groups())
                x, y = float(m.group(2)), float(m.group(3))
                found.setdefault(int(m.group(1)), (max(1, round(r - l - 2 * BORDER - x)), max(1, round(b - t - 2 * BORDER - y))))
    return found


def run(args):
    os.makedirs(OUT, exist_ok=True)
    made = 0
    for pid, (w, h) in sorted(sizes().items()):
        path = os.path.join(OUT, '%d.png' % pid)
        if os.path.exists(path) or w < 1 or h < 1:
            continue
        with open(path, 'wb') as f:
            f.write(png(tile(w, h, pid)))
        made += 1
    print('%d pictures drawn' % made)
