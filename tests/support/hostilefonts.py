#!/usr/bin/python3
"""Writes small fonts of the kinds that take font programs down, one per
folder, each with a fonts.conf that lists that folder and DejaVu.

    hostilefonts.py OUTDIR KIND...

Kinds (family name in brackets):
  nested8, nested20  composites nested 8 / 20 deep, each level scaled by 2
                     and moved by 32767 units, under every letter
                     ("Verschachtelt 8", "Verschachtelt 20")
  chain5000          a chain of 5,000 composites under every letter ("Kette")
  absurd             ascender 32767, descender -32768, unitsPerEm 16, under
                     the list's own family ("MS Sans Serif")
  upem16384          unitsPerEm 16384 with glyphs of 0.7 em and a line of
                     0.06 em, under the list's own family ("MS Sans Serif")
  hugename           a bare CFF font whose family name is 1,000,000
                     characters ("Riesig" followed by x)
  colour             a subset of Noto Color Emoji, colour bitmaps only
                     ("Farbbild"); needs fonts-noto-color-emoji
  emoji              the unmodified Noto Color Emoji (only listed, not copied)
  good               a well-formed outline font ("Wohlgeformt")
  tall, flat         well-formed but for a line of 8.2 em / 0.35 em
                     ("Hohe Zeile", "Flache Zeile")
  badbold            a sound Regular beside a Bold of composites nested 20
                     deep ("Fett Kaputt")
  badwidth           a sound Regular beside a Bold Condensed (width class 3)
                     of composites nested 20 deep ("Schmal Kaputt")
  ccmp               letters that map to plain boxes, which the font's ccmp
                     feature turns into composites nested 20 deep
                     ("Ersetzt")
  inflating          a WOFF of a few KB holding a table of 16 MB of zeros
                     ("Aufgeblasen")
  cut                a well-formed font the test cuts short while it is
                     shown ("Gekuerzt")
  blank              letters that map to boxes, which ccmp turns into the
                     space glyph: no ink at all ("Leer")
  recursing          letters whose ccmp is 20 levels of contextual lookups,
                     each of 200 subtables of which 199 fail only at the end
                     of their context and the last calls the level below
                     twice: most of a second to shape the sample ("Rekursion")
  expanding          60 families of names of 1,024 characters whose ccmp
                     makes 64 glyphs of each letter ("Dehnung 00" ...)
  collection         one TTC of 30,000 faces sharing one set of tables
                     ("Sammlung")
Prints one line per kind: KIND <TAB> fonts.conf <TAB> family.
"""
import os
import sys
import threading
from io import BytesIO

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SAMPLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
# The largest scale a composite can carry (F2Dot14): 2 less one step.
TWICE = 2 - 1 / 16384


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen


def chars_of(family):
    return sorted(set(SAMPLE + family) - {" "})


