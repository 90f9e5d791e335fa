#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# atspi_client.py PID COMMAND [ARG]: a screen reader's view of the program with process id PID,
# through the real AT-SPI client library (pyatspi), on the session bus of the environment.
# Prints one JSON object on standard output; exit status 2 if the application is not (yet) on
# the accessibility bus, 1 if what the command names is not there.
#   tree               the application's name and description, and every object under it:
#                      role, name, description, states, text (where it has one)
#   press NAME         the "Press" action of the object named NAME, while listening for name
#                      and text changes: the events seen within the next seconds
#   focus NAME         moves the keyboard focus to the object named NAME
#   text NAME          the text of the object named NAME
#   popup COMMAND...   runs COMMAND (one that opens a popup menu, such as a right click through
#                      xdotool) while listening: the names of the items of the menu that shows
#                      (a popup is no child of the application: its event is the way to it)
import json
import subprocess
import sys

import pyatspi
from gi.repository import GLib


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def walk(acc, depth=0):
    yield acc, depth
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def described(acc, depth):
    states = acc.getState()
    return {
        "depth": depth,
        "role": acc.getRoleName(),
        "name": acc.name,
        "description": acc.description,
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "readOnly": states.contains(pyatspi.STATE_READ_ONLY),
        "editable": states.contains(pyatspi.STATE_EDITABLE),
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "focused": states.contains(pyatspi.STATE_FOCUSED),
        "text": text_of(acc),
    }


def named(app, name):
    for acc, _ in walk(app):
        if acc.name == name:
            return acc
    sys.exit(1)


def press(app, name):
    target = named(app, name)
    action = target.queryAction()
    index = [action.getName(i) for i in range(action.nActions)].index("Press")
    events = []

    def heard(event):
        events.append({"type": event.type, "role": event.source.getRoleName(),
                       "name": event.source.name, "detail": event.any_data
                       if isinstance(event.any_data, str) else None})

    pyatspi.Registry.registerEventListener(
        heard, "object:property-change:accessible-name", "object:text-changed")

    def act():
        action.doAction(index)
        return False

    # The program learns of a new listener through the registry's signal: give it time.
    GLib.timeout_add(1500, act)
    GLib.timeout_add(8000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    return {"events": events}


def popup(command):
    items = []

    def heard(event):
        if event.detail1 and event.source.getRoleName() == "popup menu" and not items:
            items.extend(acc.name for acc, _ in walk(event.source) if acc.name)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing")

    def act():
        subprocess.run(command, check=True)
        return False

    # The program learns of a new listener through the registry's signal: give it time.
    GLib.timeout_add(1500, act)
    GLib.timeout_add(8000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    return {"items": items}


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if app is None:
        sys.exit(2)
    if command == "tree":
        out = {"name": app.name, "description": app.description,
               "objects": [described(a, d) for a, d in walk(app)]}
    elif command == "press":
        out = press(app, sys.argv[3])
    elif command == "focus":
        out = {"focused": named(app, sys.argv[3]).queryComponent().grabFocus()}
    elif command == "popup":
        out = popup(sys.argv[3:])
    elif command == "text":
        out = {"text": text_of(named(app, sys.argv[3]))}
    else:
        sys.exit(64)
    print(json.dumps(out, ensure_ascii=False))


main()
