#!/usr/bin/python3
"""Draws each theme's pictures from flat shapes in the theme's palette.

usage: make_theme_images.py OUTDIR
Writes OUTDIR/theme/<name>/images/{logo,theme,shrink_bg,extend_bg}.png, all RGBA, drawn at
twice the size they are shown at scale 1. Shapes are drawn larger and scaled down, which
smooths their edges; nothing depends on the clock or the machine, so the bytes repeat.
"""

import os
import sys

from PIL import Image, ImageChops, ImageDraw

sys.dont_write_bytecode = True  # keep the source folder clean when run from a build
import palettes  # noqa: E402

# The window is 570 high at scale 1; its width is (W / H in integer division) x 570, so
# the backgrounds must be exactly 1:1 (log hidden) and 2:1 (log shown).
SIDE = 1140
RADIUS = 24
OUTLINE = 2


def rgba(colour, alpha=255):
    colour = colour.lstrip("#")
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)) + (alpha,)


class Canvas:
    """An RGBA picture drawn `factor` times larger and reduced when saved."""

    def __init__(self, width, height, factor):
        self.factor = factor
        self.size = (width, height)
        self.image = Image.new("RGBA", (width * factor, height * factor), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def box(self, left, top, right, bottom):
        f = self.factor
        return (left * f, top * f, right * f - 1, bottom * f - 1)

    def rounded(self, rect, radius, fill):
        self.draw.rounded_rectangle(self.box(*rect), radius * self.factor, fill=fill)

    def ellipse(self, rect, fill):
        self.draw.ellipse(self.box(*rect), fill=fill)

    def rect(self, rect, fill):
        self.draw.rectangle(self.box(*rect), fill=fill)

    def clip_rounded(self, radius):
        """Makes everything outside a rounded rectangle over the whole picture transparent."""
        mask = Image.new("L", self.image.size, 0)
        width, height = self.size
        ImageDraw.Draw(mask).rounded_rectangle(
            self.box(0, 0, width, height), radius * self.factor, fill=255)
        self.image.putalpha(ImageChops.multiply(self.image.getchannel("A"), mask))

    def save(self, path):
        image = self.image
        if self.factor != 1:
            image = image.resize(self.size, Image.LANCZOS)
        image.save(path, "PNG", optimize=False, compress_level=9)


def outline(canvas, colours, width, height):
    """A thin frame just inside the rounded window edge."""
    ring = Canvas(width, height, canvas.factor)
    ring.rounded((0, 0, width, height), RADIUS, rgba(colours["border"]))
    ring.rounded((OUTLINE, OUTLINE, width - OUTLINE, height - OUTLINE), RADIUS - OUTLINE,
                 (0, 0, 0, 0))
    canvas.image.alpha_composite(ring.image)


def draw_square(canvas, colours):
    """The main window's left square: panels, rows and logo sit on it."""
    canvas.rect((0, 0, SIDE, SIDE), rgba(colours["light"]))
    # Two soft discs, off the edges, so the square is not a bare fill.
    canvas.ellipse((760, -300, 1320, 260), rgba(colours["border"]))
    canvas.ellipse((-260, 880, 200, 1340), rgba(colours["border"]))


def shrink_background(colours):
    canvas = Canvas(SIDE, SIDE, 2)
    draw_square(canvas, colours)
    outline(canvas, colours, SIDE, SIDE)
    canvas.clip_rounded(RADIUS)
    return canvas


def extend_background(colours):
    width = 2 * SIDE
    canvas = Canvas(width, SIDE, 2)
    square = Canvas(SIDE, SIDE, 2)
    draw_square(square, colours)
    canvas.image.paste(square.image, (0, 0))
    # The log view's backdrop, divided from the square by a line.
    canvas.rect((SIDE, 0, width, SIDE), rgba(colours["white"]))
    canvas.rect((SIDE, 0, SIDE + OUTLINE, SIDE), rgba(colours["border"]))
    outline(canvas, colours, width, SIDE)
    canvas.clip_rounded(RADIUS)
    return canvas


def logo(colours):
    """Two stacked server units on a rounded tile: still two bars at 16 px."""
    canvas = Canvas(120, 120, 4)
    canvas.rounded((0, 0, 120, 120), 28, rgba(colours["primary"]))
    canvas.draw.pieslice(canvas.box(-60, 40, 180, 280), 180, 360, fill=rgba(colours["dark"]))
    canvas.clip_rounded(28)
    white = rgba(colours["white"])
    for top in (30, 64):
        canvas.rounded((24, top, 96, top + 26), 7, white)
        canvas.ellipse((33, top + 8, 43, top + 18), rgba(colours["primary"]))
        canvas.rounded((68, top + 10, 86, top + 16), 3, rgba(colours["border"]))
    return canvas


def theme_picture(colours):
    """A colour swatch in the left quarter, the part left of the popup menu; the rest shows
    the menu through it."""
    canvas = Canvas(180, 60, 4)
    canvas.ellipse((4, 10, 44, 50), rgba(colours["white"]))
    canvas.draw.pieslice(canvas.box(8, 14, 40, 46), 90, 270, fill=rgba(colours["primary"]))
    canvas.draw.pieslice(canvas.box(8, 14, 40, 46), 270, 90, fill=rgba(colours["dark"]))
    canvas.ellipse((18, 24, 30, 36), rgba(colours["white"]))
    return canvas


PICTURES = {
    "logo.png": logo,
    "theme.png": theme_picture,
    "shrink_bg.png": shrink_background,
    "extend_bg.png": extend_background,
}


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: make_theme_images.py OUTDIR")
    outdir = argv[1]
    for theme in palettes.THEMES:
        folder = os.path.join(outdir, "theme", theme, "images")
        os.makedirs(folder, exist_ok=True)
        colours = palettes.palette(theme)
        for name, draw in PICTURES.items():
            draw(colours).save(os.path.join(folder, name))


if __name__ == "__main__":
    main(sys.argv)