def truetype(family, upem, ascent, descent, composites=None, glyph=(60, 0, 540, 700),
             advance=600, bold=False, width=5, substitute=False, padding=0, flavor=None,
             extra_glyphs=(), features=None):
    """Every character of the sample and the family name maps to one glyph:
    a box, or the top of the composites given as [(name, component, scale,
    dx, dy)], the first component being "base"."""
    composites = composites or []
    top = composites[-1][0] if composites else "base"
    # Substituted into a glyph by name: each letter a box of its own, named
    # for it, as a text font has them.
    own = isinstance(substitute, str)
    letters = {c: _ps_name(c) for c in chars_of(family)} if own else {}
    order = [".notdef", "space", "base"] + [c[0] for c in composites] + sorted(set(letters.values())) \
        + list(extra_glyphs)
    glyphs = {".notdef": box(TTGlyphPen(None), *glyph).glyph(),
              "space": TTGlyphPen(None).glyph(),
              "base": box(TTGlyphPen(None), *glyph).glyph()}
    for name in list(letters.values()) + list(extra_glyphs):
        glyphs[name] = box(TTGlyphPen(None), *glyph).glyph()
    for name, component, scale, dx, dy in composites:
        pen = TTGlyphPen(glyphs)
        pen.addComponent(component, (scale, 0, 0, scale, dx, dy))
        g = pen.glyph()
        if dx:
            # The offset is scaled too, so the moves add up level by level.
            g.components[0].flags |= 0x0800  # SCALED_COMPONENT_OFFSET
        # Bounds as a font editor would clamp them; the true ones overflow.
        g.xMin, g.yMin = glyph[0], glyph[1]
        g.xMax = g.yMax = 32767 if dx else glyph[3]
        glyphs[name] = g
    cmap = {32: "space"}
    # With substitute, the letters map to the box; shaping reaches the top.
    cmap.update({ord(c): letters.get(c, "base") if substitute else top for c in chars_of(family)})
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    for name in [".notdef", "base"] + list(letters.values()) + list(extra_glyphs):
        glyphs[name].recalcBounds(None)
    glyphs["space"].xMin = glyphs["space"].yMin = glyphs["space"].xMax = glyphs["space"].yMax = 0
    fb.setupGlyf(glyphs, calcGlyphBounds=not composites)
    fb.setupHorizontalMetrics({n: (advance, 0) for n in order})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    style = ("Bold" if bold else "Regular") if width == 5 else ("Bold Condensed" if bold else "Condensed")
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=max(0, min(ascent, 65535)),
                usWinDescent=max(0, min(-descent, 65535)), sTypoLineGap=0,
                usWeightClass=700 if bold else 400, fsSelection=0x20 if bold else 0x40,
                usWidthClass=width)
    if bold:
        fb.font["head"].macStyle = 1
    fb.setupPost()
    if composites:
        fb.font.recalcBBoxes = False
        head, maxp = fb.font["head"], fb.font["maxp"]
        head.xMin, head.yMin, head.xMax, head.yMax = glyph[0], glyph[1], 32767, 32767
        maxp.maxPoints = maxp.maxCompositePoints = 4
        maxp.maxContours = maxp.maxCompositeContours = 1
        maxp.maxComponentElements = 1
        maxp.maxComponentDepth = len(composites)
        maxp.maxZones, maxp.maxTwilightPoints, maxp.maxStorage = 2, 0, 0
        maxp.maxFunctionDefs = maxp.maxInstructionDefs = maxp.maxStackElements = 0
        maxp.maxSizeOfInstructions = 0
    if substitute:
        from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
        rules = ["sub %s by %s;" % (g, substitute) for g in sorted(set(letters.values()))] if own \
            else ["sub base by %s;" % top]
        addOpenTypeFeaturesFromString(fb.font, "feature ccmp { %s } ccmp;" % " ".join(rules))
    if features:
        from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
        addOpenTypeFeaturesFromString(fb.font, features)
    if padding:
        from fontTools.ttLib import newTable
        pad = newTable("zzzz")
        pad.data = bytes(padding)
        fb.font["zzzz"] = pad
    if flavor:
        fb.font.flavor = flavor
    out = BytesIO()
    fb.save(out)
    return out.getvalue()


def nested(depth, family=None, bold=False, width=5, substitute=False):
    levels = []
    below = "base"
    for i in range(depth):
        levels.append(("n%d" % i, below, TWICE, 32767, 32767))
        below = "n%d" % i
    return truetype(family or "Verschachtelt %d" % depth, 1000, 800, -200, levels, bold=bold,
                    width=width, substitute=substitute)


def chain(length):
    levels = []
    below = "base"
    for i in range(length):
        levels.append(("c%d" % i, below, 1.0, 0, 0))
        below = "c%d" % i
    return truetype("Kette", 1000, 800, -200, levels)


def hugename():
    family = "Riesig" + "x" * (1000000 - 6)
    order = [".notdef", "space"] + ["g%d" % i for i in range(len(chars_of(family)))]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    charstrings = {}
    for name in order:
        pen = T2CharStringPen(600, None)
        if name != "space":
            box(pen, 60, 0, 540, 700)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("Riesig", {"FamilyName": family, "FullName": family}, charstrings, {})
    font = fb.font
    # A bare CFF file: FreeType and fontconfig take its family from the CFF
    # font dictionary, which, unlike the name table, has no length limit. The
    # glyph names are those of the standard encoding, which FreeType maps.
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    names = {"g%d" % i: _ps_name(c) for i, c in enumerate(chars_of(family))}
    strings = top.CharStrings
    renamed = {}
    for old in list(strings.keys()):
        renamed[names.get(old, old)] = strings[old]
    top.charset = [names.get(n, n) for n in top.charset]
    top.CharStrings.charStrings = {names.get(n, n): i for n, i in top.CharStrings.charStrings.items()}
    top.Encoding = "StandardEncoding"
    out = BytesIO()
    cff.compile(out, font)
    return out.getvalue()


