"""The input method under a real X server and window manager: real clicks on the keyboard's keys
type into a line edit, a spin box (numeric layout), a text edit (Enter as a new line) and a line
edit in an application-modal dialog; the keyboard shows on focus and hides when focus leaves
input; an unreadable OVOLAN_LAYOUT is named on stderr and the bundled layout is used."""

import os
import subprocess
import sys
import tempfile
import time

PROGRAM, PLUGINS = sys.argv[1], sys.argv[2]
KIND = sys.argv[3] if len(sys.argv) > 3 else "widgets"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def start_x():
    display = os.environ["DISPLAY"]
    manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A window mapped before the window manager runs is reframed and moved under the pointer.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               env=dict(os.environ, DISPLAY=display), capture_output=True,
                               text=True)
        if "window id" in probe.stdout:
            break
        time.sleep(0.1)
    return display, [manager]


class Program:
    def __init__(self, display, extra_env):
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_IM_MODULE="ovolan",
                   QT_PLUGIN_PATH=PLUGINS, XDG_CONFIG_HOME=tempfile.mkdtemp(), **extra_env)
        self.display = display
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.errors, env=env, text=True)

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def wait_for(self, line, test, seconds=10):
        """Asks until the answer passes `test`: the window manager and X answer in their time."""
        deadline = time.monotonic() + seconds
        answer = self.ask(line)
        while not test(answer) and time.monotonic() < deadline:
            time.sleep(0.05)
            answer = self.ask(line)
        return answer

    def click_at(self, answer):
        x, y = answer.split()[:2]
        subprocess.run(["xdotool", "mousemove", x, y, "click", "1"], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def click(self, command):
        answer = self.wait_for(command, lambda a: a != "none")
        check(answer != "none", "found " + command)
        if answer != "none":
            self.click_at(answer)

    def focus(self, name):
        """Clicks the field `name` until it has the focus: on a busy machine the window manager
        may still be placing its window when the first click comes."""
        for _ in range(5):
            self.click("at " + name)
            if self.wait_for("focus", lambda a: a == name, seconds=3) == name:
                return
        check(False, name + " takes the focus when clicked")

    def type_keys(self, commands):
        for command in commands:
            self.wait_for("panel", shown)
            self.click(command)

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def shown(answer):
    return answer.startswith("visible")


def quick(display):
    """A TextField of a program with no QApplication, typed into through the keyboard's window."""
    program = Program(display, {})
    answer = program.wait_for("at Field", lambda a: a != "none")
    if answer.startswith("SKIP"):
        print(answer)
        sys.exit(77)
    check(program.ask("panel") == "hidden", "no keyboard before a field has the focus")
    program.focus("Field")
    check(shown(program.wait_for("panel", shown)), "the keyboard shows for a TextField")
    program.type_keys(["key h", "keytype 1", "key i", "keytype 7", "key o"])
    text = program.wait_for("text Field", lambda a: a == "ho")
    check(text == "ho", "the TextField holds what was clicked, Backspace included: " + text)
    program.focus("Plain")
    check(program.wait_for("panel", lambda a: a == "hidden") == "hidden",
          "the keyboard hides when the focus leaves the TextField")
    program.close()
    check("ovolan:" not in program.stderr(), "no complaint: " + program.stderr()[-300:])


def main():
    display, servers = start_x()
    try:
        if KIND == "quick":
            quick(display)
        else:
            widgets(display)
    finally:
        for process in servers:
            process.terminate()
    if failures:
        sys.exit("im_test: %d check(s) failed" % len(failures))


def widgets(display):
    program = Program(display, {})
    program.wait_for("at Edit", lambda a: a != "none")
    check(program.ask("panel") == "hidden", "no keyboard while a button has the focus")

    program.focus("Edit")
    check(shown(program.wait_for("panel", shown)), "the keyboard shows for a line edit")
    panel = program.ask("panel").split()
    x, y, w, h = map(int, panel[1:5])
    check(x >= 0 and y >= 0 and x + w <= 1280 and y + h <= 1024,
          "the keyboard lies on the screen: " + " ".join(panel))
    program.type_keys(["key h", "key i", "keytype 1", "key q"])
    check(program.wait_for("text Edit", lambda a: a == "hiQ") == "hiQ",
          "the line edit holds what was clicked, Shift included")

    program.focus("Notes")
    program.type_keys(["key a", "keytype 5", "key b"])
    notes = program.wait_for("text Notes", lambda a: a == "a\\nb")
    check(notes == "a\\nb", "Enter makes a new line in a text edit: " + notes)

    program.focus("Count")
    panel = program.wait_for("panel", lambda a: a.endswith("keys 13"))
    check(panel.endswith("keys 13"), "a spin box gets the numeric layout: " + panel)
    program.type_keys(["keytype 7", "key 4", "key 2"])
    count = program.wait_for("text Count", lambda a: a == "42")
    check(count == "42", "the spin box holds what was clicked: " + count)

    program.focus("Plain")
    check(program.wait_for("panel", lambda a: a == "hidden") == "hidden",
          "the keyboard hides when the focus leaves input")

    program.click("at Open")
    check(shown(program.wait_for("panel", shown)),
          "the keyboard shows for the field of a modal dialog")
    program.type_keys(["key o", "key k"])
    dialog = program.wait_for("text DialogEdit", lambda a: a == "ok")
    check(dialog == "ok", "the modal dialog's field holds what was clicked: " + dialog)
    program.close()
    check("ovolan:" not in program.stderr(), "no complaint with the default layouts")

    missing = os.path.join(tempfile.mkdtemp(), "no-such-layout.kly")
    program = Program(display, {"OVOLAN_LAYOUT": missing})
    program.focus("Edit")
    panel = program.wait_for("panel", shown)
    check(shown(panel), "a bad OVOLAN_LAYOUT still gives a keyboard: " + panel)
    program.type_keys(["key w"])
    check(program.wait_for("text Edit", lambda a: a == "w") == "w",
          "the bundled layout types")
    program.close()
    complaints = [line for line in program.stderr().splitlines() if "ovolan:" in line]
    check(len(complaints) == 1 and missing in complaints[0] and
          "does not exist" in complaints[0], "one message names the file and the reason: " +
          repr(complaints))


main()
