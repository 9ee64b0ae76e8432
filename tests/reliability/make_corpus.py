#!/usr/bin/python3
"""Writes a hostile font corpus into a folder, plus a fonts.conf that makes
fontconfig see only that folder, and a manifest of what was written.

  make_corpus.py OUTDIR [--tiny N] [--mutants N]

Manifest (OUTDIR/manifest.tsv), one line per corpus entry:
  kind <TAB> file <TAB> family as hex of its UTF-8 bytes (empty: none)
kind "good" means a well-formed font whose family the program must list
exactly once; "broken" means a file that may or may not be readable.
"""

import argparse
import os
import random
import stat
import sys
from io import BytesIO

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

SAMPLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
UPM = 1000


def box_glyph(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def build_font(family, chars=SAMPLE, ascent=800, descent=200, glyph_height=700,
               style="Regular"):
    """A TrueType font whose every glyph is a box; chars are the mapped ones."""
    order = [".notdef", "space"] + ["g%04X" % ord(c) for c in chars]
    cmap = {32: "space"}
    cmap.update({ord(c): "g%04X" % ord(c) for c in chars})
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": box_glyph(50, 0, 450, glyph_height), "space": TTGlyphPen(None).glyph()}
    for name in order[2:]:
        glyphs[name] = box_glyph(60, 0, 540, glyph_height)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600 if n != ".notdef" else 500, 0) for n in order})
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, usWinAscent=ascent,
                usWinDescent=descent, sTypoLineGap=0)
    fb.setupPost()
    out = BytesIO()
    fb.save(out)
    return out.getvalue()


def zero_glyph_font(family):
    """A font whose maxp claims no glyph at all, not even .notdef."""
    data = bytearray(build_font(family, chars=""))
    num_tables = int.from_bytes(data[4:6], "big")
    for i in range(num_tables):
        rec = 12 + 16 * i
        if data[rec:rec + 4] == b"maxp":
            offset = int.from_bytes(data[rec + 8:rec + 12], "big")
            data[offset + 4:offset + 6] = b"\0\0"
    return bytes(data)


def tables_of(data):
    """(tag, offset, length) of each table a font file lists."""
    count = int.from_bytes(data[4:6], "big")
    out = []
    for i in range(count):
        rec = 12 + 16 * i
        out.append((data[rec:rec + 4].decode("latin-1"), int.from_bytes(data[rec + 8:rec + 12], "big"),
                    int.from_bytes(data[rec + 12:rec + 16], "big")))
    return out


def mutant(rng, family):
    """A font with a few random bytes changed in its tables, except the name
    table, so fontconfig lists it under its own name when it reads it at all.
    Its name's letters have glyphs too, so the name line is drawn in it."""
    extra = "".join(sorted(set(family) - set(SAMPLE) - {" "}))
    data = bytearray(build_font(family, chars=SAMPLE + extra))
    tables = [t for t in tables_of(data) if t[0] != "name" and t[2] > 0]
    for _ in range(rng.randint(1, 12)):
        tag, offset, length = rng.choice(tables)
        at = offset + rng.randrange(length)
        if at < len(data):
            data[at] = rng.choice([0x00, 0xFF, 0x7F, 0x80, rng.getrandbits(8)])
    return bytes(data)


def rename(template, family):
    """The template font with another family name; only the name table changes."""
    from fontTools.ttLib import TTFont
    font = TTFont(BytesIO(template))
    font["name"].setName(family, 1, 3, 1, 0x409)
    font["name"].setName(family, 4, 3, 1, 0x409)
    font["name"].setName(family.replace(" ", "") + "-Regular", 6, 3, 1, 0x409)
    out = BytesIO()
    font.save(out)
    return out.getvalue()


