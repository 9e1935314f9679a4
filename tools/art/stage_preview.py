#!/usr/bin/python3
"""Draws a stage layout the way a stage shows it at one moment: one girl shown, the values the code
sets (opacities, pictures, visibility), and several timelines at once (the stage's own, a girl's,
a hint's), each at its own frame and on the node the game runs it on.

    stage_preview.py --assets DIR --layouts SRC_DIR --out preview.png [--scale K]
        [--frame N]                           the layout's own timeline at frame N
        [--timeline FILE.json N [NODE]]       another file's timeline at frame N, run on NODE
                                              (a path of names, default the root)
        [--set NODE PROPERTY VALUE]           what the stage code sets (VALUE is JSON: 120, true,
                                              "hair/2/3.png", [10, 20])
        [--place PICTURE X Y]                 pictures the scene adds itself (its buttons)
        LAYOUT.json

Timelines are applied in the order given, the layout's own first; --set comes last, as the code's
values win over a timeline that is not playing.
"""

import argparse
import json
import math
import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout_preview as LP  # noqa: E402


def find_node(root, address):
    if address in ("", None):
        return root
    return LP.find_path(root, address)


def apply(doc_timeline, host, frame):
    for track in doc_timeline.get("tracks", []):
        node = LP.find_path(host, track["node"]) if "/" in track["node"] else (
            host if host.get("name") == track["node"] else LP.find_path(host, track["node"]))
        if node is None:
            raise SystemExit("error: track node %s not found" % track["node"])
        node[track["property"]] = LP.value_at(track["keys"], frame)


def row(pictures, out, gap=8, background=(1, 1, 1)):
    """Puts PNG files side by side, in rows of the lists in `pictures`."""
    rows = [[cairo.ImageSurface.create_from_png(p) for p in line] for line in pictures]
    width = max(sum(i.get_width() for i in line) + gap * (len(line) - 1) for line in rows)
    height = sum(max(i.get_height() for i in line) for line in rows) + gap * (len(rows) - 1)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*background)
    ctx.paint()
    y = 0
    for line in rows:
        x = 0
        for image in line:
            ctx.set_source_surface(image, x, y)
            ctx.paint()
            x += image.get_width() + gap
        y += max(i.get_height() for i in line) + gap
    surface.write_to_png(out)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--assets", required=True)
    parser.add_argument("--layouts", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--frame", type=float)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--timeline", nargs="+", action="append", default=[], metavar="ARG")
    parser.add_argument("--set", nargs=3, action="append", default=[], metavar=("NODE", "PROPERTY", "VALUE"))
    parser.add_argument("--place", nargs=3, action="append", default=[], metavar=("PICTURE", "X", "Y"))
    parser.add_argument("--boxes", action="store_true")
    parser.add_argument("layout")
    args = parser.parse_args(argv)
    with open(args.layout, encoding="utf-8") as f:
        doc = json.load(f)
    if args.frame is not None:
        LP.apply_timeline(doc, args.frame)
    for spec in args.timeline:
        if len(spec) not in (2, 3):
            parser.error("--timeline takes FILE FRAME [NODE]")
        with open(spec[0], encoding="utf-8") as f:
            other = json.load(f)
        host = find_node(doc["root"], spec[2] if len(spec) == 3 else "")
        if host is None:
            raise SystemExit("error: node %s not found" % spec[2])
        apply(other.get("timeline", {}), host, float(spec[1]))
    for address, prop, value in args.set:
        node = find_node(doc["root"], address)
        if node is None:
            raise SystemExit("error: node %s not found" % address)
        node[prop] = json.loads(value)
    w, h = int(640 * args.scale), int(960 * args.scale)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(0.25, 0.22, 0.28)
    ctx.paint()
    ctx.scale(args.scale, args.scale)
    ctx.translate(0, 960)
    ctx.scale(1, -1)
    preview = LP.Preview(args.assets, args.layouts, args.boxes)
    preview.draw(ctx, doc["root"])
    for picture, x, y in args.place:
        preview.draw(ctx, {"kind": "sprite", "picture": picture, "position": [float(x), float(y)]})
    surface.write_to_png(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
