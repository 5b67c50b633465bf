#!/usr/bin/python3
"""Writes the Windows program's icon: the blue theme's logo, drawn as the theme pictures are
and reduced to each size Windows shows, so that the small sizes stay sharp.

usage: make_app_icon.py OUT.ico
"""

import sys

sys.dont_write_bytecode = True  # keep the source folder clean when run from a build
import make_theme_images  # noqa: E402
import palettes  # noqa: E402

SIZES = [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)]


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    # The logo's canvas holds it at four times its shown size, 480 pixels.
    picture = make_theme_images.logo(palettes.palette("blue")).image
    picture.save(argv[1], sizes=SIZES)


if __name__ == "__main__":
    main(sys.argv)
