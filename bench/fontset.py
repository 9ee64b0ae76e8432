#!/usr/bin/python3
"""A large installed font set for the benchmarks, the same on every machine
with the same font packages.

Takes the Latin subset of every installed TrueType font that covers Latin
letters and digits (fonts-noto-core, -extra, fonts-dejavu-core,
fonts-liberation2, ...), and writes them again and again under new family
names, one file per family, until the private fontconfig configuration it
writes (the generated files, the installed fonts, and the system's conf.d
rules) offers FAMILIES families. Built once into DIR; a second call with the
same sources and count only prints the configuration's path.

    bench/fontset.py DIR [FAMILIES]      prints DIR/fonts.conf
"""

import hashlib
import logging
import multiprocessing
import os
import random
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Raised whenever what this script writes changes, so old sets are made again.
MAKER_VERSION = 4
SYSTEM_DIRS = ["/usr/share/fonts", "/usr/local/share/fonts"]
LATIN = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x131, 0x152, 0x153, 0x2013,
                                                             0x2014, 0x2018, 0x2019, 0x201C,
                                                             0x201D, 0x2026, 0x20AC]
NEEDED = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"

# Pieces of made-up family names: sorted, they spread over the whole alphabet.
ONSETS = ["B", "Br", "C", "Ch", "D", "Dr", "F", "Fl", "G", "Gr", "H", "J", "K", "Kl", "L",
          "M", "N", "P", "Pr", "Qu", "R", "S", "Sc", "St", "T", "Tr", "V", "W", "Z", "",
          "A", "E", "I", "O", "U", "Y", "X", "Sh", "Th", "Wr"]
NUCLEI = ["a", "e", "i", "o", "u", "ai", "au", "ea", "ei", "ie", "oa", "ou", "y"]
CODAS = ["", "n", "r", "l", "s", "m", "x", "nd", "rt", "lk", "st", "th", "ck", "v", "z"]
KINDS = ["", "", "", "Sans", "Serif", "Mono", "Grotesk", "Antiqua", "Text", "Display",
         "Rounded", "Slab", "Script", "Condensed", "Book", "Gothic", "Neue", "Pro", "Caps",
         "Old Style", "Titling", "UI", "Std", "Headline"]


def fc(args, conf):
    env = dict(os.environ, FONTCONFIG_FILE=conf)
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True).stdout


# Every name a family goes by, as font lists show them (a face's legacy name,
# "Noto Sans Light", besides its typographic one, "Noto Sans").
def family_names(conf):
    out = fc(["fc-list", "--format", "%{family}\n"], conf)
    return {n for line in out.split("\n") for n in line.split(",")} - {""}


def write_conf(path, dirs, cache):
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                "<fontconfig>\n")
        for d in dirs:
            f.write(f"  <dir>{d}</dir>\n")
        f.write(f"  <cachedir>{cache}</cachedir>\n"
                '  <include ignore_missing="yes">/etc/fonts/conf.d</include>\n</fontconfig>\n')


def sources():
    out = []
    for d in SYSTEM_DIRS:
        for root, _, files in os.walk(d):
            out += [os.path.join(root, f) for f in files if f.lower().endswith(".ttf")]
    return sorted(out)


def make_subset(job):
    src, dst = job
    try:
        font = TTFont(src)
        if "fvar" in font or "glyf" not in font:
            return None
        cmap = font.getBestCmap() or {}
        if not all(ord(c) in cmap for c in NEEDED):
            return None
        options = subset.Options()
        options.name_IDs = ["*"]
        options.name_languages = [0x409]
        options.drop_tables += ["FFTM"]
        s = subset.Subsetter(options)
        s.populate(unicodes=LATIN)
        s.subset(font)
        font.save(dst)
        return dst
    except Exception:  # a font fontTools cannot read is no source
        return None


def names(count, taken):
    rng = random.Random(15_000)
    seen = {t.casefold() for t in taken}
    out = []
    while len(out) < count:
        word = "".join(rng.choice(ONSETS) + rng.choice(NUCLEI) + rng.choice(CODAS)
                       for _ in range(rng.choice([1, 2, 2, 3])))
        if len(word) < 3:
            continue
        name = f"{word.capitalize()} {rng.choice(KINDS)}".strip()
        if name.casefold() not in seen:
            seen.add(name.casefold())
            out.append(name)
    return out


def rename(job):
    src, dst, family = job
    font = TTFont(src)
    table = font["name"]
    style = table.getDebugName(17) or table.getDebugName(2) or "Regular"
    for nid in (16, 17, 21, 22):
        table.removeNames(nameID=nid)
    ps = (family + "-" + style).replace(" ", "")
    for nid, value in ((1, family), (2, style), (3, ps), (4, f"{family} {style}"), (6, ps)):
        table.removeNames(nameID=nid)
        table.setName(value, nid, 3, 1, 0x409)
        table.setName(value, nid, 1, 0, 0)
    # Styles beyond the four RIBBI ones keep their weight as a typographic pair.
    if style not in ("Regular", "Bold", "Italic", "Bold Italic"):
        table.setName(family, 16, 3, 1, 0x409)
        table.setName(style, 17, 3, 1, 0x409)
    font.save(dst)


def main():
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    top = os.path.abspath(sys.argv[1])
    families = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    conf = os.path.join(top, "fonts.conf")
    srcs = sources()
    key = hashlib.sha256(("\n".join(srcs) + f"\n{families}\n{MAKER_VERSION}").encode()).hexdigest()
    stamp = os.path.join(top, "stamp")
    if os.path.exists(stamp) and open(stamp).read() == key and os.path.exists(conf):
        print(conf)
        return
    os.makedirs(top, exist_ok=True)
    subprocess.run(["rm", "-rf", os.path.join(top, "generated"), os.path.join(top, "subsets"),
                    os.path.join(top, "cache"), stamp], check=True)
    gen, subs, cache = (os.path.join(top, d) for d in ("generated", "subsets", "cache"))
    os.makedirs(gen)
    os.makedirs(subs)

    # What the installed fonts offer already, under the same rules.
    base_conf = os.path.join(top, "installed.conf")
    write_conf(base_conf, [d for d in SYSTEM_DIRS if os.path.isdir(d)], cache)
    taken = family_names(base_conf)
    wanted = families - len(taken)

    jobs = 6
    with multiprocessing.Pool(jobs) as pool:
        made = [p for p in pool.map(make_subset,
                                    [(s, os.path.join(subs, f"{i:04}.ttf")) for i, s in enumerate(srcs)],
                                    chunksize=4) if p]
        if not made:
            sys.exit("fontset: no installed TrueType font covers Latin (fonts-noto-core?)")
        fams = names(max(0, wanted), taken)
        pool.map(rename, [(made[i % len(made)], os.path.join(gen, f"{i:05}.ttf"), f)
                          for i, f in enumerate(fams)], chunksize=64)

    write_conf(conf, [gen] + [d for d in SYSTEM_DIRS if os.path.isdir(d)], cache)
    fc(["fc-cache"], conf)
    got = len(family_names(conf))
    with open(stamp, "w") as f:
        f.write(key)
    print(f"fontset: {len(made)} Latin sources, {len(fams)} generated files, "
          f"{got} fontconfig families", file=sys.stderr)
    print(conf)


if __name__ == "__main__":
    main()
