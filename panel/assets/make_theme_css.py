#!/usr/bin/python3
"""Expands the style-sheet template once per theme.

usage: make_theme_css.py TEMPLATE OUTDIR
Writes OUTDIR/theme/<name>/index.css for every theme of palettes.py. The themes share one
template, so they differ in colour only.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source folder clean when run from a build
import palettes  # noqa: E402

PLACEHOLDER = re.compile(r"@([A-Za-z]+)@")


def expand(template, colours):
    unknown = sorted(set(PLACEHOLDER.findall(template)) - colours.keys())
    if unknown:
        sys.exit("make_theme_css: unknown colour names: " + ", ".join(unknown))
    return PLACEHOLDER.sub(lambda match: colours[match.group(1)], template)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: make_theme_css.py TEMPLATE OUTDIR")
    template_path, outdir = argv[1:]
    with open(template_path, "rb") as handle:
        raw = handle.read()
    # The panel decodes the sheet as ISO 8859-1; anything else would turn into mojibake.
    try:
        template = raw.decode("ascii")
    except UnicodeDecodeError as error:
        sys.exit(f"make_theme_css: {template_path}: non-ASCII byte at offset {error.start}")
    for theme in palettes.THEMES:
        folder = os.path.join(outdir, "theme", theme)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "index.css"), "w", encoding="ascii", newline="\n") as out:
            out.write(expand(template, palettes.palette(theme)))


if __name__ == "__main__":
    main(sys.argv)
