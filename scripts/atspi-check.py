"""Reads a running program's windows as a screen reader does, through AT-SPI, and reports every
control without a name.

Run by scripts/check-atspi.sh inside a virtual screen and a private D-Bus session: it starts the
accessibility bus, starts the program with Qt's accessibility bridge on, waits for its main window
to appear on the bus, walks the window's tree and prints what it checked; then it presses the
journals pane's disclosure button through its action and waits for it to say it is collapsed.
Exit status 0 when every control has a name and the press worked, 1 otherwise, 2 when the bus
launcher is missing.
"""

import argparse
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# The roles a user reads and uses one by one: each needs a name.
CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON,
    Atspi.Role.COMBO_BOX, Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.SPIN_BUTTON, Atspi.Role.SLIDER, Atspi.Role.PAGE_TAB, Atspi.Role.TABLE_CELL,
    Atspi.Role.TREE_ITEM, Atspi.Role.LIST_ITEM, Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM,
    Atspi.Role.RADIO_MENU_ITEM, Atspi.Role.MENU,
}

MENU_ROLES = {Atspi.Role.MENU, Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM}

BUS_LAUNCHERS = ["/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"]


def wait_for(what, test, seconds):
    """Asks `test` again until it answers something or the time is up (the program and the
    bus start in their own time; nothing here measures them)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"atspi-check: {what} did not appear within {seconds} s")


def accessibility_bus_ready():
    """True once the launcher answers with the accessibility bus's address: a program started
    before that finds no bus and stays out of the tree for good."""
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000,
                                  None)
        return bool(reply.unpack()[0])
    except GLib.Error:
        return False


def application(name):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name().lower() == name.lower():
            return app
    return None


def main_window(app, title):
    for index in range(app.get_child_count()):
        window = app.get_child_at_index(index)
        if window is not None and window.get_role() == Atspi.Role.FRAME and title in window.get_name():
            return window
    return None


def find(node, test, depth=0):
    if node is None or depth > 60:
        return None
    if test(node):
        return node
    for index in range(node.get_child_count()):
        found = find(node.get_child_at_index(index), test, depth + 1)
        if found is not None:
            return found
    return None


def has_state(node, state):
    node.clear_cache()
    return node.get_state_set().contains(state)


def walk(node, path, checked, unnamed, depth=0):
    if node is None or depth > 60:
        return
    role = node.get_role()
    label = f"{node.get_role_name()} '{node.get_name()}'"
    here = path + [label]
    if role in CONTROL_ROLES and role not in MENU_ROLES and not node.get_state_set().contains(Atspi.StateType.VISIBLE):
        # A hidden widget (a button of a bar that is not shown now) is nothing a reader presents;
        # menus and their items count whether open or not.
        checked["hidden, not read"] = checked.get("hidden, not read", 0) + 1
    elif role in CONTROL_ROLES:
        name = (node.get_name() or "").strip()
        description = (node.get_description() or "").strip()
        checked[node.get_role_name()] = checked.get(node.get_role_name(), 0) + 1
        if not name:
            box = node.get_extents(Atspi.CoordType.WINDOW)
            where = f" at {box.x},{box.y} {box.width}x{box.height} in the window"
            unnamed.append(" / ".join(here) + where + (f" (described '{description}')" if description else ""))
    for index in range(node.get_child_count()):
        walk(node.get_child_at_index(index), here, checked, unnamed, depth + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--app-name", default="penloft")
    parser.add_argument("--window-title", default="Penloft")
    parser.add_argument("--wait", type=float, default=30.0)
    parser.add_argument("--disclosure", default="Journals",
                        help="the disclosure button pressed once the names are checked")
    args = parser.parse_args()

    launcher = next((path for path in BUS_LAUNCHERS if os.access(path, os.X_OK)), None)
    if launcher is None:
        print("atspi-check: no at-spi-bus-launcher (package at-spi2-core)", file=sys.stderr)
        return 2
    bus = subprocess.Popen([launcher, "--launch-immediately"])
    try:
        wait_for("the accessibility bus", accessibility_bus_ready, args.wait)
    except SystemExit:
        bus.terminate()
        raise
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                       QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([args.program], env=environment)
    try:
        Atspi.init()
        app = wait_for("the program on the accessibility bus", lambda: application(args.app_name), args.wait)
        window = wait_for("its main window", lambda: main_window(app, args.window_title), args.wait)
        # The window's controls are there once the window has children of its own.
        wait_for("the main window's controls", lambda: window.get_child_count() > 0, args.wait)
        checked, unnamed = {}, []
        walk(window, [], checked, unnamed)
        for role, count in sorted(checked.items()):
            print(f"checked {count} {role}")
        if not checked:
            print("atspi-check: no control found", file=sys.stderr)
            return 1
        if unnamed:
            print("without a name:\n" + "\n".join(unnamed))
            return 1
        print("every control of the main window has a name")
        # A drawn control used through its action, as a screen reader's user presses it: the
        # journals pane's disclosure button hides the table and says so.
        disclosure = find(window, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON
                          and node.get_name() == args.disclosure
                          and node.get_state_set().contains(Atspi.StateType.EXPANDABLE))
        if disclosure is None or not has_state(disclosure, Atspi.StateType.EXPANDED):
            print(f"no expanded '{args.disclosure}' disclosure button", file=sys.stderr)
            return 1
        disclosure.do_action(0)
        wait_for("the collapsed disclosure button", lambda: has_state(disclosure, Atspi.StateType.COLLAPSED),
                 args.wait)
        print(f"'{args.disclosure}' pressed through its action: collapsed")
        return 0
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
        bus.terminate()
        bus.wait()


if __name__ == "__main__":
    sys.exit(main())
