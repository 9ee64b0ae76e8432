"""The real program seen through AT-SPI, as a screen reader sees it.

Runs under run-x11.sh and run-session.sh: an X server with openbox, and a
private session bus with the accessibility bus on it. The program starts with
the DejaVu fonts only, stand-ins for gucharmap and xdg-open first on PATH.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:  # the session-bus tests need none of it
    pyatspi = None

BINARY = os.environ.get("GLYPHORA_BINARY", "glyphora")
STANDIN = os.path.join(os.environ.get("GLYPHORA_DESKTOP_TESTS", ""), "standin", "record")
CAPTION = "Glyphora - Schriftenübersicht"
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def wait_for(predicate, timeout=10.0, step=0.05):
    """The predicate's first true value within timeout, else its last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def states(acc):
    return {s.value_nick for s in acc.getState().getStates()}


def walk(acc, depth=0):
    yield acc
    if depth > 12:
        return
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, role, name=None):
    """The first accessible below root with that role (and name)."""
    for acc in walk(root):
        try:
            if acc.getRole() == role and (name is None or acc.name == name):
                return acc
        except Exception:
            continue
    return None


def do_action(acc, action):
    """Does the accessible's action by name, as a screen reader offers it."""
    a = acc.queryAction()
    names = [a.getName(i) for i in range(a.nActions)]
    if action not in names:
        raise AssertionError("%s %r offers no action %r, only %s" % (acc.getRoleName(), acc.name, action, names))
    a.doAction(names.index(action))


def xdo(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def viewable(window_id):
    out = subprocess.run(["xwininfo", "-id", str(window_id)], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in out


def window_named(name):
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % name], capture_output=True, text=True).stdout
    ids = [int(w) for w in out.split()]
    return ids[0] if ids else 0


def grab(x, y, w, h):
    """The screen's pixels in that rectangle, as raw RGB bytes."""
    return subprocess.run(["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                           "rgb:-"], capture_output=True).stdout


class App:
    """The real program with its own font set, stand-ins and data folder."""

    def __init__(self, extra_env=None):
        self.dir = tempfile.mkdtemp(prefix="glyphora-a11y-")
        conf = os.path.join(self.dir, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                    '  <dir>%s</dir>\n  <cachedir>%s</cachedir>\n</fontconfig>\n'
                    % (FONT_DIR, os.path.join(self.dir, "cache")))
        self.bin = os.path.join(self.dir, "bin")
        self.record = os.path.join(self.dir, "record")
        os.makedirs(self.bin)
        os.makedirs(self.record)
        os.makedirs(os.path.join(self.dir, "data", "fonts"))
        for program in ("gucharmap", "xdg-open"):
            os.symlink(STANDIN, os.path.join(self.bin, program))
        self.env = dict(os.environ)
        self.env.update({
            "FONTCONFIG_FILE": conf,
            "PATH": self.bin + ":/usr/bin:/bin",
            "GLYPHORA_RECORD": self.record,
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            # No printer: a switch to printer fonts empties the list.
            "CUPS_SERVER": os.path.join(self.dir, "no-cups.sock"),
        })
        self.env.update(extra_env or {})
        self.proc = None

    def start(self):
        self.err = os.path.join(self.dir, "stderr")
        with open(self.err, "w") as err:
            self.proc = subprocess.Popen([BINARY], env=self.env, stderr=err)
        return self

    def stderr(self):
        """What the program has written to its standard error so far."""
        with open(self.err, errors="replace") as f:
            return f.read()

    def standin_with_window(self, program, seconds=2):
        """program, when started, shows a window of its own (which takes the
        focus) for that long and then ends, as the user closing it would."""
        path = os.path.join(self.bin, program)
        os.remove(path)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexec /usr/bin/xmessage -timeout %d -title %s-standin %s\n" % (seconds, program, program))
        os.chmod(path, 0o755)

    def run_again(self, args=None, timeout=20):
        """Another start of the program, to its end: its exit status, or
        "still running" (and it is stopped) when it has not ended in time."""
        try:
            return subprocess.run(args or [BINARY], env=self.env, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return "still running"

    def accessible(self, timeout=20):
        """The program's application object on the accessibility bus."""
        def look():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.proc.pid:
                        return app
                except Exception:
                    continue
            return None
        return wait_for(look, timeout)

    def window(self, timeout=20):
        app = self.accessible(timeout)
        if app is None:
            return None
        return wait_for(lambda: find(app, pyatspi.ROLE_FRAME, CAPTION), timeout)

    def calls(self, program):
        return sorted(f for f in os.listdir(self.record) if f.startswith(program + ".") and not f.endswith(".part"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


class Checks:
    """Collects failed checks; the test fails if any did."""

    def __init__(self):
        self.failed = 0

    def check(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            self.failed += 1
        return ok

    def equal(self, got, expected, what):
        return self.check(got == expected, "%s: %r%s" % (what, got, "" if got == expected else " (expected %r)" % (expected,)))

    def finish(self):
        print("%d check(s) failed" % self.failed if self.failed else "all checks passed", flush=True)
        sys.exit(1 if self.failed else 0)
