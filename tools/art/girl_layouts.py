#!/usr/bin/python3
"""Builds the girls' skeleton layouts from the girls' picture recipe.

The recipe (assets-src/art/girls.pics.json) cuts every girl into parts and says which bone each
part hangs on ("node", "bone") and where the bones' pivots are ("skeleton"). This tool turns that
into layout nodes: a `skeleton` node whose `bone` nodes hold the parts as named sprites, placed so
that each sprite shows exactly where it was drawn. The skeleton's origin is between the girl's feet.

Bones (every stage finds its layers through them):
    centerBone (feet)  -> body, shoeBone/shoe, pentBone/pent, shirtBone/shirt, necklesBone,
                          brasletBone, bagBone, faceBone
    faceBone (neck)    -> head, skinShade, lensBone/(eyeWhite, lens), eyeLashesBone/(eyeLashes,
                          lids), eyeBroBone/eyeBro, lips, hairBone/hair
A stage adds its own layers ("soap", "dust", "roughHair", "eyeShade", "neckles", ...) as children
of these bones: see `skeleton_node(..., extra=...)`.

Commands:
    girl_layouts.py write --recipe R --out DIR     writes DIR/char1.json ... char3.json (title girls)
    girl_layouts.py check --recipe R --out DIR     fails if those files are not what `write` makes
    girl_layouts.py node --recipe R --girl N --size stage --name Girl1 [--hidden]
                                                   prints one girl's skeleton node (for stage layouts)
    girl_layouts.py node ... --backdrop PICTURE --at X Y --out FILE
                                                   writes a whole layout of that girl standing at
                                                   (X, Y) on a backdrop (for previews)
"""

import argparse
import json
import os
import sys

TITLE_FILES = {1: "char1.json", 2: "char2.json", 3: "char3.json"}

# The idle loop of each girl: length in frames (60 per second) and the frame her eyes close.
# Different lengths keep the three girls on the title from breathing in step.
IDLE = {1: (180, 120), 2: (210, 70), 3: (160, 100)}
BLINK_FRAMES = 7