def _ps_name(ch):
    digits = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    if ch.isdigit():
        return digits[int(ch)]
    return ch


def colour_subset():
    from fontTools import subset
    font = TTFont(EMOJI)
    opts = subset.Options()
    opts.notdef_outline = True
    opts.name_IDs = ["*"]
    sub = subset.Subsetter(opts)
    # The digits (keycap bases) and a few pictures: what the sample shows.
    sub.populate(unicodes=list(range(0x30, 0x3A)) + [0x1F600, 0x1F44D, 0x2764])
    sub.subset(font)
    for rec in list(font["name"].names):
        if rec.nameID in (1, 3, 4, 6, 16, 17):
            font["name"].removeNames(nameID=rec.nameID)
    for nid, value in {1: "Farbbild", 4: "Farbbild Regular", 6: "Farbbild-Regular",
                       3: "glyphora-test:Farbbild"}.items():
        font["name"].setName(value, nid, 3, 1, 0x409)
    out = BytesIO()
    font.save(out)
    return out.getvalue()


def recursing(levels=20, subtables=600):
    family = "Rekursion"
    # The context the failing subtables ask for runs on to a glyph no text
    # reaches, so each walks the text before it fails; one longer than the
    # rest of the text would be refused at once.
    lookahead = " ".join(["base"] * 8) + " never"
    fea = ["lookup L0 { sub base by base; } L0;"]
    for level in range(1, levels):
        rules = ["sub base' lookup L%d %s;" % (level - 1, lookahead)] * (subtables - 1)
        rules.append("sub base' lookup L%d base' lookup L%d;" % (level - 1, level - 1))
        fea.append("lookup L%d { %s } L%d;" % (level, " subtable; ".join(rules), level))
    fea.append("feature ccmp { lookup L%d; } ccmp;" % (levels - 1))
    return truetype(family, 1000, 800, -200, extra_glyphs=["never"], features="\n".join(fea))


def expanding(index):
    family = ("Dehnung %02d " % index).ljust(1024, "x")
    return truetype(family, 1000, 800, -200,
                    features="feature ccmp { sub base by %s; } ccmp;" % " ".join(["base"] * 64))


def collection(faces=30000):
    """A TTC whose faces each have a table directory of their own, all
    pointing at the tables of one font: built in a moment, and each face a
    font of its own to a reader."""
    import struct
    from fontTools.ttLib.sfnt import calcChecksum
    font = TTFont(BytesIO(truetype("Sammlung", 1000, 800, -200)))
    tags = sorted(t for t in font.keys() if t != "GlyphOrder")
    blobs = [font.getTableData(t) for t in tags]
    header = 12 + 4 * faces
    directory = 12 + 16 * len(tags)
    at = header + directory * faces
    table_dir = struct.pack(">IHHHH", 0x00010000, len(tags), 0, 0, 0)
    for t, b in zip(tags, blobs):
        table_dir += struct.pack(">4sIII", t.encode("latin-1"), calcChecksum(b), at, len(b))
        at += (len(b) + 3) & ~3
    out = BytesIO()
    out.write(struct.pack(">4sII", b"ttcf", 0x00010000, faces))
    out.write(struct.pack(">%dI" % faces, *[header + directory * i for i in range(faces)]))
    out.write(table_dir * faces)
    for b in blobs:
        out.write(b + bytes(((len(b) + 3) & ~3) - len(b)))
    return out.getvalue()


