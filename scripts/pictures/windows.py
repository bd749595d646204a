"""Draws the About window's pictures: its background "abaa" (500 x 322) and the credits that scroll
through it, "abab" (200 px wide), as BMP files of resources/TipsFolder, and the faces of its two
buttons (ids 1213 "OK" and 1215 "Technical Support", 89 x 24 PNG) into resources/pictures; and the
Text window's pictures (PNG): its tool picture 1177 (32 x 32), and the 20 x 20 faces of bold 1179,
italic 1181, underline 1183 and the left, centre and right alignments 1185, 1187, 1189."""
import os
import struct

from .common import PICTURES, TIPS, blank, png
VERSION = "4.5"

# 5 x 7 capitals, figures and the few signs the texts use.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11100", "10010", "10001", "10001", "10001", "10010", "11100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    " ": ["00000"] * 7,
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    ",": ["00000", "00000", "00000", "00000", "01100", "00100", "01000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    ":": ["00000", "01100", "01100", "00000", "01100", "01100", "00000"],
    "&": ["01100", "10010", "10100", "01000", "10101", "10010", "01101"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "/": ["00001", "00010", "00010", "00100", "01000", "01000", "10000"],
    "(": ["00010", "00100", "01000", "01000", "01000", "00100", "00010"],
    ")": ["01000", "00100", "00010", "00010", "00010", "00100", "01000"],
}


def fill(p, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(p), y1)):
        row = p[y]
        for x in range(max(0, x0), min(len(row), x1)):
            row[x] = colour


def text_width(text, scale):
    return (6 * len(text) - 1) * scale


def write(p, x0, y0, text, scale, ink, shadow=None):
    """Writes the capitals of text with their top-left corner at (x0, y0)."""
    if shadow:
        write(p, x0 + scale, y0 + scale, text, scale, shadow)
    for i, ch in enumerate(text.upper()):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    fill(p, x0 + (6 * i + col) * scale, y0 + row * scale, x0 + (6 * i + col + 1) * scale,
                         y0 + (row + 1) * scale, ink)