# Family names a font table may hand over; each must come through as itself.
ODD_NAMES = [
    ("crlf", "Zeilen\r\nUmbruch"),
    ("amp", "Fish & Chips"),
    ("ampkey", "&Zugriff"),
    ("long", "Lang" + "x" * 996),
    ("rtl-hebrew", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
    ("rtl-arabic", "\u062e\u0637 \u0639\u0631\u0628\u064a"),
    ("emoji", "Emoji \U0001F600 Schrift \U0001F468\u200D\U0001F469\u200D\U0001F467"),
    ("control", "Steuer\x01\x07\x08\x1b\x7fZeichen"),
    ("tab", "Tab\tName"),
    ("spaces", "   Leerzeichen   "),
    ("bidi-override", "\u202eesrever\u202c Umkehr"),
    ("combining", "Ko\u0308nig\u0301"),
    # Sorts first: what a shell would make of it shows at once.
    ("shell", "\"$(touch /tmp/glyphora-pwned)`id`'; | & Schrift"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--tiny", type=int, default=2000, help="number of tiny families")
    ap.add_argument("--mutants", type=int, default=0, help="number of randomly damaged fonts")
    args = ap.parse_args()

    out = os.path.abspath(args.outdir)
    fonts = os.path.join(out, "fonts")
    os.makedirs(fonts, exist_ok=True)
    os.makedirs(os.path.join(out, "cache"), exist_ok=True)
    rng = random.Random(20261218)
    manifest = []

    def write(name, data, kind, family):
        path = os.path.join(fonts, name)
        with open(path, "wb") as f:
            f.write(data)
        manifest.append((kind, name, family))
        return path

    good = build_font("Korpus Normal")
    write("normal.ttf", good, "good", "Korpus Normal")

    # Broken files, each named so that a reader that does accept one shows it.
    write("empty.ttf", b"", "broken", None)
    write("random.ttf", bytes(rng.getrandbits(8) for _ in range(4096)), "broken", None)
    write("random.otf", b"OTTO" + bytes(rng.getrandbits(8) for _ in range(700)), "broken", None)
    trunc = build_font("Korpus Abgeschnitten")
    write("truncated-header.ttf", trunc[:12], "broken", "Korpus Abgeschnitten")
    write("truncated-half.ttf", trunc[: len(trunc) // 2], "broken", "Korpus Abgeschnitten")
    write("truncated-last.ttf", trunc[:-7], "broken", "Korpus Abgeschnitten")
    write("zero-glyphs.ttf", zero_glyph_font("Korpus Ohne Glyphen"), "broken", "Korpus Ohne Glyphen")
    # Table directory claiming far more tables than the file holds.
    bogus = bytearray(good[:256])
    bogus[4:6] = (0xFFFF).to_bytes(2, "big")
    write("bogus-tables.ttf", bytes(bogus), "broken", "Korpus Normal")

    os.makedirs(os.path.join(fonts, "x.ttf"), exist_ok=True)
    manifest.append(("broken", "x.ttf", None))

    # Unreadable for a normal user; root reads it all the same.
    p = write("unreadable.ttf", build_font("Korpus Unlesbar"), "broken", "Korpus Unlesbar")
    os.chmod(p, 0)

    # Faces whose ascent is several times their em.
    write("tall-ascent.ttf", build_font("Korpus Hoch", ascent=8 * UPM, descent=200, glyph_height=8 * UPM),
          "good", "Korpus Hoch")
    write("deep-descent.ttf", build_font("Korpus Tief", ascent=800, descent=6 * UPM),
          "good", "Korpus Tief")

    for tag, family in ODD_NAMES:
        write("name-%s.ttf" % tag, build_font(family), "good", family)

    # A fixed seed of their own: the same files on every run, whatever else
    # the corpus holds.
    mutate = random.Random(16)
    for i in range(args.mutants):
        family = "Mutant %03d" % i
        write("mutant-%03d.ttf" % i, mutant(mutate, family), "broken", family)

    tiny = build_font("Klein 0000", chars="AB0")
    for i in range(args.tiny):
        family = "Klein %04d" % i
        write("klein-%04d.ttf" % i, tiny if i == 0 else rename(tiny, family), "good", family)

    with open(os.path.join(out, "fonts.conf"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                "<fontconfig>\n  <dir>%s</dir>\n  <cachedir>%s</cachedir>\n</fontconfig>\n"
                % (fonts, os.path.join(out, "cache")))

    with open(os.path.join(out, "manifest.tsv"), "w", encoding="ascii") as f:
        for kind, name, family in manifest:
            hexname = family.encode("utf-8").hex() if family is not None else ""
            f.write("%s\t%s\t%s\n" % (kind, name, hexname))
    return 0


if __name__ == "__main__":
    sys.exit(main())
