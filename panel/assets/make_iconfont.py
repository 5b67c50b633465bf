#!/usr/bin/python3
"""Builds the panel's icon font: eight Fork Awesome glyphs under the panel's own code points.

usage: make_iconfont.py SOURCE.ttf COPYRIGHT OUTDIR
Writes OUTDIR/iconfont.ttf and OUTDIR/iconfont.LICENSE; the same inputs give the same bytes.
"""

import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "rigdock-icons"
COPYRIGHT = ("Glyphs from Fork Awesome (c) 2012-2018 Dave Gandy, 2018 Fork Awesome; "
             "SIL OFL 1.1")

OFL_TITLE = "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007"

# panel code point -> code point of the glyph in the source font
GLYPHS = {
    0xECA0: 0xF00D,  # close button: times
    0xE62B: 0xF0C9,  # menu button: bars
    0xE646: 0xF101,  # log toggle, log hidden: angle-double-right
    0xE61E: 0xF100,  # log toggle, log shown: angle-double-left
    0xE62E: 0xF141,  # row "more" button: ellipsis-h
    0xE742: 0xF111,  # row status dot: circle
    0xE61A: 0xF06A,  # row error status: exclamation-circle
    0x2714: 0xF00C,  # popup-menu check mark: check
}

# Windows, Unicode BMP, US English: the record every platform's loader reads.
WINDOWS = (3, 1, 0x409)


def remap_cmap(font):
    source = font.getBestCmap()
    missing = [hex(cp) for cp in GLYPHS.values() if cp not in source]
    if missing:
        sys.exit("make_iconfont: the source font lacks " + ", ".join(missing))
    mapping = {ours: source[theirs] for ours, theirs in GLYPHS.items()}
    # Keep only BMP format-4 tables, so no other code point survives the subset.
    cmap = font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.format == 4]
    for table in cmap.tables:
        table.cmap = dict(mapping)


def subset_font(font):
    options = subset.Options()
    options.hinting = False
    options.layout_features = []
    options.name_IDs = []
    options.notdef_outline = True
    options.drop_tables += ["FFTM", "gasp"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=GLYPHS.keys())
    subsetter.subset(font)


def rename(font):
    # Fork Awesome's own name stays out of the font names: this is a modified version.
    names = {
        0: COPYRIGHT,
        1: FAMILY,
        2: "Regular",
        3: FAMILY + " Regular",
        4: FAMILY,
        5: "Version 001.000",
        6: FAMILY,
        16: FAMILY,
        17: "Regular",
    }
    table = font["name"]
    table.names = []
    for name_id, text in names.items():
        table.setName(text, name_id, *WINDOWS)


def paragraphs(path):
    """The stanzas of a Debian copyright file, each as a list of lines."""
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    return [block.splitlines() for block in text.split("\n\n") if block.strip()]


def field(lines, name):
    """A deb822 field's value and continuation lines, or None."""
    for index, line in enumerate(lines):
        if line.startswith(name + ":"):
            value = [line[len(name) + 1:].strip()]
            for more in lines[index + 1:]:
                if not more.startswith((" ", "\t")):
                    break
                value.append(more.strip())
            return value
    return None


def license_text(copyright_path):
    stanzas = paragraphs(copyright_path)
    holders = None
    body = None
    for lines in stanzas:
        licence = field(lines, "License")
        if not licence or licence[0] != "OFL-1.1":
            continue
        if lines[0].startswith("Files:"):
            holders = field(lines, "Copyright")
        elif lines[0].startswith("License:"):
            body = ["" if line == "." else line for line in licence[1:]]
    if not holders or not body:
        sys.exit("make_iconfont: no OFL-1.1 copyright or licence text in " + copyright_path)
    out = [FAMILY + ": eight glyphs of the Fork Awesome font, subset and renamed.", ""]
    out += ["Copyright: " + holders[0]] + ["           " + h for h in holders[1:]]
    # Debian's copy of the licence text starts at its preamble; the title names the version.
    out += ["", "License: OFL-1.1", "", OFL_TITLE, ""] + body
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: make_iconfont.py SOURCE.ttf COPYRIGHT OUTDIR")
    source, copyright_path, outdir = argv[1:]
    os.makedirs(outdir, exist_ok=True)
    # The source's own head.modified stays, so the output does not depend on the clock.
    font = TTFont(source, recalcTimestamp=False)
    remap_cmap(font)
    subset_font(font)
    rename(font)
    font.save(os.path.join(outdir, "iconfont.ttf"))
    with open(os.path.join(outdir, "iconfont.LICENSE"), "w", encoding="utf-8", newline="\n") as out:
        out.write(license_text(copyright_path))


if __name__ == "__main__":
    main(sys.argv)
