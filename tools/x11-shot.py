#!/usr/bin/env python3
"""Saves a PNG screenshot of the X display in DISPLAY, or of one of its windows, and fails when
the picture is blank (fewer than a handful of colours) or the window lies partly off the screen
(that part would be black), so a test can tell a drawn window from an empty one.
    x11-shot.py OUT.png [WINDOW_ID]
Prints the size and the number of colours."""
import os
import subprocess
import sys

from PIL import ImageGrab

MIN_COLOURS = 8


def window_box(window):
    """Left, top, right, bottom of a window, as xdotool reports it."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         check=True, capture_output=True, text=True).stdout
    geometry = dict(line.split("=", 1) for line in out.split())
    x, y = int(geometry["X"]), int(geometry["Y"])
    return x, y, x + int(geometry["WIDTH"]), y + int(geometry["HEIGHT"])


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    image = ImageGrab.grab(xdisplay=os.environ["DISPLAY"])
    if len(argv) == 3:
        box = window_box(argv[2])
        if box[0] < 0 or box[1] < 0 or box[2] > image.width or box[3] > image.height:
            sys.exit(f"{argv[1]}: window {box} lies partly off the {image.width}x{image.height} screen")
        image = image.crop(box)
    image.save(argv[1])
    colours = image.getcolors(maxcolors=1 << 24)
    print(f"{argv[1]}: {image.width}x{image.height}, {len(colours)} colours")
    if len(colours) < MIN_COLOURS:
        sys.exit(f"{argv[1]}: blank picture")


if __name__ == "__main__":
    main(sys.argv)
