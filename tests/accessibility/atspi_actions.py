"""Every control's accessible action does what a click does, seen through
AT-SPI from outside the program: the list restyled, refilled, the window
hidden, the About box opened, the hand-overs started, the program ended.
Also what the tree tells a screen reader: roles, names, labels."""

import subprocess
import time

import pyatspi

from a11y import App, Checks, CAPTION, do_action, find, grab, states, viewable, wait_for, window_named

SAMPLE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
c = Checks()


def relation_targets(acc, kind):
    out = []
    for r in acc.getRelationSet():
        if r.getRelationType() == kind:
            out += [r.getTarget(i) for i in range(r.getNTargets())]
    return out


def actions(acc):
    """What a screen reader offers to do with the control, focusing aside."""
    a = acc.queryAction()
    return [a.getName(i) for i in range(a.nActions) if a.getName(i) != "SetFocus"]


def list_picture(lst):
    x, y, w, h = lst.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return grab(x, y, w, h)


app = App().start()
try:
    win = app.window()
    c.check(win is not None, "the main window is a window (frame) named by its caption")
    if win is None:
        c.finish()
    ctl = lambda role, name=None: find(win, role, name)
    c.check(wait_for(lambda: "active" in states(win), 10), "the window is active at start, with the tray holding it")

    # What the tree says.
    panels = [a for a in (win.getChildAtIndex(i) for i in range(win.childCount)) if a.getRole() == pyatspi.ROLE_PANEL]
    c.equal(len(panels), 2, "top panel and list frame are panels")
    lst = ctl(pyatspi.ROLE_LIST)
    c.equal(lst.parent.getRoleName() if lst else None, "panel", "the list's container (heading and list) is a panel")
    bar = ctl(pyatspi.ROLE_STATUS_BAR)
    c.check(bar is not None, "the status bar is a status bar")
    if bar is not None:
        c.equal([bar.getChildAtIndex(i).getRoleName() for i in range(bar.childCount)], ["label"] * 3,
                "its three panels are labels")
        c.equal(bar.getChildAtIndex(0).name, "1. von %d" % lst.childCount, "the first panel holds the position")
    c.equal(lst.name if lst else None, "Installierte Bildschirmschriften", "the list is named by its heading")
    count = lst.childCount
    c.check(count >= 3, "the list holds the DejaVu families (%d)" % count)
    items = [lst.getChildAtIndex(i) for i in range(count)]
    names = [i.name for i in items]
    c.check({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"} <= set(names),
            "items are named by the font alone: %s" % names)
    c.equal(names, sorted(names, key=str.upper), "in ascending order of name")
    c.check(all("\r" not in i.name and "\n" not in i.name and SAMPLE not in i.name for i in items),
            "no item name holds the line break or the sample")
    # A DejaVu face is drawn as itself: its description adds nothing.
    c.check(wait_for(lambda: all(i.description == "" for i in items), 10),
            "no item's description is the sample: %s" % sorted({i.description for i in items}))
    for label_text, role in (("Schriftname", pyatspi.ROLE_TEXT), ("Schriftgröße", pyatspi.ROLE_TEXT)):
        label = ctl(pyatspi.ROLE_LABEL, label_text)
        field = ctl(role, label_text)
        c.check(field is not None, "the field labelled %r is named by its label" % label_text)
        if field is not None and label is not None:
            c.check(any(t.name == label_text for t in relation_targets(field, pyatspi.RELATION_LABELLED_BY)),
                    "%r field is labelled by its label" % label_text)
            c.check(any(t == field for t in relation_targets(label, pyatspi.RELATION_LABEL_FOR)),
                    "%r label is the label for its field" % label_text)
    name_field = ctl(pyatspi.ROLE_TEXT, "Schriftname")
    size_field = ctl(pyatspi.ROLE_TEXT, "Schriftgröße")
    slider = ctl(pyatspi.ROLE_SLIDER, "Schriftgröße")
    c.check(slider is not None, "the slider is named Schriftgröße")
    text_of = lambda acc: acc.queryText().getText(0, -1)
    c.equal(text_of(name_field), items[0].name, "the name field shows the first font")

    # The style boxes: each action restyles the list as a click does, and
    # undoing it gives the list's picture back.
    plain = list_picture(lst)
    for caption in ("Kursiv", "Fett", "Unterstrichen", "Durchgestrichen"):
        box = ctl(pyatspi.ROLE_CHECK_BOX, caption)
        for action in actions(box):
            do_action(box, action)
            c.check(wait_for(lambda: "checked" in states(box), 5), "%s: %s ticks the box" % (caption, action))
            c.check(wait_for(lambda: list_picture(lst) != plain, 5), "%s: %s restyles the list" % (caption, action))
            do_action(box, action)
            c.check(wait_for(lambda: "checked" not in states(box), 5), "%s: %s again clears it" % (caption, action))
            c.check(wait_for(lambda: list_picture(lst) == plain, 5), "%s: %s again restores the list" % (caption, action))

    # The option buttons refill the list; without a printer it ends up empty.
    for action in actions(ctl(pyatspi.ROLE_RADIO_BUTTON, "Drucker")):
        do_action(ctl(pyatspi.ROLE_RADIO_BUTTON, "Drucker"), action)
        c.check(wait_for(lambda: lst.name == "Installierte Druckerschriften", 5),
                "Drucker: %s sets the printer heading" % action)
        c.check(wait_for(lambda: lst.childCount == 0, 5), "Drucker: %s refills the list (no printer: empty)" % action)
        c.check("checked" in states(ctl(pyatspi.ROLE_RADIO_BUTTON, "Drucker")), "Drucker: %s selects it" % action)
        do_action(ctl(pyatspi.ROLE_RADIO_BUTTON, "Bildschirm"), action)
        c.check(wait_for(lambda: lst.name == "Installierte Bildschirmschriften", 5),
                "Bildschirm: %s sets the screen heading" % action)
        c.check(wait_for(lambda: lst.childCount == count, 5), "Bildschirm: %s refills the list" % action)

    # The size field and the slider through their text and value.
    size_field.queryEditableText().setTextContents("36")
    c.check(wait_for(lambda: slider.queryValue().currentValue == 36, 5), "size field 36 moves the slider")
    slider.queryValue().currentValue = 48
    c.check(wait_for(lambda: text_of(size_field) == "48", 5), "slider 48 writes the size field")

    # Selecting an item shows it as a click does.
    # Items have no action of their own; the list selects a row.
    c.check(lst.queryTable().addRowSelection(2), "the list selects its third row")
    c.check(wait_for(lambda: text_of(name_field) == names[2], 5),
            "selecting the third item shows its name (%r)" % text_of(name_field))
    status = ctl(pyatspi.ROLE_LABEL, "3. von %d" % count)
    c.check(status is not None, "the status panel reads 3. von %d" % count)

    # The launch buttons hand over once each.
    do_action(ctl(pyatspi.ROLE_PUSH_BUTTON, "Zeichentabelle aufrufen"), "Press")
    c.check(wait_for(lambda: len(app.calls("gucharmap")) == 1, 5), "Zeichentabelle aufrufen: Press starts gucharmap once")
    do_action(ctl(pyatspi.ROLE_PUSH_BUTTON, "Schriftenordner anzeigen"), "Press")
    c.check(wait_for(lambda: len(app.calls("xdg-open")) == 1, 5), "Schriftenordner anzeigen: Press opens the folder once")

    # Info opens the About box, its painted caption readable.
    app_acc = app.accessible()
    do_action(ctl(pyatspi.ROLE_PUSH_BUTTON, "Info"), "Press")
    about = wait_for(lambda: find(app_acc, pyatspi.ROLE_FRAME, "Info"), 10)
    c.check(about is not None, "Info: Press opens the About box, a window named Info")
    if about is not None:
        c.check(find(about, pyatspi.ROLE_PANEL, "Glyphora32 - Schriftartenübersicht") is not None,
                "the About box's caption panel is named by its caption")
        c.equal(about.description, "Glyphora32 - Schriftartenübersicht", "the About box describes itself by its caption")
        subprocess.run(["xdotool", "key", "Escape"])
        c.check(wait_for(lambda: window_named("Info") == 0 or not viewable(window_named("Info")), 5),
                "Escape closes the About box")
        c.check(wait_for(lambda: "active" in states(win), 5), "and the main window is active again")

    # The find box, in the tree where the focus is: named, inside the list's
    # container, focused; Escape gives the focus back to the list.
    subprocess.run(["xdotool", "key", "ctrl+f"])
    box = wait_for(lambda: find(win, pyatspi.ROLE_TEXT, "Schrift suchen"), 5)
    c.check(box is not None and "focused" in states(box), "Ctrl+F: the find box is a focused text field named Schrift suchen")
    if box is not None:
        c.equal(box.parent.getRoleName(), "panel", "the find box lies in the list's container")
        subprocess.run(["xdotool", "type", "--delay", "50", "qqq"])
        c.check(wait_for(lambda: box.description == "Keine Schrift gefunden", 5),
                "no match: the box says so in its description (%r)" % box.description)
    subprocess.run(["xdotool", "key", "Escape"])
    c.check(wait_for(lambda: "focused" in states(lst.getChildAtIndex(2)), 5), "Escape: the current item has the focus")
    c.check("Fix my children" not in app.stderr(), "Qt's accessible table stays consistent (no \"Fix my children\")")

    # A program handed over to shows a window and ends: the main window is
    # active again, though it has no taskbar button.
    for program, key in (("gucharmap", "alt+z"), ("xdg-open", "alt+s")):
        app.standin_with_window(program)
        subprocess.run(["xdotool", "key", key])
        other = wait_for(lambda: window_named("%s-standin" % program), 10)
        c.check(other and wait_for(lambda: "active" not in states(win), 5), "%s: its window takes the focus" % key)
        c.check(wait_for(lambda: not window_named("%s-standin" % program), 10), "%s: the program ends" % key)
        c.check(wait_for(lambda: "active" in states(win), 5), "%s: the main window is active again" % key)

    # Minimieren hides the window into the tray.
    main_id = window_named(CAPTION)
    do_action(ctl(pyatspi.ROLE_PUSH_BUTTON, "Minimieren"), "Press")
    c.check(wait_for(lambda: not viewable(main_id), 5), "Minimieren: Press hides the window")
    # Beenden ends the program, status 0.
    do_action(ctl(pyatspi.ROLE_PUSH_BUTTON, "Beenden"), "Press")
    c.check(wait_for(lambda: app.proc.poll() is not None, 10), "Beenden: Press ends the program")
    c.equal(app.proc.poll(), 0, "exit status")
finally:
    app.stop()
c.finish()
