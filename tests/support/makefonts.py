#!/usr/bin/python3
"""Writes renamed copies of real fonts for a private fontconfig set.

    makefonts.py OUTDIR SOURCE=FAMILY[=OPTION...] ...

Each copy gets FAMILY as its family name (legacy and typographic), so tests
can choose names that a real font table would give them. Options:
  truncate     cut the copy in the middle of its glyph outlines, leaving a
               header and name table that font scanners still read: a
               broken file as users meet them
  vendor:XXXX  the OS/2 vendor id, which fontconfig reports as foundry
"""
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import SFNTWriter


def rename(font, family):
    style = "Regular"
    ps = "".join(ch for ch in family if ch.isalnum()) or "Glyph"
    for rec in list(font["name"].names):
        if rec.nameID in (1, 3, 4, 6, 16, 17, 21, 22):
            font["name"].removeNames(nameID=rec.nameID)
    values = {1: family, 2: style, 3: "glyphora-test:" + family, 4: family + " " + style,
              6: ps + "-" + style, 16: family, 17: style}
    for name_id, value in values.items():
        font["name"].setName(value, name_id, 3, 1, 0x409)
        try:
            value.encode("mac_roman")
        except UnicodeEncodeError:
            continue  # Mac Roman cannot hold it; the Windows name is enough
        font["name"].setName(value, name_id, 1, 0, 0)


def save_with_outlines_last(font, path, truncate):
    tags = [t for t in font.keys() if t != "GlyphOrder"]
    data = {}
    # glyf before loca: compiling the outlines fixes the offsets loca holds.
    for tag in sorted(tags, key=lambda t: (t == "loca", t == "head")):
        data[tag] = font.getTableData(tag)
    order = [t for t in tags if t != "glyf"] + (["glyf"] if "glyf" in tags else [])
    with open(path, "wb") as out:
        writer = SFNTWriter(out, len(order), font.sfntVersion)
        for tag in order:
            writer[tag] = data[tag]
        writer.close()
    if truncate and "glyf" in data:
        size = os.path.getsize(path)
        with open(path, "r+b") as out:
            out.truncate(size - len(data["glyf"]) // 2)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    for n, entry in enumerate(argv[2:]):
        parts = entry.split("=")
        source, family, options = parts[0], parts[1], parts[2:]
        truncate = "truncate" in options
        font = TTFont(source)
        rename(font, family)
        for opt in options:
            if opt.startswith("vendor:"):
                font["OS/2"].achVendID = (opt[7:] + "    ")[:4]
        save_with_outlines_last(font, os.path.join(outdir, "font%02d.ttf" % n), truncate)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
