#!/usr/bin/python3
"""Draws a layout source (assets-src/layouts/**/*.json) as the game would place it, to check a
composition before the game can show it.

    layout_preview.py --assets DIR --layouts SRC_DIR --out preview.png [--frame N] [--scale K] LAYOUT.json

Pictures are found like the game finds them (the asset root, then the search folders); nested
layout nodes are drawn from their own sources; `--frame` applies the layout's timeline at that frame
(keys are interpolated linearly, eases are ignored); `--place` adds the pictures a scene places in
code (sound, home and next buttons). Particle nodes are marked with a small ring,
plain nodes with a size are outlined when `--boxes` is given.
"""

import argparse
import json
import math
import os
import sys

import cairo

SEARCH = ["", "Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"]


class Preview:
    def __init__(self, assets, layouts, boxes):
        self.assets = assets
        self.layouts = layouts
        self.boxes = boxes
        self.pictures = {}
        self.sources = {}
        for folder, _, files in os.walk(layouts):
            for f in files:
                if f.endswith(".json"):
                    rel = os.path.relpath(os.path.join(folder, f), layouts)[:-5] + ".csb"
                    self.sources.setdefault(rel, os.path.join(folder, f))
                    self.sources.setdefault(os.path.basename(rel), os.path.join(folder, f))

    def picture(self, name):
        if name not in self.pictures:
            for folder in SEARCH:
                path = os.path.join(self.assets, folder, name)
                if os.path.exists(path):
                    self.pictures[name] = cairo.ImageSurface.create_from_png(path)
                    break
            else:
                raise SystemExit("error: picture %s not found under %s" % (name, self.assets))
        return self.pictures[name]

    def layout(self, name):
        for key in (name, os.path.basename(name)):
            if key in self.sources:
                with open(self.sources[key], encoding="utf-8") as f:
                    return json.load(f)
        raise SystemExit("error: nested layout %s has no source under %s" % (name, self.layouts))

    @staticmethod
    def tinted(img, color):
        """The picture times a colour [r, g, b] (0..255), as the engine draws a tinted sprite."""
        out = cairo.ImageSurface(cairo.FORMAT_ARGB32, img.get_width(), img.get_height())
        c = cairo.Context(out)
        c.set_source_surface(img, 0, 0)
        c.paint()
        c.set_operator(cairo.OPERATOR_MULTIPLY)
        c.set_source_rgb(*(v / 255.0 for v in color))
        c.mask_surface(img, 0, 0)
        return out

    def draw(self, ctx, node, opacity=1.0):
        if not node.get("visible", True):
            return
        kind = node.get("kind", "node")
        size = node.get("size")
        if size is None:
            size = [0, 0]
            if kind == "sprite" and node.get("picture"):
                img = self.picture(node["picture"])
                size = [img.get_width(), img.get_height()]
        anchor = node.get("anchor", [0.5, 0.5] if kind in ("sprite", "bone") else [0, 0])
        pos = node.get("position", [0, 0])
        scale = node.get("scale", [1, 1])
        opacity *= node.get("opacity", 255) / 255.0
        if abs(scale[0]) < 1e-6 or abs(scale[1]) < 1e-6:
            return  # a node at scale 0 draws nothing
        ctx.save()
        ctx.translate(pos[0], pos[1])
        ctx.rotate(-math.radians(node.get("rotation", 0)))
        ctx.scale(scale[0], scale[1])
        ctx.translate(-anchor[0] * size[0], -anchor[1] * size[1])
        children = sorted(enumerate(node.get("children", [])), key=lambda c: (c[1].get("z", 0), c[0]))
        for _, child in children:
            if child.get("z", 0) < 0:
                self.draw(ctx, child, opacity)
        if kind == "sprite" and node.get("picture"):
            img = self.picture(node["picture"])
            ctx.save()
            # Pictures are stored top row first; the layout's y axis points up.
            ctx.translate(0, size[1])
            ctx.scale(size[0] / img.get_width(), -size[1] / img.get_height())
            color = node.get("color")
            if color and list(color) != [255, 255, 255]:
                img = self.tinted(img, color)
            ctx.set_source_surface(img, 0, 0)
            ctx.get_source().set_filter(cairo.FILTER_GOOD)
            ctx.paint_with_alpha(opacity)
            ctx.restore()
        elif kind == "layout" and node.get("file"):
            nested = self.layout(node["file"])
            self.draw(ctx, nested["root"], opacity)
        elif kind == "particles":
            ctx.set_source_rgba(1, 0.3, 0.6, 0.8)
            ctx.arc(0, 0, 10, 0, 2 * math.pi)
            ctx.set_line_width(2)
            ctx.stroke()
        if self.boxes and size[0] > 0 and size[1] > 0:
            ctx.set_source_rgba(0, 0.6, 1, 0.9)
            ctx.set_line_width(2)
            ctx.rectangle(0, 0, size[0], size[1])
            ctx.stroke()
        for _, child in children:
            if child.get("z", 0) >= 0:
                self.draw(ctx, child, opacity)
        ctx.restore()


def find_path(root, address):
    parts = address.split("/")

    def first(node, name):
        if node.get("name") == name:
            return node
        for c in node.get("children", []):
            hit = first(c, name)
            if hit:
                return hit
        return None

    node = first(root, parts[0])
    for p in parts[1:]:
        if node is None:
            return None
        node = next((c for c in node.get("children", []) if c.get("name") == p), None) or first(node, p)
    return node


def value_at(keys, frame):
    keys = sorted(keys, key=lambda k: k["frame"])
    if frame <= keys[0]["frame"]:
        return keys[0]["value"]
    for a, b in zip(keys, keys[1:]):
        if a["frame"] <= frame < b["frame"]:
            if a.get("ease") == "step" or isinstance(a["value"], (bool, str)):
                return a["value"]
            t = (frame - a["frame"]) / float(b["frame"] - a["frame"])
            if isinstance(a["value"], list):
                return [x + (y - x) * t for x, y in zip(a["value"], b["value"])]
            return a["value"] + (b["value"] - a["value"]) * t
    return keys[-1]["value"]


def apply_timeline(doc, frame):
    for track in doc.get("timeline", {}).get("tracks", []):
        node = find_path(doc["root"], track["node"])
        if node is None:
            raise SystemExit("error: track node %s not found" % track["node"])
        node[track["property"]] = value_at(track["keys"], frame)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--assets", required=True)
    parser.add_argument("--layouts", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--frame", type=float)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--boxes", action="store_true")
    parser.add_argument("--size", type=int, nargs=2, default=[640, 960])
    parser.add_argument("--origin", type=float, nargs=2, default=[0, 0])
    parser.add_argument("--place", nargs=3, action="append", default=[], metavar=("PICTURE", "X", "Y"),
                        help="also draw a picture the scene adds itself (e.g. its home button)")
    parser.add_argument("layout")
    args = parser.parse_args(argv)
    with open(args.layout, encoding="utf-8") as f:
        doc = json.load(f)
    if args.frame is not None:
        apply_timeline(doc, args.frame)
    w, h = int(args.size[0] * args.scale), int(args.size[1] * args.scale)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(0.25, 0.22, 0.28)
    ctx.paint()
    ctx.scale(args.scale, args.scale)
    ctx.translate(0, args.size[1])
    ctx.scale(1, -1)
    ctx.translate(args.origin[0], args.origin[1])
    preview = Preview(args.assets, args.layouts, args.boxes)
    preview.draw(ctx, doc["root"])
    for picture, x, y in args.place:
        preview.draw(ctx, {"kind": "sprite", "picture": picture, "position": [float(x), float(y)]})
    surface.write_to_png(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