def load_recipe(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def scale_of(recipe, size):
    for v in recipe["variants"]:
        if v["vars"]["size"] == size:
            return float(v["vars"]["scale"])
    raise SystemExit("error: %s: no variant of size '%s'" % (path_hint(recipe), size))


def path_hint(recipe):
    return recipe.get("_path", "girls recipe")


def local(point, pivot, scale):
    """Offset of a girl-space point (y down) from a pivot, in layout points (y up)."""
    return [round((point[0] - pivot[0]) * scale, 2), round((pivot[1] - point[1]) * scale, 2)]


def skeleton_node(recipe, girl, size, name, visible=True, extra=None):
    """The skeleton node of one girl at one size. `extra` maps a bone name to nodes to add to it."""
    skel = recipe["skeleton"]
    scale = scale_of(recipe, size)
    bones = {b["name"]: b for b in skel["bones"]}
    parts = {}
    for pic in recipe["pictures"]:
        if pic.get("node"):
            parts[pic["node"]] = pic
    hidden = set(skel.get("hidden", []))

    def part_node(pname, bone):
        pic = parts[pname]
        box = pic["box"]
        centre = [box[0] + box[2] / 2.0, box[1] + box[3] / 2.0]
        out = pic["out"].replace("{n}", str(girl)).replace("{size}", size)
        node = {"name": pname, "kind": "sprite", "picture": out,
                "position": local(centre, bone["pivot"], scale)}
        if pname in hidden:
            node["visible"] = False
        return node

    def bone_node(bname, parent_pivot):
        bone = bones[bname]
        # "offset" moves a bone and all it holds away from where it was drawn (girl-space units).
        offset = bone.get("offset", [0, 0])
        placed = [bone["pivot"][0] + offset[0], bone["pivot"][1] + offset[1]]
        node = {"name": bname, "kind": "bone", "position": local(placed, parent_pivot, scale)}
        children = []
        for z, child in enumerate(skel["order"].get(bname, [])):
            if child in bones:
                c = bone_node(child, bone["pivot"])
            else:
                c = part_node(child, bone)
            if z:
                c["z"] = z
            children.append(c)
        for c in (extra or {}).get(bname, []):
            children.append(c)
        if children:
            node["children"] = children
        return node

    root = {"name": name, "kind": "skeleton",
            "children": [bone_node(b["name"], skel["origin"]) for b in skel["bones"] if b["parent"] is None]}
    if not visible:
        root["visible"] = False
    return root


def find(node, name):
    if node.get("name") == name:
        return node
    for c in node.get("children", []):
        hit = find(c, name)
        if hit:
            return hit
    return None


def idle_timeline(skeleton, girl, scale, animation_names):
    """Breathing (the body rises a little, the head sways) and one blink, as one looping clip."""
    length, blink = IDLE[girl]
    face = find(skeleton, "faceBone")["position"]
    half, quarter = length // 2, length // 4
    ease = "sineInOut"
    tracks = [
        {"node": "centerBone", "property": "scale", "keys": [
            {"frame": 0, "value": [1, 1], "ease": ease},
            {"frame": half, "value": [1.006, 1.018], "ease": ease},
            {"frame": length, "value": [1, 1]}]},
        {"node": "faceBone", "property": "rotation", "keys": [
            {"frame": 0, "value": 0, "ease": ease},
            {"frame": quarter, "value": 2, "ease": ease},
            {"frame": half, "value": 0, "ease": ease},
            {"frame": half + quarter, "value": -2, "ease": ease},
            {"frame": length, "value": 0}]},
        {"node": "faceBone", "property": "position", "keys": [
            {"frame": 0, "value": face, "ease": ease},
            {"frame": half, "value": [face[0], round(face[1] + 4 * scale, 2)], "ease": ease},
            {"frame": length, "value": face}]},
        {"node": "lids", "property": "visible", "keys": [
            {"frame": 0, "value": False},
            {"frame": blink, "value": True},
            {"frame": blink + BLINK_FRAMES, "value": False}]},
    ]
    animations = [{"name": n, "start": 0, "end": length} for n in animation_names]
    return animations, {"length": length, "tracks": tracks}


def girl_file(recipe, girl, size, animation_names):
    scale = scale_of(recipe, size)
    root = skeleton_node(recipe, girl, size, "char%d" % girl)
    animations, timeline = idle_timeline(root, girl, scale, animation_names)
    return {"format": 1, "fps": 60, "root": root, "animations": animations, "timeline": timeline}


def dump(doc):
    return json.dumps(doc, indent=1) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["write", "check", "node"])
    parser.add_argument("--recipe", required=True)
    parser.add_argument("--out")
    parser.add_argument("--girl", type=int, choices=[1, 2, 3])
    parser.add_argument("--size", default="stage")
    parser.add_argument("--name")
    parser.add_argument("--hidden", action="store_true")
    parser.add_argument("--backdrop")
    parser.add_argument("--at", type=float, nargs=2, default=[320, 120])
    args = parser.parse_args(argv)
    recipe = load_recipe(args.recipe)
    recipe["_path"] = args.recipe

    if args.command == "node":
        if not args.girl or not args.name:
            parser.error("node needs --girl and --name")
        node = skeleton_node(recipe, args.girl, args.size, args.name, not args.hidden)
        if not args.backdrop:
            sys.stdout.write(dump(node))
            return 0
        node["position"] = args.at
        doc = {"format": 1, "root": {"name": "preview", "kind": "node", "size": [640, 960], "children": [
            {"name": "bg", "kind": "sprite", "picture": args.backdrop, "position": [320, 480]}, node]}}
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(dump(doc))
        return 0

    if not args.out:
        parser.error("write and check need --out")
    stale = []
    for girl, fname in TITLE_FILES.items():
        text = dump(girl_file(recipe, girl, "title", ["ani1"]))
        path = os.path.join(args.out, fname)
        if args.command == "write":
            os.makedirs(args.out, exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        else:
            try:
                with open(path, encoding="utf-8") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != text:
                stale.append(path)
    if stale:
        print("error: %s out of date with %s; run: /usr/bin/python3 tools/art/girl_layouts.py write "
              "--recipe %s --out %s" % (", ".join(stale), args.recipe, args.recipe, args.out), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
