"""The program with the real screen reader: Orca runs on this X server and
session bus with speech going nowhere; its debug log records every utterance,
and that is what is checked. German, as the program's users hear it."""

import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

import pyatspi

from a11y import App, Checks, find, wait_for

SAMPLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?\{.*\}\s*$")


def missing(why):
    print("FAIL: %s (Debian package orca)" % why, flush=True)
    sys.exit(1)


class Orca:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="glyphora-orca-")
        self.log = os.path.join(self.dir, "orca.log")
        # A speechd that cannot be imported: Orca then has no speech server
        # and only logs what it would say, on any machine, without audio.
        stub = os.path.join(self.dir, "py", "speechd")
        os.makedirs(stub)
        with open(os.path.join(stub, "__init__.py"), "w") as f:
            f.write('raise ImportError("no speech output in this test")\n')
        home = os.path.join(self.dir, "home")
        env = dict(os.environ)
        env.update({
            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "PYTHONPATH": os.path.join(self.dir, "py"), "LANGUAGE": "de", "LC_ALL": "C.UTF-8",
        })
        # Orca writes its log through a terminal, which Python flushes line by
        # line; a plain file would hold the last utterances back in a buffer.
        master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.text = bytearray()
        self.lock = threading.Lock()
        threading.Thread(target=self.read, args=(master,), daemon=True).start()
        self.proc = subprocess.Popen(["orca", "--debug-file", os.ttyname(self.slave),
                                      "-u", os.path.join(self.dir, "prefs")],
                                     env=env, stdout=open(os.path.join(self.dir, "stderr"), "w"),
                                     stderr=subprocess.STDOUT)
        self.seen = 0

    def read(self, fd):
        with open(self.log, "wb") as log:
            while True:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return
                if not data:
                    return
                log.write(data)
                with self.lock:
                    self.text += data

    def said(self):
        """Every utterance so far."""
        with self.lock:
            lines = self.text.decode("utf-8", errors="replace").splitlines()
        out = []
        for line in lines:
            m = SPOKEN.search(line)
            if m:
                out.append(m.group(1).strip())
        return out

    def new(self):
        """Utterances since the last call."""
        all_ = self.said()
        fresh, self.seen = all_[self.seen:], len(all_)
        return fresh

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def stderr(self):
        with open(os.path.join(self.dir, "stderr"), errors="replace") as f:
            return f.read()[-2000:]


c = Checks()
if shutil.which("orca") is None:
    missing("orca is missing")
# Orca runs once a user: started while another suite on this machine has one,
# it ends at once ("another Orca process is already running").
def other_orcas():
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          stdout=subprocess.PIPE).stdout.split()


if not wait_for(lambda: not other_orcas(), 200, 0.5):
    c.check(False, "no other Orca of this user is running (pids %s)" % b" ".join(other_orcas()).decode())
    c.finish()
