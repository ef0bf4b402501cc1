#!/usr/bin/python3
"""Prints the accessible tree of the running TrayMixer as a screen reader reads it over AT-SPI:
one line an object, indented by depth: its role, "name", (description) and whether it is
showing; below it, one line for each action it offers: action "name" [key binding]. Waits up to
30 s for the application to appear on the bus.

With --do NAME ACTION, does the action of that name of the first object so named instead, as a
screen reader's user would, and prints nothing; fails when there is no such object or action.

usage: atspi_dump.py APPLICATION_NAME [--do NAME ACTION]"""
import sys
import time

import pyatspi


def application(name):
    for _ in range(300):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.1)
    sys.exit(f"after 30 s: no application {name!r} on the accessibility bus")


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [(action.getName(i), action.getKeyBinding(i)) for i in range(action.nActions)]


def nodes(node, depth=0):
    yield node, depth
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from nodes(child, depth + 1)


def dump(app):
    for node, depth in nodes(app):
        states = node.getState()
        showing = "showing" if states.contains(pyatspi.STATE_SHOWING) else "not showing"
        print(f"{'  ' * depth}{node.getRoleName()} \"{node.name}\" ({node.description}) {showing}")
        for name, key in actions(node):
            print(f"{'  ' * (depth + 1)}action \"{name}\" [{key}]")


def do(app, name, wanted):
    for node, _ in nodes(app):
        if node.name == name:
            for index, (action, _) in enumerate(actions(node)):
                if action == wanted:
                    if not node.queryAction().doAction(index):
                        sys.exit(f"{name!r} refused the action {wanted!r}")
                    return
            sys.exit(f"{name!r} offers no action {wanted!r}: {actions(node)}")
    sys.exit(f"no object named {name!r}")


if len(sys.argv) == 5 and sys.argv[2] == "--do":
    do(application(sys.argv[1]), sys.argv[3], sys.argv[4])
elif len(sys.argv) == 2:
    dump(application(sys.argv[1]))
else:
    sys.exit(__doc__)
