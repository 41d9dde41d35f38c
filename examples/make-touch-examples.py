#!/usr/bin/env python3
"""Writes the touch example layouts: a compact touch keyboard and a phone-style number pad.

Positions and sizes are layout units of 4 pixels. The keys here are larger than the PC
keyboard's 8 units (32 px, 8.5 mm at 96 dpi): 10 units (40 px, 10.6 mm) and more, above even the
9 mm touch target used where a miss is costly.
Run from anywhere: python3 examples/make-touch-examples.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

NORMAL, SHIFT, CAPS, ESCAPE, ALTGR, ENTER, TAB, BACKSPACE, INSERT, DELETE, HOME, END, \
    PAGEUP, PAGEDOWN, LEFT, RIGHT, UP, DOWN, FUNCTION = range(19)

# Touch captions are larger than the 11-pixel captions of the desktop face, which comes in small
# sizes only; this face scales, and the platform's font package ships it.
TEXT_FACE = "DejaVu Sans"

# The symbol font's codes for the keys that show an arrow.
SYMBOLS = {ENTER: "\u00c3", PAGEUP: "\u00f1", PAGEDOWN: "\u00f2", LEFT: "\u00df",
           RIGHT: "\u00e0", UP: "\u00e1", DOWN: "\u00e2"}


def font(name, height):
    return {"name": name, "height": height, "charset": 1, "color": "clWindowText", "style": []}


def key(kind, left, top, width, height, normal=("", ""), shift=("", ""), text=-16):
    caption = normal[0]
    face = TEXT_FACE
    if kind in SYMBOLS:
        caption, face = SYMBOLS[kind], "Wingdings"
    return {
        "type": kind, "left": left, "top": top, "width": width, "height": height,
        "normal": {"caption": caption, "value": normal[1]},
        "shift": {"caption": shift[0], "value": shift[1]},
        "altGr": {"caption": "", "value": ""},
        "font": font(face, text),
    }


def char_key(left, top, normal, shifted, width=10, height=10, text=-16):
    return key(NORMAL, left, top, width, height, normal=(normal, normal),
               shift=(shifted, shifted), text=text)


def compact_touch():
    """Numbers, three rows of letters and a row with the space bar, 100 by 50 units."""
    k = 10
    keys = []
    for i, (n, s) in enumerate(zip("1234567890", "!@#$%^&*()")):
        keys.append(char_key(i * k, 0, n, s))
    for i, letter in enumerate("qwertyuiop"):
        keys.append(char_key(i * k, k, letter, letter.upper()))
    for i, letter in enumerate("asdfghjkl"):
        keys.append(char_key(5 + i * k, 2 * k, letter, letter.upper()))
    keys.append(key(SHIFT, 0, 3 * k, 15, k, normal=("Shift", "")))
    for i, letter in enumerate("zxcvbnm"):
        keys.append(char_key(15 + i * k, 3 * k, letter, letter.upper()))
    keys.append(key(BACKSPACE, 85, 3 * k, 15, k, normal=("\u2190", "")))
    keys.append(char_key(0, 4 * k, ",", ";", width=15))
    keys.append(key(NORMAL, 15, 4 * k, 55, k, normal=("", " "), shift=("", " ")))
    keys.append(char_key(70, 4 * k, ".", ":", width=15))
    keys.append(key(ENTER, 85, 4 * k, 15, k))
    return keys


def phone_pad():
    """A dialling pad, 16 by 12 units a key: the letters show at Shift, and every digit key
    dials its digit at either level, as a phone's does; 0 gives + at Shift."""
    w, h = 16, 12
    letters = ["", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"]
    keys = []
    for i in range(9):
        digit = str(i + 1)
        keys.append(key(NORMAL, (i % 3) * w, (i // 3) * h, w, h, normal=(digit, digit),
                        shift=(letters[i], digit), text=-18))
    for column, (normal, shifted) in enumerate([("*", "*"), ("0", "+"), ("#", "#")]):
        keys.append(char_key(column * w, 3 * h, normal, shifted, w, h, text=-18))
    keys.append(key(BACKSPACE, 3 * w, 0, w, h, normal=("\u2190", ""), text=-18))
    keys.append(key(SHIFT, 3 * w, h, w, h, normal=("ABC", ""), text=-18))
    keys.append(key(ENTER, 3 * w, 2 * h, w, 2 * h, text=-18))
    return keys


def write(name, keys):
    layout = {"format": "ovolan-keyboard-layout", "version": 1, "keys": keys}
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        json.dump(layout, f, indent=4, ensure_ascii=False, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    write("compact-touch.kly", compact_touch())
    write("phone-pad.kly", phone_pad())
