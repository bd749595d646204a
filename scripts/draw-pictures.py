#!/usr/bin/env python3
"""Draws the program's pictures into resources/: draw-pictures.py VERB [ARGS].

Verbs (each a module of scripts/pictures/, whose docstring says what it draws):
  buttons         the small button pictures (24 x 24) and the program's icon
  layout-choices  the print dialog's layout choices (ids 5000-5013)
  print           the shadow choices, the print preview's tools and the printer margin set-up's pictures
  palette         the tool palette's buttons (normal, disabled, selected)
  windows         the About window's pictures and buttons, the Text window's pictures
  shadow          the shadow window's sample scene (ids 11008-11012)
  tips            the tips folder's cards and pictures (needs GraphicsMagick and the DejaVu fonts)
  pictograms      the layout tables' pictograms, each at its frame's size (ARGS: only these ids)
  tiles           a plain stand-in tile for every picture id of the layouts that has no picture yet
buttons, layout-choices, print, palette and shadow take the folder to write into (default resources/pictures)."""
import importlib
import sys

sys.dont_write_bytecode = True  # no cache beside the scripts

VERBS = {
    "buttons": "buttons",
    "layout-choices": "layout_choices",
    "print": "print_windows",
    "palette": "palette",
    "windows": "windows",
    "shadow": "shadow",
    "tips": "tips",
    "pictograms": "pictograms",
    "tiles": "tiles",
}


def main(argv):
    if not argv or argv[0] not in VERBS:
        sys.stderr.write(__doc__ + "\n")
        return 2
    importlib.import_module("pictures." + VERBS[argv[0]]).run(argv[1:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
