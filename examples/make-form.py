#!/usr/bin/env python3
"""Writes keyboard.json: a designer form holding one TOvolan with the keys of pc-keyboard.kly.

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

form = {
    "format": "ovolan-form",
    "version": 1,
    "form": {
        "name": "KeyboardForm",
        "caption": "PC keyboard",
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
(HERE / "keyboard.json").write_text(text, encoding="utf-8")