def centred(p, y, text, scale, ink, left=0, right=None, shadow=None):
    right = len(p[0]) if right is None else right
    write(p, left + (right - left - text_width(text, scale)) // 2, y, text, scale, ink, shadow)


def bmp(pixels):
    """A 24-bit bottom-up BMP."""
    h, w = len(pixels), len(pixels[0])
    stride = (3 * w + 3) & ~3
    rows = []
    for row in reversed(pixels):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        rows.append(line + b"\0" * (stride - 3 * w))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def background():
    w, h = 500, 322
    sky_top, sky_low = (36, 70, 140), (150, 190, 230)
    p = [[mix(sky_top, sky_low, y / 200)] * w for y in range(h)]
    # A sun and two ranges of hills, as on a photo.
    for y in range(h):
        for x in range(w):
            if (x - 400) ** 2 + (y - 70) ** 2 < 28 ** 2:
                p[y][x] = (250, 214, 90)
    for x in range(w):
        far = 190 - round(24 * abs(((x / 90.0) % 2) - 1))
        near = 228 - round(14 * abs(((x / 140.0 + 0.4) % 2) - 1))
        for y in range(far, h):
            p[y][x] = (70, 110, 90) if y < near else (46, 92, 52)
    # Three photos fanned on the left, each a white frame round a picture.
    for (x, y, colour) in ((26, 150, (200, 120, 60)), (60, 168, (90, 150, 200)), (96, 186, (220, 190, 90))):
        fill(p, x, y, x + 120, y + 84, (250, 250, 250))
        fill(p, x + 6, y + 6, x + 114, y + 78, colour)
        fill(p, x + 6, y + 52, x + 114, y + 78, mix(colour, (30, 60, 30), 0.5))
    # The name and version.
    write(p, 26, 26, "TESSALY", 7, (255, 255, 255), shadow=(20, 30, 60))
    write(p, 28, 90, "VERSION " + VERSION, 2, (255, 255, 255), shadow=(20, 30, 60))
    write(p, 28, 114, "PHOTOS AND PHOTO PROJECTS", 2, (230, 238, 250))
    # The credits' panel (the layout's rectangle 293, 155 - 493, 275) and the buttons' bar.
    fill(p, 289, 151, 497, 279, (20, 30, 60))
    fill(p, 293, 155, 493, 275, (255, 255, 255))
    fill(p, 0, 280, w, h, (212, 208, 200))
    fill(p, 0, 280, w, 281, (255, 255, 255))
    write(p, 12, 296, "(C) 2026 THE TESSALY DEVELOPERS", 1, (60, 60, 60))
    return p


CREDITS = [
    ("TESSALY " + VERSION, 2), ("", 1),
    ("PROGRAM", 2), ("THE TESSALY DEVELOPERS", 1), ("", 1),
    ("PHOTO ENGINE", 2), ("TILES, PYRAMIDS AND", 1), ("THE JPEG CODEC", 1), ("", 1),
    ("PROJECTS", 2), ("PAGES, TEXT AND SHAPES", 1), ("", 1),
    ("PRINTING", 2), ("LAYOUTS AND LABEL SHEETS", 1), ("", 1),
    ("BUILT WITH", 2), ("QT 6", 1), ("GRAPHICSMAGICK", 1), ("SANE", 1), ("FONTCONFIG", 1),
    ("GOOGLETEST", 1), ("", 1),
    ("THANK YOU FOR", 2), ("USING TESSALY", 2),
]


def credits():
    w = 200
    heights = [8 * scale + 6 for (_, scale) in CREDITS]
    p = blank(w, sum(heights) + 20, (255, 255, 255))
    y = 10
    for (line, scale), step in zip(CREDITS, heights):
        centred(p, y, line, scale, (20, 30, 60) if scale > 1 else (70, 70, 70))
        y += step
    return p


def button(title):
    w, h = 89, 24
    p = blank(w, h, (212, 208, 200))
    centred(p, (h - 7) // 2, title, 1, (0, 0, 0))
    return p


def text_picture(kind):
    # The tool picture stands alone (32 x 32); the six button faces are 20 x 20, so that the buttons
    # (face plus the 7-pixel border) sit side by side at the layout's steps (28 and 27 units).
    w = h = 32 if kind == "tool" else 20
    face, ink = (192, 192, 192), (0, 0, 0)
    p = blank(w, h, face)
    if kind == "tool":
        fill(p, 6, 5, 26, 9, ink)
        fill(p, 14, 5, 18, 27, ink)
    elif kind == "bold":
        write(p, 4, 3, "B", 2, ink)
        write(p, 5, 3, "B", 2, ink)
    elif kind == "italic":
        # A slanted capital I: each row moves left as it goes down.
        for y in range(4, 16):
            x = 9 + (15 - y) // 3 - 2
            fill(p, x, y, x + 3, y + 1, ink)
        fill(p, 9, 3, 17, 5, ink)
        fill(p, 3, 15, 11, 17, ink)
    elif kind == "underline":
        write(p, 5, 1, "U", 2, ink)
        fill(p, 4, 16, 16, 18, ink)
    else:
        lengths = (12, 8, 12, 6, 10)
        for i, n in enumerate(lengths):
            x = {"left": 4, "centre": 10 - n // 2, "right": 16 - n}[kind]
            fill(p, x, 3 + 3 * i, x + n, 5 + 3 * i, ink)
    return p


def run(args):
    os.makedirs(TIPS, exist_ok=True)
    with open(os.path.join(TIPS, "abaa"), "wb") as f:
        f.write(bmp(background()))
    with open(os.path.join(TIPS, "abab"), "wb") as f:
        f.write(bmp(credits()))
    for (pid, title) in ((1213, "OK"), (1215, "TECH. SUPPORT")):
        with open(os.path.join(PICTURES, "%d.png" % pid), "wb") as f:
            f.write(png(button(title)))
    for (pid, kind) in ((1177, "tool"), (1179, "bold"), (1181, "italic"), (1183, "underline"), (1185, "left"),
                        (1187, "centre"), (1189, "right")):
        with open(os.path.join(PICTURES, "%d.png" % pid), "wb") as f:
            f.write(png(text_picture(kind)))

