#!/usr/bin/env python3
"""Draws the probe's icon and writes it as a Windows .ico with the usual sizes."""
import sys

from PIL import Image, ImageDraw


def main(out):
    size = 256
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((8, 8, size - 8, size - 8), radius=48, fill=(32, 110, 200, 255))
    draw.ellipse((64, 64, size - 64, size - 64), fill=(255, 255, 255, 255))
    image.save(out, sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (256, 256)])


if __name__ == "__main__":
    main(sys.argv[1])
