"""Draws the tips folder's cards and pictures as BMP files of resources/TipsFolder, with their texts:
the cue cards "aaaa" to "aaae" (382 x 266, the card area of the "Did you know ?" window), the Internet
confirmation "aiaa" (476 x 290), the double-sided printing steps "dspl" and "dspp" (476 x 314) and the
printer margin set-up's tab pictures "psslh", "pssph", "psslv" and "psspv" (200 x 260).
Needs GraphicsMagick ("gm") and the DejaVu fonts (fonts-dejavu-core)."""
import os
import subprocess
import sys

from .common import TIPS

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
SANS = FONT_DIR + "DejaVuSans.ttf"
BOLD = FONT_DIR + "DejaVuSans-Bold.ttf"
INK = "#202020"
BLUE = "#2a4f80"
PAPER = "#fffdf4"

CARDS = {
    "aaaa": ("Positioning a photo in its frame",
             ["The photo now moves inside its frame or cutout shape: drag it to show the part you want.",
              "Apply keeps the new position; Cancel puts the photo back as it was; Remove all takes "
              "every earlier move away.",
              "Each applied position is one step that Edit > Undo takes back."]),
    "aaab": ("Organizing the Gallery",
             ["Create Album (Ctrl+B) makes a new album: type its title and press Return.",
              "Add Photos (Ctrl+T) puts photos from your disks into the album in front.",
              "Drag photos between albums (hold Ctrl to copy). Remove takes the selected photos out of "
              "the album; the files stay on your disk.",
              "Ctrl+K goes back to the narrow Gallery and saves it."]),
    "aaac": ("Opening a project",
             ["The project opens in its own window, beside the Gallery.",
              "Drag photos from the Gallery onto its page to add them, or use File > Insert.",
              "Up to four projects can be open at once: Window > Tile shows them side by side."]),
    "aaad": ("Starting from a ready-made project",
             ["The Gallery's Projects tab holds projects ready to be filled.",
              "Double-click one to open it, then put your own photos in: select a photo on the page "
              "and choose Photo > Substitute..., or drag one of your photos onto the page.",
              "Save it under a new name with File > Save As."]),
    "aaae": ("Printing an envelope",
             ["Put the envelope into your printer's feeder the way its manual shows for envelopes: "
              "which side up, and which edge first.",
              "Print a test on a sheet of plain paper first, and lay it over an envelope to check the "
              "address falls in place.",
              "File > Print Preview shows the envelope as it will print."]),
}


def wrap(text, width_px, size):
    # DejaVu Sans averages a little over half its size a character.
    per_line = max(10, int(width_px / (size * 0.56)))
    words, lines, line = text.split(), [], ""
    for w in words:
        if line and len(line) + 1 + len(w) > per_line:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w) if line else w
    if line:
        lines.append(line)
    return lines


def quote(text):
    return text.replace("\\", "\\\\").replace("'", "\\'")


class Picture:
    def __init__(self, width, height, back="white"):
        self.width, self.height, self.back = width, height, back
        self.ops = []

    def text(self, x, y, text, size=12, font=SANS, colour=INK):
        self.ops += ["-font", font, "-pointsize", str(size), "-fill", colour, "-stroke", "none",
                     "-draw", "text %d,%d '%s'" % (x, y, quote(text))]

    def paragraph(self, x, y, width, text, size=12, gap=4):
        for line in wrap(text, width, size):
            self.text(x, y, line, size)
            y += size + gap
        return y

    def shape(self, draw, fill="none", stroke=INK, width=1):
        self.ops += ["-fill", fill, "-stroke", stroke, "-strokewidth", str(width), "-draw", draw]

    def save(self, name):
        out = os.path.join(TIPS, name)
        cmd = ["gm", "convert", "-size", "%dx%d" % (self.width, self.height), "xc:" + self.back] + self.ops + \
              ["-type", "TrueColor", "bmp3:" + out]
        subprocess.run(cmd, check=True)
        print(out)


def card(tag, title, paragraphs):
    p = Picture(382, 266, PAPER)
    p.shape("rectangle 0,0 381,34", fill=BLUE, stroke=BLUE)
    p.text(12, 23, title, 15, BOLD, "white")
    y = 58
    for para in paragraphs:
        y = p.paragraph(14, y, 354, para) + 6
    p.save(tag)


