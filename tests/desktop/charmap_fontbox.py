#!/usr/bin/python3
"""Starts the real gucharmap with the given arguments and reads its font box
through AT-SPI, as a screen reader would.

    charmap_fontbox.py ARG...

Prints one line: the family its box shows, a tab, the size its spin button
shows. Exit status 3 when AT-SPI cannot be reached (no accessibility bus),
2 when gucharmap's window or box did not appear in time. Run it inside a
session bus of its own (dbus-run-session) and an X server.
"""
import os
import subprocess
import sys
import time

# GTK 3 loads its AT-SPI bridge unless told not to; gucharmap keeps its last
# font in GSettings, which must not carry over from one run to the next.
os.environ.pop("NO_AT_BRIDGE", None)
os.environ["GNOME_ACCESSIBILITY"] = "1"
os.environ["GSETTINGS_BACKEND"] = "memory"

try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is missing", file=sys.stderr)
    sys.exit(3)


def find(node, pred, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if pred(node):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), pred, depth + 1)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def app_named(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.name == name:
                return app
        except Exception:
            pass
    return None


def main(args):
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as e:
        print("AT-SPI not reachable: %s" % e, file=sys.stderr)
        return 3
    proc = subprocess.Popen(["gucharmap"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 30
        family = size = None
        while time.time() < deadline:
            app = app_named("gucharmap")
            if app is not None:
                box = find(app, lambda n: n.name == "Font Family")
                spin = find(app, lambda n: n.name == "Font Size")
                if box is not None and spin is not None:
                    entry = find(box, lambda n: n.getRole() == pyatspi.ROLE_TEXT)
                    if entry is not None:
                        text = entry.queryText()
                        family = text.getText(0, text.characterCount)
                    else:
                        family = ""
                    size = spin.queryValue().currentValue
                    break
            time.sleep(0.2)
        if size is None:
            print("gucharmap's font box did not appear", file=sys.stderr)
            return 2
        print("%s\t%g" % (family, size))
        return 0
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
