#!/usr/bin/python3
# Presses a push button of a running program through its accessibility
# interface (AT-SPI), as a screen reader or an input tool would:
#   atspi-press.py PID BUTTON
# PID is the program's process, BUTTON the button's accessible name; an "&"
# in a caption does not count. Exit status 0 when pressed, 1 when not found, 77 when python3-pyatspi
# is missing.
import sys

try:
    import pyatspi
except ImportError:
    sys.exit(77)


def find(acc, name, depth=0):
    if acc is None or depth > 12:
        return None
    try:
        if acc.getRoleName() == "push button" and acc.name.replace("&", "") == name:
            return acc
        for i in range(acc.childCount):
            found = find(acc.getChildAtIndex(i), name, depth + 1)
            if found:
                return found
    except Exception:
        return None
    return None


pid, button = int(sys.argv[1]), sys.argv[2]
for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is None or app.get_process_id() != pid:
            continue
    except Exception:
        continue
    target = find(app, button)
    if target:
        action = target.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                action.doAction(i)
                sys.exit(0)
sys.exit(1)