def internet():
    p = Picture(476, 290, PAPER)
    p.shape("rectangle 0,0 475,40", fill=BLUE, stroke=BLUE)
    p.text(14, 27, "Going on line", 17, BOLD, "white")
    # A globe.
    p.shape("circle 400,150 400,205", fill="#cfe0f4", stroke=BLUE, width=2)
    p.shape("ellipse 400,150 22,55 0,360", stroke=BLUE, width=2)
    p.shape("line 345,150 455,150", stroke=BLUE, width=2)
    p.shape("line 352,122 448,122", stroke=BLUE)
    p.shape("line 352,178 448,178", stroke=BLUE)
    y = 72
    for para in ["Tessaly is about to connect to the Internet to exchange photos with the service you chose.",
                 "Make sure this computer is connected.",
                 "Click OK to go on, or Cancel to stop here."]:
        y = p.paragraph(16, y, 310, para, 13) + 8
    p.save("aiaa")


def sheet(p, x, y, w, h, printed=True):
    p.shape("rectangle %d,%d %d,%d" % (x, y, x + w, y + h), fill="white", stroke=INK, width=2)
    if printed:
        for i in range(4):
            yy = y + 14 + i * 12
            p.shape("line %d,%d %d,%d" % (x + 10, yy, x + w - 10 - (i % 2) * 18, yy), stroke="#9a9a9a", width=2)


def double_sided(tag, landscape):
    p = Picture(476, 314, "#c0c0c0")
    p.text(16, 30, "Printing the second side", 17, BOLD, BLUE)
    w, h = (120, 84) if landscape else (84, 120)
    sheet(p, 40, 60, w, h)
    # The arrow: turned over.
    p.shape("path 'M %d,%d C %d,%d %d,%d %d,%d'" % (60 + w, 100, 120 + w, 40, 160 + w, 60, 180 + w, 100),
            stroke=BLUE, width=3)
    p.shape("polygon %d,%d %d,%d %d,%d" % (172 + w, 92, 190 + w, 110, 182 + w, 86), fill=BLUE, stroke=BLUE)
    sheet(p, 210 + w, 60, w, h, printed=False)
    y = 214
    for para in ["The first side has been printed. Take the printed sheet out, turn it over (printed side "
                 "down, the same edge first) and put it back into the paper tray.",
                 "Then click OK to print the other side, or Cancel to stop."]:
        y = p.paragraph(16, y, 444, para, 12) + 6
    p.save(tag)


def margin(tag, landscape, across):
    p = Picture(200, 260, "white")
    w, h = (150, 106) if landscape else (106, 150)
    x, y = (200 - w) // 2, 20 + (150 - h) // 2
    sheet(p, x, y, w, h)
    cx, cy = x + w // 2, y + h // 2
    if across:
        p.shape("line %d,%d %d,%d" % (cx - 40, cy + 20, cx + 40, cy + 20), stroke=BLUE, width=3)
        p.shape("polygon %d,%d %d,%d %d,%d" % (cx - 48, cy + 20, cx - 38, cy + 13, cx - 38, cy + 27), fill=BLUE, stroke=BLUE)
        p.shape("polygon %d,%d %d,%d %d,%d" % (cx + 48, cy + 20, cx + 38, cy + 13, cx + 38, cy + 27), fill=BLUE, stroke=BLUE)
        words = "The arrows move the print left or right on the paper."
    else:
        p.shape("line %d,%d %d,%d" % (cx + 30, cy - 35, cx + 30, cy + 35), stroke=BLUE, width=3)
        p.shape("polygon %d,%d %d,%d %d,%d" % (cx + 30, cy - 43, cx + 23, cy - 33, cx + 37, cy - 33), fill=BLUE, stroke=BLUE)
        p.shape("polygon %d,%d %d,%d %d,%d" % (cx + 30, cy + 43, cx + 23, cy + 33, cx + 37, cy + 33), fill=BLUE, stroke=BLUE)
        words = "The arrows move the print up or down on the paper."
    yy = 196
    for line in wrap(words, 184, 11):
        p.text(8, yy, line, 11)
        yy += 15
    p.save(tag)


def run(args):
    for f in (SANS, BOLD):
        if not os.path.exists(f):
            sys.exit("missing font %s (apt-get install fonts-dejavu-core)" % f)
    os.makedirs(TIPS, exist_ok=True)
    for tag, (title, paragraphs) in CARDS.items():
        card(tag, title, paragraphs)
    internet()
    double_sided("dspl", True)
    double_sided("dspp", False)
    margin("psslh", True, True)
    margin("pssph", False, True)
    margin("psslv", True, False)
    margin("psspv", False, False)

