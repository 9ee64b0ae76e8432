"""The way back for a keyboard-only user: a second start (or the desktop
entry's action "Anzeigen") brings the running window back, from the tray
too, and ends with status 0. Without a session bus every start just runs."""

import configparser
import os
import subprocess
import time

from a11y import App, Checks, CAPTION, viewable, wait_for

c = Checks()
DESKTOP_ENTRY = os.path.join(os.environ["GLYPHORA_SOURCE_DIR"], "resources", "org.glyphora.Glyphora.desktop")


def main_windows():
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % CAPTION], capture_output=True, text=True).stdout
    return [int(w) for w in out.split() if viewable(int(w))]


def in_tray_hidden(window):
    state = subprocess.run(["xprop", "-id", str(window), "WM_STATE"], capture_output=True, text=True).stdout
    return not viewable(window) and "Iconic" not in state


def keyboard_minimise(window):
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], capture_output=True)
    subprocess.run(["xdotool", "key", "--window", str(window), "alt+m"])
    return wait_for(lambda: in_tray_hidden(window), 10)


entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(DESKTOP_ENTRY, encoding="utf-8")
c.check("anzeigen" in entry["Desktop Entry"].get("Actions", "").split(";"), "the desktop entry lists the action")
action = entry["Desktop Action anzeigen"] if entry.has_section("Desktop Action anzeigen") else {}
c.equal(action.get("Name"), "Anzeigen", "the action's name")
action_exec = action.get("Exec", "").split()

app = App()
# The desktop entry starts "glyphora" from PATH.
os.symlink(os.environ["GLYPHORA_BINARY"], os.path.join(app.bin, "glyphora"))
app.start()
try:
    c.check(wait_for(lambda: len(main_windows()) == 1, 20), "the first start shows its window")
    window = main_windows()[0] if main_windows() else 0

    # A second start while the window is shown: it stays the only one.
    t = time.monotonic()
    c.equal(app.run_again(), 0, "a second start ends with status 0")
    c.check(time.monotonic() - t < 10, "and ends at once (%.1f s)" % (time.monotonic() - t))
    c.equal(main_windows(), [window], "the running window is still the only one")

    # Alt+M puts it into the tray; a second start brings it back.
    for how, args in (("a second start", None), ("the desktop action Anzeigen", action_exec)):
        c.check(keyboard_minimise(window), "Alt+M hides the window into the tray")
        c.equal(app.run_again(args), 0, "%s ends with status 0" % how)
        c.check(wait_for(lambda: viewable(window), 10), "%s brings the window back" % how)
        time.sleep(0.5)
        c.check(viewable(window) and "HIDDEN" not in subprocess.run(
            ["xprop", "-id", str(window), "_NET_WM_STATE"], capture_output=True, text=True).stdout,
            "it stays shown, not minimised")
        c.equal(main_windows(), [window], "no second window")
    c.check(app.proc.poll() is None, "the first program still runs")
finally:
    app.stop()

# Without a session bus each start is a program of its own.
alone = App({"DBUS_SESSION_BUS_ADDRESS": ""})
del alone.env["DBUS_SESSION_BUS_ADDRESS"]
alone.start()
second = subprocess.Popen([os.environ["GLYPHORA_BINARY"]], env=alone.env)
try:
    c.check(wait_for(lambda: len(main_windows()) == 2, 20), "without a session bus both starts show a window")
    c.check(alone.proc.poll() is None and second.poll() is None, "and both keep running")
finally:
    second.kill()
    second.wait()
    alone.stop()
c.finish()
