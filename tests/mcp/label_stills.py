#!/usr/bin/env python3
"""Stills to look at: the projects of label_framing_browser_test.cpp built
item by item through `ovrane tool`, as an agent builds them, in every shape,
and a still at the settled moment (the middle of the pause) of every label
and card.

    tests/mcp/label_stills.py [OVRANE] [OUT_DIR]

OVRANE defaults to build/release/ovrane, OUT_DIR to label-stills.
"""
import json
import os
import subprocess
import sys

OVRANE = sys.argv[1] if len(sys.argv) > 1 else "build/release/ovrane"
OUT = sys.argv[2] if len(sys.argv) > 2 else "label-stills"

DRAWINGS = ["Rocket", "Airplane", "Sun", "Laptop", "Gear", "Light bulb"]
LABELS = ["Launch", "Plane", "Morning sun", "Plan the week", "Form a team", "Delivered"]
CARDS = {
    "steps": {"template": "steps", "fields": {"title": "How it works", "steps": "Order\nPack\nShip\nArrive"}},
    "compare": {"template": "compare", "fields": {"left_title": "Before", "left": "Slow\nManual",
                                                   "right_title": "After", "right": "Fast\nAutomatic"}},
    "chart": {"template": "chart", "fields": {"title": "Where it goes", "data": "Rent, 40\nFood, 25\nFun, 10"}},
}


def by_tools(count, card):
    calls = [("add_text", {"text": "How a parcel travels", "size": 72})]
    for k in range(count):
        calls.append(("add_drawing", {"name": DRAWINGS[k]}))
        calls.append(("add_text", {"text": LABELS[k]}))
        if k == 0:
            calls.append(("add_drawing", {"name": "Arrow"}))
    calls.append(("add_card", CARDS[card]))
    return calls


def by_hand(count, card):
    calls = [("add_text", {"text": "How a parcel travels", "size": 72, "x": 0, "y": -420})]
    step = 600.0
    left = -step * (count - 1) / 2
    for k in range(count):
        x = left + step * k
        calls.append(("add_drawing", {"name": DRAWINGS[k], "x": x, "y": 0}))
        calls.append(("add_text", {"text": LABELS[k], "x": x, "y": 170}))
        if k + 1 < count:
            calls.append(("add_drawing", {"name": "Arrow", "x": x + step / 2, "y": 0, "scale": 0.4}))
    calls.append(("add_card", dict(CARDS[card], x=0, y=700)))
    return calls


RECIPES = {
    "tools6": by_tools(6, "steps"),
    "tools4": by_tools(4, "compare"),
    "hand6": by_hand(6, "steps"),
    "hand4": by_hand(4, "chart"),
    "grid": by_tools(5, "compare") + [("auto_layout", {"style": "grid"})],
}


def tool(project, name, arguments):
    done = subprocess.run([OVRANE, "tool", name, project, "--json", json.dumps(arguments)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{name} failed: {done.stderr or done.stdout}")
    return json.loads(done.stdout) if done.stdout.strip().startswith("{") else {}


def main():
    os.makedirs(OUT, exist_ok=True)
    for recipe, calls in RECIPES.items():
        for shape in ("wide", "tall", "square"):
            project = os.path.abspath(os.path.join(OUT, f"{recipe}-{shape}.strovel"))
            if os.path.exists(project):
                os.remove(project)
            tool(project, "create_project", {"path": project})
            tool(project, "set_scene", {"shape": shape})
            for name, arguments in calls:
                tool(project, name, arguments)
            items = tool(project, "get_project", {}).get("items", [])
            for k, item in enumerate(items):
                kind = item["item"]
                after_drawing = k > 0 and "drawing" in json.dumps(items[k - 1]["item"]).lower() \
                    and "arrow" not in json.dumps(items[k - 1]["item"]).lower()
                is_label = "text" in json.dumps(kind).lower() and after_drawing
                is_card = "card" in json.dumps(kind).lower() or "web" in json.dumps(kind).lower()
                if not (is_label or is_card):
                    continue
                t = item["starts_at"] + item["move_secs"] + item["draw_secs"] + item["pause_secs"] / 2
                still = os.path.join(OUT, f"{recipe}-{shape}-{k}.png")
                subprocess.run([OVRANE, project, "--still", still, "--preview-at", f"{t:.2f}", "--shape", shape],
                               check=True, capture_output=True)
                print(still, f"{t:.2f} s")


if __name__ == "__main__":
    main()
