"""An assistive tool driving our programs from outside, as a screen reader or a switch program
does: it finds the keys by name over AT-SPI, presses them through their Press action, and reads
back what happened. Usage: atspi_client.py editor|keyboard HOST FILE.kly"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "ovolan-atspi-host"
# Codes of the symbol face and the arrows that stand in for it: never part of a spoken name.
SYMBOL_CODES = set("\u00c3\u00f1\u00f2\u00df\u00e0\u00e1\u00e2\u2bb0\u21e7\u21e9") | {
    chr(c) for c in range(0x1F868, 0x1F86C)
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, seconds=60):
    """Polls the other process until `probe` gives something: it starts and answers in its own
    time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Failure:
            raise
        except Exception:  # the tree changes under a walk while windows open
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP_NAME:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def key_panel(app):
    """The accessible holding the most buttons: the keys' surface."""
    best, most = None, 0
    for node in descendants(app):
        buttons = [c for c in node if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        if len(buttons) > most:
            best, most = node, len(buttons)
    return best


def buttons_of(node):
    return [c for c in node if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, f"button '{button.name}' has no Press action, only {names}")
    action.doAction(names.index("Press"))


def by_name(buttons, name):
    for button in buttons:
        if button.name == name:
            return button
    raise Failure(f"no button named '{name}' among {[b.name for b in buttons]}")


def check_names(keys, expected_count):
    names = [k.name for k in keys]
    print(f"{len(names)} keys: {', '.join(names)}")
    check(len(names) == expected_count, f"{len(names)} keys heard, {expected_count} in the file")
    for name in names:
        check(name.strip(), f"a key has no name: {names}")
        check(not SYMBOL_CODES & set(name), f"key '{name}' is named by a symbol code")
    for word in ("Esc", "F5", "Backspace", "Tab", "Enter", "Caps Lock", "Shift", "Space",
                 "Page Up", "Page Down", "Left arrow", "Right arrow", "Up arrow", "Down arrow"):
        check(word in names, f"no key named '{word}'")
    for key in keys:
        extents = key.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(extents.width > 0 and extents.height > 0, f"key '{key.name}' has no extent")


def key_count(path):
    import json
    with open(path, encoding="utf-8") as f:
        return len(json.load(f)["keys"])


def run_editor(app, kly):
    panel = wait_for("the editor's keys", lambda: key_panel(app))
    keys = buttons_of(panel)
    check_names(keys, key_count(kly))
    # A key's Press is its click: the key properties dialog opens on it.
    enter = by_name(keys, "Enter")
    press(enter)
    dialog = wait_for("the Key Properties window", lambda: next(
        (w for w in app if w is not None and w.name == "Key Properties"), None))
    print("pressing 'Enter' opened", dialog.name)
    cancel = next(b for b in descendants(dialog)
                  if b.getRole() == pyatspi.ROLE_PUSH_BUTTON and b.name.replace("&", "") == "Cancel")
    press(cancel)
    close = next(b for b in descendants(app)
                 if b.getRole() == pyatspi.ROLE_PUSH_BUTTON and b.name.replace("&", "") == "Close")
    press(close)


def field_text(app):
    field = next(n for n in descendants(app)
                 if n.getRole() == pyatspi.ROLE_TEXT and n.name == "Field")
    text = field.queryText()
    return text.getText(0, text.characterCount)


def run_keyboard(app, kly):
    panel = wait_for("the keyboard's keys", lambda: key_panel(app))
    keys = buttons_of(panel)
    check_names(keys, key_count(kly))
    for name in "hello":
        press(by_name(keys, name))
    wait_for("'hello' in the field", lambda: field_text(app) == "hello", 10)
    # A latched Shift shows as checked and is announced so, and the letters are renamed to the
    # level shown.
    heard = []
    listener = lambda event: heard.append((event.type, event.source.name))
    pyatspi.Registry.registerEventListener(listener, "object:state-changed:checked",
                                           "object:property-change:accessible-name")
    shift = by_name(keys, "Shift")
    press(shift)
    wait_for("Shift latched", lambda: shift.getState().contains(pyatspi.STATE_CHECKED), 10)
    context = GLib.MainContext.default()
    wait_for("the announcements", lambda: (
        [context.iteration(False) for _ in range(50)] and
        any(t.startswith("object:state-changed:checked") and n == "Shift" for t, n in heard) and
        any(t.startswith("object:property-change:accessible-name") and n == "W"
            for t, n in heard)), 10)
    print("announced:", sorted(set(t for t, _ in heard)))
    pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:checked",
                                             "object:property-change:accessible-name")
    upper = wait_for("the keys named at the Shift level",
                     lambda: next((k for k in buttons_of(panel) if k.name == "W"), None), 10)
    press(upper)
    wait_for("'helloW' in the field", lambda: field_text(app) == "helloW", 10)
    print("typed", repr(field_text(app)), "through the keys' Press actions")


def main():
    mode, host, kly = sys.argv[1:4]
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    proc = subprocess.Popen([host, mode, kly], env=env)
    try:
        def started():
            if proc.poll() is not None:
                raise Failure(f"the program ended with code {proc.returncode} before it showed "
                              f"on the accessibility bus (DISPLAY={os.environ.get('DISPLAY')})")
            return application()

        app = wait_for("the program on the accessibility bus", started)
        (run_editor if mode == "editor" else run_keyboard)(app, kly)
        if mode == "editor":
            check(proc.wait(timeout=30) == 0, "the editor did not close with its Close button")
    except Failure as failure:
        print("FAIL:", failure)
        return 1
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=30)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