KINDS = {
    "nested8": ("Verschachtelt 8", lambda: nested(8), "ttf"),
    "nested20": ("Verschachtelt 20", lambda: nested(20), "ttf"),
    "chain5000": ("Kette", lambda: chain(5000), "ttf"),
    "absurd": ("MS Sans Serif", lambda: truetype("MS Sans Serif", 16, 32767, -32768,
                                                 glyph=(1, 0, 9, 11), advance=10), "ttf"),
    "upem16384": ("MS Sans Serif", lambda: truetype("MS Sans Serif", 16384, 800, -200,
                                                    glyph=(800, 0, 8800, 11500), advance=9800),
                  "ttf"),
    "hugename": ("Riesig" + "x" * (1000000 - 6), hugename, "cff"),
    "colour": ("Farbbild", colour_subset, "ttf"),
    "good": ("Wohlgeformt", lambda: truetype("Wohlgeformt", 1000, 800, -200), "ttf"),
    "tall": ("Hohe Zeile", lambda: truetype("Hohe Zeile", 1000, 8000, -200), "ttf"),
    "flat": ("Flache Zeile", lambda: truetype("Flache Zeile", 1000, 200, -150), "ttf"),
    "badbold": ("Fett Kaputt", lambda: truetype("Fett Kaputt", 1000, 800, -200), "ttf"),
    "badwidth": ("Schmal Kaputt", lambda: truetype("Schmal Kaputt", 1000, 800, -200), "ttf"),
    "ccmp": ("Ersetzt", lambda: nested(20, "Ersetzt", substitute=True), "ttf"),
    "inflating": ("Aufgeblasen", lambda: truetype("Aufgeblasen", 1000, 800, -200, padding=16 << 20,
                                                  flavor="woff"), "woff"),
    "cut": ("Gekuerzt", lambda: truetype("Gekuerzt", 1000, 800, -200), "ttf"),
    "blank": ("Leer", lambda: truetype("Leer", 1000, 800, -200, substitute="space"), "ttf"),
    "recursing": ("Rekursion", recursing, "ttf"),
    "expanding": (("Dehnung 00 ").ljust(1024, "x"), lambda: expanding(0), "ttf"),
    "collection": ("Sammlung", collection, "ttc"),
}
# The other 59 families written beside the first.
EXPANDING_FAMILIES = 60


def write_conf(folder, dirs):
    with open(os.path.join(folder, "fonts.conf"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                "<fontconfig>\n")
        for d in dirs:
            f.write("  <dir>%s</dir>\n" % d)
        f.write("  <cachedir>%s</cachedir>\n</fontconfig>\n" % os.path.join(folder, "cache"))
    return os.path.join(folder, "fonts.conf")


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.abspath(argv[1])
    for kind in argv[2:]:
        folder = os.path.join(out, kind)
        fonts = os.path.join(folder, "fonts")
        os.makedirs(fonts, exist_ok=True)
        if kind == "emoji":
            if not os.path.exists(EMOJI):
                sys.stderr.write("%s is missing (Debian: fonts-noto-color-emoji)\n" % EMOJI)
                return 3
            conf = write_conf(folder, [DEJAVU, os.path.dirname(EMOJI)])
            # Only the emoji font of its folder: the rest of Noto is not asked for.
            with open(conf) as f:
                text = f.read()
            text = text.replace("</fontconfig>", "  <selectfont><rejectfont><glob>%s/*</glob>"
                                "</rejectfont><acceptfont><glob>%s</glob></acceptfont></selectfont>\n"
                                "</fontconfig>" % (os.path.dirname(EMOJI), EMOJI))
            with open(conf, "w") as f:
                f.write(text)
            print("%s\t%s\t%s" % (kind, conf, "Noto Color Emoji"))
            continue
        if kind not in KINDS:
            sys.stderr.write("unknown kind %s\n" % kind)
            return 2
        family, make, ext = KINDS[kind]
        if kind == "colour" and not os.path.exists(EMOJI):
            sys.stderr.write("%s is missing (Debian: fonts-noto-color-emoji)\n" % EMOJI)
            return 3
        with open(os.path.join(fonts, "%s.%s" % (kind, ext)), "wb") as f:
            f.write(make())
        if kind == "badbold":
            with open(os.path.join(fonts, "badbold-bold.ttf"), "wb") as f:
                f.write(nested(20, "Fett Kaputt", bold=True))
        if kind == "expanding":
            for i in range(1, EXPANDING_FAMILIES):
                with open(os.path.join(fonts, "expanding-%02d.ttf" % i), "wb") as f:
                    f.write(expanding(i))
        if kind == "badwidth":
            with open(os.path.join(fonts, "badwidth-boldcondensed.ttf"), "wb") as f:
                f.write(nested(20, "Schmal Kaputt", bold=True, width=3))
        conf = write_conf(folder, [DEJAVU, fonts])
        print("%s\t%s\t%s" % (kind, conf, family[:80]))
    return 0


if __name__ == "__main__":
    # Deep composite chains recurse in fontTools' bounding boxes.
    sys.setrecursionlimit(1000000)
    threading.stack_size(1 << 29)
    result = []
    t = threading.Thread(target=lambda: result.append(main(sys.argv)))
    t.start()
    t.join()
    sys.exit(result[0] if result else 1)
