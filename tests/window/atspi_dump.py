#!/usr/bin/python3
"""Prints the accessible tree of the running TrayMixer as a screen reader reads it over AT-SPI:
one line an object, indented by depth: its role, "name", (description) and whether it is
showing. Waits up to 30 s for the application to appear on the bus.

usage: atspi_dump.py APPLICATION_NAME"""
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


def dump(node, depth=0):
    states = node.getState()
    showing = "showing" if states.contains(pyatspi.STATE_SHOWING) else "not showing"
    print(f"{'  ' * depth}{node.getRoleName()} \"{node.name}\" ({node.description}) {showing}")
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            dump(child, depth + 1)


dump(application(sys.argv[1]))
