#!/usr/bin/python3
"""Builds Glyphora's pictures; the outputs are committed, so a build never runs this.

  /usr/bin/python3 resources/make-pictures.py   (Debian's python3, for python3-pil)

Writes, next to this script:
  icons/32x32/glyphora.png     the program icon, 16 colours, from ICON_32 below
  icons/NxN/glyphora.png       the other hicolor sizes, from icons/scalable/glyphora.svg
  banner.png                   the About box's banner, 536 x 110, 24-bit colour
  banner@2x.png                the same drawn at 1072 x 220, for a device pixel ratio of 2

Needs Debian's python3-pil, librsvg2-bin (rsvg-convert) and fontconfig, and for
the banner's type samples the faces of fonts-dejavu-core, fonts-urw-base35 and
fonts-liberation2 (any face that is missing falls back to what fc-match finds).
"""

import os
import subprocess
import tempfile

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 colours of a classic 4-bit icon. Fuchsia is the transparent key, as
# it was on that palette, and the icon itself never uses it.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT = 13
KEYS = {".": TRANSPARENT, "K": 0, "O": 3, "R": 9, "Y": 11, "B": 12, "W": 15}

# The folder with its red A, blue A and small dark-yellow a (O = dark yellow),
# set pixel by pixel; icons/scalable/glyphora.svg follows the same grid.
ICON_32 = [
    "................................",
    "................................",
    "................................",
    "................................",
    "..KKKKKKKKK.....................",
    ".KYYYYYYYYYK....................",
    ".KYYYYYYYYYYKKKKKKKKKKKKKKKKKKK.",
    ".KWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.",
    ".KWYYYYYYYYYYYYYYYYYYYYYYYYYYYK.",
    ".KWYYYYRRRYYYYYYYYYYYYYYYYYYYYK.",
    ".KWYYYYRRRYYYYYYYYYYYYYYYYYYYYK.",
    ".KWYYYRRYRRYYYYYYYYYYYYYYYYYYYK.",
    ".KWYYYRRYRRYYYYYYYYYYYYYYYYYYYK.",
    ".KWYYYRRYRRYYYYYYYYYYYYYYYYYYYK.",
    ".KWYYRRYYYRRYYYYYYYYYYYYYYYYYYK.",
    ".KWYYRRYYYRRYYYYYBBBYYYYYYYYYYK.",
    ".KWYYRRYYYRRYYYYYBBBYYYYYYYYYYK.",
    ".KWYRRRRRRRRRYYYBBYBBYYYYYYYYYK.",
    ".KWYRRRRRRRRRYYYBBYBBYYYYYYYYYK.",
    ".KWYRRYYYYYRRYYYBBYBBYYYYOOOYYK.",
    ".KWRRYYYYYYYRRYBBYYYBBYYOYYOOYK.",
    ".KWRRYYYYYYYRRYBBBBBBBYYYYYOOYK.",
    ".KWRRYYYYYYYRRYBBYYYBBYYYOOOOYK.",
    ".KWYYYYYYYYYYYBBYYYYYBBYOOYOOYK.",
    ".KWYYYYYYYYYYYBBYYYYYBBYOOYOOYK.",
    ".KWYYYYYYYYYYYBBYYYYYBBYYOOOOYK.",
    ".KWYYYYYYYYYYYYYYYYYYYYYYYYYYYK.",
    ".KOOOOOOOOOOOOOOOOOOOOOOOOOOOOK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    "................................",
    "................................",
    "................................",
]

HICOLOR_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
SVG = os.path.join(HERE, "icons", "scalable", "glyphora.svg")


def icon_32():
    assert len(ICON_32) == 32 and all(len(row) == 32 for row in ICON_32)
    img = Image.new("P", (32, 32), TRANSPARENT)
    img.putpalette([c for rgb in PALETTE for c in rgb])
    img.putdata([KEYS[ch] for row in ICON_32 for ch in row])
    return img


def render_svg(size):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "icon.png")
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", out, SVG],
                       check=True)
        return Image.open(out).convert("RGBA")