orca = Orca()
app = None
try:
    # Orca says "Bildschirmleser an." once it listens. An installed Orca
    # that ends at start, or runs and stays silent, is a failure, not a skip.
    wait_for(lambda: orca.said() or orca.proc.poll() is not None, 120, 0.2)
    if orca.proc.poll() is not None:
        print("Orca ended at start with status %s:\n%s" % (orca.proc.returncode, orca.stderr()), flush=True)
    if not c.check(bool(orca.said()), "Orca starts and speaks"):
        c.finish()
    orca.new()

    def heard(expected, key=None, timeout=10):
        """Presses key (if any), then waits until Orca has said every text
        in expected, in this order; returns what it said meanwhile."""
        if key:
            subprocess.run(["xdotool", "key", "--delay", "150", *key.split()])
        got = []

        def complete():
            got.extend(orca.new())
            pos = 0
            for e in expected:
                while pos < len(got) and got[pos] != e:
                    pos += 1
                if pos == len(got):
                    return False
                pos += 1
            return True
        ok = wait_for(complete, timeout, 0.1)
        c.check(ok, "%s -> %s%s" % (key or "opening", got, "" if ok else "  (expected %s)" % expected))
        time.sleep(0.3)
        got.extend(orca.new())
        return got

    app = App({"LANGUAGE": "de"}).start()
    # On opening: the caption, and the list with its heading and count.
    root = app.accessible()
    lst = wait_for(lambda: find(root, pyatspi.ROLE_LIST), 20) if root else None
    c.check(lst is not None, "the program is on the accessibility bus")
    if lst is None:
        c.finish()
    names = [lst.getChildAtIndex(i).name for i in range(lst.childCount)]
    n = len(names)
    # The current font is named as the list gets the focus, without a key.
    opening = heard(["Glyphora - Schriftenübersicht Rahmen.", "Installierte Bildschirmschriften.",
                     "Liste mit %d Einträgen." % n, names[0] + "."], timeout=20)

    def heard_like(pattern, key, timeout=10):
        """Presses key, then waits until Orca says something matching pattern."""
        subprocess.run(["xdotool", "key", "--delay", "150", *key.split()])
        got = []
        ok = wait_for(lambda: got.extend(orca.new()) or any(re.search(pattern, s) for s in got), timeout, 0.1)
        c.check(ok, "%s -> %s%s" % (key, got, "" if ok else "  (expected /%s/)" % pattern))
        time.sleep(0.3)
        orca.new()
        return got

    # Where am I on the list: the current font and its place.
    said = heard_like(r"^1 von %d\.$" % n, "KP_Enter")
    c.check(names[0] + "." in said, "where am I names the current font")
    # The status bar command (Orca key + KP_Enter twice): the status panel.
    heard_like(r"\b1\. von %d\b" % n, "Insert+KP_Enter Insert+KP_Enter")

    # Finding a font: the box is named as it opens, each find says the font
    # found and its place, no match says so, Escape names the list's font.
    mono = next(i for i, name in enumerate(names) if "mono" in name.lower())
    heard(["Schrift suchen Text."], "ctrl+f")
    subprocess.run(["xdotool", "type", "--delay", "120", "mono"])
    found = "Benachrichtigung %s, %d von %d." % (names[mono], mono + 1, n)
    heard([found])
    subprocess.run(["xdotool", "type", "--delay", "120", "xyz"])
    heard(["Benachrichtigung Keine Schrift gefunden."])
    heard([found], "BackSpace BackSpace BackSpace")
    heard(["Installierte Bildschirmschriften.", names[mono] + "."], "Escape")
    for i in range(mono - 1, -1, -1):
        heard([names[i] + "."], "Up")

    # Arrowing through the list: each font by its name alone.
    for i in range(1, n):
        said = heard([names[i] + "."], "Down")
        c.check(not any(SAMPLE in s and s != SAMPLE + "." for s in said), "the sample is not read as part of a name")
    heard([names[n - 2] + "."], "Up")

    # Tab through every control; Shift+Tab from Minimieren comes back to Info.
    heard(["Info Druckknopf."], "Tab")
    heard(["Installierte Bildschirmschriften.", names[n - 2] + "."], "shift+Tab")
    heard(["Info Druckknopf."], "Tab")
    heard(["Minimieren Druckknopf."], "Tab")
    heard(["Info Druckknopf."], "shift+Tab")
    heard(["Minimieren Druckknopf."], "Tab")
    heard(["Beenden Druckknopf."], "Tab")
    heard(["Schriftgröße Text."], "Tab")
    heard(["Schriftgröße Schieber 20."], "Tab")
    for box in ("Durchgestrichen", "Unterstrichen", "Fett", "Kursiv"):
        heard([box + " Kontrollkästchen nicht ausgewählt."], "Tab")
    heard(["ausgewählt"], "space")
    heard(["nicht ausgewählt"], "space")
    heard(["Zeichentabelle aufrufen Druckknopf."], "Tab")
    heard(["Schriftenordner anzeigen Druckknopf."], "Tab")
    heard(["Bildschirm.", "ausgewählt Radioknopf"], "Tab")
    heard(["Installierte Bildschirmschriften.", "Liste mit %d Einträgen." % n, names[n - 2] + "."], "Tab")

    # The About box, its painted caption read; Escape back to the window.
    heard(["Info Rahmen.", "Glyphora32 - Schriftartenübersicht."], "alt+i")
    heard(["Glyphora - Schriftenübersicht Rahmen.", names[n - 2] + "."], "Escape")

    # Hidden into the tray, brought back by a second start: the font named.
    subprocess.run(["xdotool", "key", "alt+m"])
    time.sleep(1)
    orca.new()
    c.equal(app.run_again(), 0, "a second start hands over and ends")
    heard(["Glyphora - Schriftenübersicht Rahmen.", names[n - 2] + "."])

    # Without a printer the printer list is empty, and says so with its count.
    heard(["Bildschirm."], "shift+Tab")
    heard(["Drucker."], "Down")
    heard(["Installierte Druckerschriften.", "0 Einträge."], "Tab")
    c.check("Fix my children" not in app.stderr(),
            "Qt's accessible table stayed consistent with Orca asking (no \"Fix my children\")")
finally:
    if app:
        app.stop()
    orca.stop()
    print("--- what Orca said ---")
    for s in orca.said():
        print("  " + s)
    if not os.environ.get("GLYPHORA_KEEP_ORCA_LOG"):
        shutil.rmtree(orca.dir, ignore_errors=True)
    else:
        print("log kept in", orca.log)
c.finish()
