#!/usr/bin/env python3
"""Writes keyboard.json: a designer form holding one TOvolan with the keys of pc-keyboard.kly, and
keyboard-default-size.json: the same keys in a TOvolan of the size one dropped from the palette
has, 320x120, where the keys are drawn at about half their size.

Run it again after pc-keyboard.kly changes:  python3 examples/make-form.py
"""
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
PIXELS_PER_UNIT = 4
MARGIN = 16

layout = json.loads((HERE / "pc-keyboard.kly").read_text(encoding="utf-8"))
keys = layout["keys"]
width = max(k["left"] + k["width"] for k in keys) * PIXELS_PER_UNIT
height = max(k["top"] + k["height"] for k in keys) * PIXELS_PER_UNIT


def write_form(file_name, caption, width, height):
    form = {
        "format": "ovolan-form",
        "version": 1,
        "form": {
            "name": "KeyboardForm",
            "caption": caption,
            "width": width + 2 * MARGIN,
            "height": height + 2 * MARGIN,
        },
        "components": [
            {
                "class": "TOvolan",
                "name": "Ovolan1",
                "left": MARGIN,
                "top": MARGIN,
                "width": width,
                "height": height,
                "properties": {"Keys": keys},
            }
        ],
    }
    text = json.dumps(form, indent=4, sort_keys=True, ensure_ascii=False) + "\n"
    (HERE / file_name).write_text(text, encoding="utf-8")


write_form("keyboard.json", "PC keyboard", width, height)
write_form("keyboard-default-size.json", "PC keyboard at the default size", 320, 120)