def write_icons():
    for size in HICOLOR_SIZES:
        folder = os.path.join(HERE, "icons", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "glyphora.png")
        if size == 32:
            icon_32().save(path, bits=4, transparency=TRANSPARENT, optimize=True)
        else:
            render_svg(size).save(path, optimize=True)


def face(name):
    """The font file fontconfig picks for a family/style pattern."""
    out = subprocess.run(["fc-match", "-f", "%{file}", name], check=True,
                         capture_output=True, text=True)
    return out.stdout


def font(name, px):
    return ImageFont.truetype(face(name), px)


def banner(scale=1):
    """The banner at 536 x 110, or drawn anew at scale times that for screens
    with more pixels to the point (not an upscale)."""
    def k(v):
        return v * scale

    w, h = k(536), k(110)
    # A night-blue ground that lightens to the right.
    img = Image.new("RGB", (w, h))
    px = img.load()
    for x in range(w):
        for y in range(h):
            t = x / (w - 1)
            s = y / (h - 1)
            px[x, y] = (int(10 + 40 * t), int(20 + 70 * t - 10 * s), int(70 + 90 * t - 20 * s))
    draw = ImageDraw.Draw(img)

    # Faint rows of the sample alphabet in many faces, as on a type specimen.
    sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnopqrstuvwxyz"
    rows = ["Nimbus Roman", "DejaVu Sans Mono", "URW Bookman:italic", "Liberation Sans:bold",
            "C059", "DejaVu Sans Condensed", "P052:italic", "URW Gothic"]
    faint = Image.new("L", (w, h), 0)
    for i, name in enumerate(rows):
        ImageDraw.Draw(faint).text((k(-6 * i), k(2 + i * 13.5)), sample * 2, font=font(name, k(12)),
                                   fill=40)
    img.paste((200, 220, 255), mask=faint)

    # Large specimen letters, each in its own face, along the right.
    glyphs = [("A", "Z003", (255, 210, 60)), ("g", "P052:italic", (255, 120, 100)),
              ("&", "C059:italic", (255, 255, 255)), ("R", "URW Bookman:bold", (140, 200, 255)),
              ("ß", "URW Gothic", (180, 255, 160))]
    x = k(326)
    for ch, name, colour in glyphs:
        f = font(name, k(50))
        box = draw.textbbox((0, 0), ch, font=f)
        shadow = Image.new("L", (w, h), 0)
        ImageDraw.Draw(shadow).text((x + k(2) - box[0], k(24 + 2)), ch, font=f, fill=160)
        img.paste((0, 0, 20), mask=shadow.filter(ImageFilter.GaussianBlur(k(2))))
        draw.text((x - box[0], k(24)), ch, font=f, fill=colour)
        x += box[2] - box[0] + k(4)
    print("specimen letters end at x =", x)
    assert x < w - k(3), "the sunken frame cuts the last three columns"

    # The icon and the name.
    icon = render_svg(k(64))
    img.paste(icon, (k(10), k(12)), icon)
    title = font("DejaVu Serif:bold", k(46))
    shadow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(shadow).text((k(84), k(14)), "Glyphora", font=title, fill=200)
    img.paste((0, 0, 0), mask=shadow.filter(ImageFilter.GaussianBlur(k(3))))
    draw.text((k(82), k(11)), "Glyphora", font=title, fill=(255, 255, 255))
    draw.text((k(86), k(70)), "Schriften sehen, bevor man sie setzt",
              font=font("DejaVu Sans:italic", k(14)), fill=(255, 230, 150))
    draw.line([(k(86), k(90)), (k(318), k(90))], fill=(255, 230, 150), width=k(1))
    draw.text((k(86), k(93)), "Aa Bb Cc \u00c4\u00e4 \u00d6\u00f6 \u00dc\u00fc \u00df 0123456789",
              font=font("Liberation Sans:bold", k(12)), fill=(255, 255, 255))
    return img


def main():
    write_icons()
    banner().save(os.path.join(HERE, "banner.png"), optimize=True)
    banner(2).save(os.path.join(HERE, "banner@2x.png"), optimize=True)


if __name__ == "__main__":
    main()
