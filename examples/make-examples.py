#!/usr/bin/env python3
"""Writes the example layouts: a full PC keyboard and a numeric keypad.

Positions and sizes are layout units of 4 pixels; a whole key is 8 units, a half key 4.
Run from anywhere: python3 examples/make-examples.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

NORMAL, SHIFT, CAPS, ESCAPE, ALTGR, ENTER, TAB, BACKSPACE, INSERT, DELETE, HOME, END, \
    PAGEUP, PAGEDOWN, LEFT, RIGHT, UP, DOWN, FUNCTION = range(19)

# The symbol font's codes for the keys that show an arrow.
SYMBOLS = {ENTER: "\u00c3", PAGEUP: "\u00f1", PAGEDOWN: "\u00f2", LEFT: "\u00df",
           RIGHT: "\u00e0", UP: "\u00e1", DOWN: "\u00e2"}


def font(name="MS Sans Serif"):
    return {"name": name, "height": -11, "charset": 1, "color": "clWindowText", "style": []}


def key(kind, left, top, width=8, height=8, normal=("", ""), shift=("", ""), altgr=("", "")):
    caption = normal[0]
    face = "MS Sans Serif"
    if kind in SYMBOLS:
        caption, face = SYMBOLS[kind], "Wingdings"
    return {
        "type": kind, "left": left, "top": top, "width": width, "height": height,
        "normal": {"caption": caption, "value": normal[1]},
        "shift": {"caption": shift[0], "value": shift[1]},
        "altGr": {"caption": altgr[0], "value": altgr[1]},
        "font": font(face),
    }


def char_key(left, top, normal, shifted, altgr=""):
    return key(NORMAL, left, top, normal=(normal, normal), shift=(shifted, shifted),
               altgr=(altgr, altgr))


def pc_keyboard():
    keys = [key(ESCAPE, 0, 0, normal=("Esc", ""))]
    left = 16
    for n in range(1, 13):
        keys.append(key(FUNCTION, left, 0, normal=("F%d" % n, "F%d" % n)))
        left += 8 + (4 if n % 4 == 0 else 0)

    top = 10
    row = list(zip("`1234567890-=", "~!@#$%^&*()_+"))
    for i, (n, s) in enumerate(row):
        keys.append(char_key(i * 8, top, n, s))
    keys.append(key(BACKSPACE, 104, top, width=16, normal=("Backspace", "")))

    top = 18
    keys.append(key(TAB, 0, top, width=12, normal=("Tab", "")))
    for i, (n, s) in enumerate(zip("qwertyuiop[]", "QWERTYUIOP{}")):
        keys.append(char_key(12 + i * 8, top, n, s, "\u20ac" if n == "e" else ""))
    keys.append(char_key(108, top, "\\", "|"))
    keys[-1]["width"] = 12

    top = 26
    keys.append(key(CAPS, 0, top, width=16, normal=("Caps Lock", "")))
    for i, (n, s) in enumerate(zip("asdfghjkl;'", "ASDFGHJKL:\"")):
        keys.append(char_key(16 + i * 8, top, n, s))
    keys.append(key(ENTER, 104, top, width=16))

    top = 34
    keys.append(key(SHIFT, 0, top, width=20, normal=("Shift", "")))
    for i, (n, s) in enumerate(zip("zxcvbnm,./", "ZXCVBNM<>?")):
        keys.append(char_key(20 + i * 8, top, n, s))
    keys.append(key(SHIFT, 100, top, width=20, normal=("Shift", "")))

    top = 42
    keys.append(key(NORMAL, 24, top, width=64, normal=("", " "), shift=("", " ")))
    keys.append(key(ALTGR, 88, top, width=12, normal=("Alt Gr", "")))

    nav = [(INSERT, "Ins"), (HOME, "Home"), (PAGEUP, ""), (DELETE, "Del"), (END, "End"),
           (PAGEDOWN, "")]
    for i, (kind, caption) in enumerate(nav):
        keys.append(key(kind, 124 + (i % 3) * 8, 10 + (i // 3) * 8, normal=(caption, "")))
    keys.append(key(UP, 132, 34))
    keys.append(key(LEFT, 124, 42))
    keys.append(key(DOWN, 132, 42))
    keys.append(key(RIGHT, 140, 42))
    return keys


def numpad():
    keys = []
    rows = [("789", 0), ("456", 8), ("123", 16)]
    for digits, top in rows:
        for i, d in enumerate(digits):
            keys.append(char_key(i * 8, top, d, d))
    keys.append(key(NORMAL, 0, 24, width=16, normal=("0", "0"), shift=("0", "0")))
    keys.append(char_key(16, 24, ".", ","))
    keys.append(key(BACKSPACE, 24, 0, normal=("\u2190", "")))
    keys.append(key(ENTER, 24, 8, height=24))
    return keys


def write(name, keys):
    layout = {"format": "ovolan-keyboard-layout", "version": 1, "keys": keys}
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        json.dump(layout, f, indent=4, ensure_ascii=False, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    write("pc-keyboard.kly", pc_keyboard())
    write("numpad.kly", numpad())
