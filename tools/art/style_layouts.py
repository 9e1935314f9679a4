#!/usr/bin/python3
"""Writes the layout sources of the make-up and dress-up stages and of their girls.

The stage girls come from the girls' recipe (tools/art/girl_layouts.py); the pictures the stages put
on them come from the stage recipes (assets-src/art/makeup.pics.json, dressup_*.pics.json), whose
boxes say where each layer sits. This tool places everything from those two sources, so a moved part
or box gives a new layout and never a picture that lands beside its spot.

Files (under the layouts folder):
    scenes/MakeUp.json             the make-up stage: backdrop, the three girls (hidden), the tray of
                                   category buttons "item0".."item4" with its "Down" and "Up" tabs,
                                   the item "grid" with "gridbtn0" (next page) and "gridbtn1"
                                   (previous page); animations "itemIn", "move1" (tray down), "move2"
                                   (tray up)
    scenes/DressUp.json            the dress-up stage: backdrop, the three girls (hidden), "mainGrid"
                                   (the category column) with "item0".."item6" (item6: accessories,
                                   whose three kinds hang on her hair and face bones), the "grid", the end
                                   popup "gameDone" with "home1" and "replay"; animations "gridIn",
                                   "Blink", "done", "button"
    Armatures/char<n>_MakeUp.json  the girl's own timeline ("Breathing", "enjoy") for "Girl<n>"
    Armatures/char<n>_DressUp.json

Commands:
    style_layouts.py write --art ART_DIR --out LAYOUT_DIR   writes the files above
    style_layouts.py check --art ART_DIR --out LAYOUT_DIR   fails if they are not what `write` makes
    style_layouts.py preview --art ART_DIR --out LAYOUT_DIR --assets ASSETS --to DIR [--scale K]
                                                            draws the stages in their states (grid open
                                                            on every category, girls made up and dressed)
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import girl_layouts  # noqa: E402

STAGE = "stage"
GIRLS = (1, 2, 3)

# ---------------------------------------------------------------- make-up stage
MAKEUP_GIRL_AT = [305, 27]
# Where each girl's eyes were drawn (girl space): the make-up stage moves her eye bones so that
# every girl's eyes sit at (150, 268) / (250, 268), where the shared lens and lash pictures are drawn.
EYE_Y = {1: 268, 2: 270, 3: 262}
CANON_EYE_Y = 268
MAKEUP_GRID_CLOSED = [730.44, 496.24]
MAKEUP_GRID_OPEN = [576.44, 496.24]
MAKEUP_GRID_SIZE = [152, 492]
MAKEUP_SLOTS = [[76, 371.94], [76, 245.83], [76, 120.17]]
TRAY_DROP = 300  # points the tray (and its "Down" tab) travel to leave the screen, tab and all
MAKEUP_CATEGORIES = [  # target part, its bone chain below faceBone, item folder
    ("lips", [], "MakeUp/1/"),
    ("skinShade", [], "MakeUp/2/"),
    ("eyeShade", ["eyeBroBone"], "MakeUp/3/"),
    ("lens", ["lensBone"], "MakeUp/4/"),
    ("eyeLashes", ["eyeLashesBone"], "MakeUp/5/"),
]

# ---------------------------------------------------------------- dress-up stage
DRESSUP_GIRL_AT = [328, 40]
DRESSUP_GRID_CLOSED = [730.44, 464.81]
DRESSUP_GRID_OPEN = [591.99, 465.64]
DRESSUP_GRID_SIZE = [114.4, 444.3]
DRESSUP_SLOTS = [[57.2, 355.75], [57.2, 223.35], [57.2, 89.11]]
DRESSUP_CATEGORIES = [  # target part, its bone, recipe
    ("shirt", "shirtBone", "dressup_tops.pics.json"),
    ("pent", "pentBone", "dressup_bottoms.pics.json"),
    ("bag", "bagBone", "dressup_bags.pics.json"),
    ("shoe", "shoeBone", "dressup_shoes.pics.json"),
    ("neckles", "necklesBone", "dressup_necklaces.pics.json"),
    ("braslet", "brasletBone", "dressup_bracelets.pics.json"),
]
# Item folders per girl node, categories 0..6 (girl node n shows girl n of the girls' recipe).
DRESSUP_FOLDERS = {
    1: ["DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/", "DressUp/6/", "DressUp/7/"],
    3: ["DressUp/G1/", "DressUp/G2/", "DressUp/G3/", "DressUp/G4/", "DressUp/5/", "DressUp/6/", "DressUp/7/"],
    2: ["DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/", "DressUp/7/"],
}
# The seventh category, accessories (dressup_accessories.pics.json): one layer per kind, each cut
# with its kind's box, hung over her hair (hair and head things) or on her face, hidden until worn.
ACCESSORY_RECIPE = "dressup_accessories.pics.json"
ACCESSORY_KINDS = [  # layer, kind in the recipe, bone, z among the bone's parts
    ("hairThing", "hair", "hairBone", 1),
    ("headThing", "head", "hairBone", 2),
    ("faceThing", "face", "faceBone", 5),
]
# How far (girl space, y down) each girl's head moves a kind from where it is drawn: the pictures
# are drawn on the rounded cut of girls 1 and 3; girl 2 wears her cut in a bun, so her hair things
# sit lower on its sides and her hats higher over it; face things follow her eyes (EYE_Y).
ACCESSORY_FIT = {
    1: {"hair": [0, 0], "head": [0, 0]},
    2: {"hair": [0, 8], "head": [0, -8]},
    3: {"hair": [0, 3], "head": [0, 2]},
}
# The end popup: a ribbon over the girl's head and its two buttons beside her feet, so the finished
# girl stays in sight (and in the picture the camera takes).
POPUP_BANNER_AT = [328, 896]
POPUP_HOME_AT = [190, 84]
POPUP_REPLAY_AT = [466, 84]
COLUMN_X = 64
COLUMN_Y = [668, 568, 468, 368, 268, 168, 68]
COLUMN_AT = [68, 370]


class LayoutError(Exception):
    pass


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise LayoutError("%s: %s" % (path, e))


def box_centre(box):
    return [box[0] + box[2] / 2.0, box[1] + box[3] / 2.0]


def recipe_box(recipe, out, path):
    for pic in recipe["pictures"]:
        if pic["out"] == out:
            return [float(v) for v in pic["box"]], float(pic.get("scale", 1))
    raise LayoutError("%s makes no picture %s" % (path, out))


def girl_part(girls, name):
    for pic in girls["pictures"]:
        if pic.get("node") == name:
            return pic
    raise LayoutError("the girls' recipe has no part '%s'" % name)


def bone(girls, name):
    for b in girls["skeleton"]["bones"]:
        if b["name"] == name:
            return b
    raise LayoutError("the girls' recipe has no bone '%s'" % name)


def child(node, name):
    for c in node.get("children", []):
        if c.get("name") == name:
            return c
    raise LayoutError("node %s has no child %s" % (node.get("name"), name))


def walk(node, path):
    for step in path:
        node = child(node, step)
    return node


def same_centre(what, box, part_box):
    a, b = box_centre(box), box_centre(part_box)
    if abs(a[0] - b[0]) > 0.01 or abs(a[1] - b[1]) > 0.01:
        raise LayoutError("%s: box %s is not centred on its part's box %s" % (what, box, part_box))


class Stages:
    def __init__(self, art):
        self.art = art
        self.girls = load(os.path.join(art, "girls.pics.json"))
        self.makeup = load(os.path.join(art, "makeup.pics.json"))
        paths = {cat: os.path.join(art, recipe) for cat, _, recipe in DRESSUP_CATEGORIES}
        # The dress-up stage is written once its item recipes exist.
        self.dress = ({cat: load(path) for cat, path in paths.items()}
                      if all(os.path.exists(path) for path in paths.values()) else None)
        self.scale = girl_layouts.scale_of(self.girls, STAGE)
        accessories = os.path.join(art, ACCESSORY_RECIPE)
        self.accessories = load(accessories) if self.dress and os.path.exists(accessories) else None

    # ------------------------------------------------------------ shared pieces
    def layer_sprite(self, name, picture, box, bone_name, visible, z=None):
        """A sprite drawn in girl space with `box`, hung on a bone so it shows where it was drawn."""
        pivot = bone(self.girls, bone_name)["pivot"]
        node = {"name": name, "kind": "sprite", "picture": picture,
                "position": girl_layouts.local(box_centre(box), pivot, self.scale)}
        if not visible:
            node["visible"] = False
        if z is not None:
            node["z"] = z
        return node

    def girl_timeline(self, girl):
        """Breathing (the girls' idle loop with its blink), then "enjoy": two happy hops with a
        swaying head and a blink at the end. Both end where the idle loop starts."""
        skeleton = girl_layouts.skeleton_node(self.girls, girl, STAGE, "girl")
        _, idle = girl_layouts.idle_timeline(skeleton, girl, self.scale, ["Breathing"])
        length = idle["length"]
        e0 = length + 10
        e1 = e0 + 84
        face = girl_layouts.find(skeleton, "faceBone")["position"]
        tracks = {(t["node"], t["property"]): t for t in idle["tracks"]}
        sine, quad = "sineInOut", "quadOut"

        def add(node, prop, keys):
            track = tracks.setdefault((node, prop), {"node": node, "property": prop, "keys": []})
            track["keys"] += keys

        add("centerBone", "scale", [
            {"frame": e0, "value": [1, 1], "ease": quad}, {"frame": e0 + 8, "value": [1.04, 0.95], "ease": quad},
            {"frame": e0 + 18, "value": [0.98, 1.04], "ease": sine}, {"frame": e0 + 30, "value": [1, 1], "ease": quad},
            {"frame": e0 + 38, "value": [1.04, 0.95], "ease": quad}, {"frame": e0 + 48, "value": [0.98, 1.04], "ease": sine},
            {"frame": e0 + 60, "value": [1, 1]}, {"frame": e1, "value": [1, 1]}])
        add("centerBone", "position", [
            {"frame": 0, "value": [0, 0]},
            {"frame": e0 + 8, "value": [0, 0], "ease": quad}, {"frame": e0 + 18, "value": [0, 16], "ease": "quadIn"},
            {"frame": e0 + 30, "value": [0, 0]},
            {"frame": e0 + 38, "value": [0, 0], "ease": quad}, {"frame": e0 + 48, "value": [0, 16], "ease": "quadIn"},
            {"frame": e0 + 60, "value": [0, 0]}, {"frame": e1, "value": [0, 0]}])
        add("faceBone", "rotation", [
            {"frame": e0, "value": 0, "ease": sine}, {"frame": e0 + 18, "value": 7, "ease": sine},
            {"frame": e0 + 48, "value": -7, "ease": sine}, {"frame": e0 + 72, "value": 0}, {"frame": e1, "value": 0}])
        add("faceBone", "position", [{"frame": e0, "value": face}, {"frame": e1, "value": face}])
        add("lids", "visible", [
            {"frame": e0, "value": False}, {"frame": e0 + 66, "value": True}, {"frame": e0 + 73, "value": False}])
        ordered = [tracks[k] for k in sorted(tracks, key=lambda k: list(tracks).index(k))]
        for t in ordered:
            t["keys"].sort(key=lambda k: k["frame"])
        animations = [{"name": "Breathing", "start": 0, "end": length}, {"name": "enjoy", "start": e0, "end": e1}]
        return animations, {"length": e1, "tracks": ordered}

    def girl_file(self, girl, node):
        animations, timeline = self.girl_timeline(girl)
        return {"format": 1, "fps": 60, "root": node, "animations": animations, "timeline": timeline}

    # ------------------------------------------------------------ make-up
    def makeup_girl(self, girl, visible=False):
        node = girl_layouts.skeleton_node(self.girls, girl, STAGE, "Girl%d" % girl, visible, self.makeup_extra())
        self.make_up_face(node, girl)
        return node

    def makeup_extra(self):
        shade_box, _ = recipe_box(self.makeup, "MakeUp/3/{name}.png", "makeup.pics.json")
        return {"eyeBroBone": [self.layer_sprite("eyeShade", "MakeUp/3/1.png", shade_box, "eyeBroBone", False, z=-1)]}

    def make_up_face(self, node, girl):
        """Her face as the make-up items need it (the make-up stage, and the dress-up stage, which
        shows the make-up she was given): the shared eye pictures' bones, the shadow's place."""
        face = walk(node, ["centerBone", "faceBone"])
        # The brows (and the shadow under them) go below the eyes, so the shadow lies on the lid.
        child(face, "eyeBroBone")["z"] = 1
        lift = round((EYE_Y[girl] - CANON_EYE_Y) * self.scale, 2)
        for name in ("lensBone", "eyeLashesBone"):
            b = child(face, name)
            b["position"] = [b["position"][0], round(b["position"][1] + lift, 2)]
        # The items of the categories that replace a part are cut with that part's box.
        for part, out in (("lips", "MakeUp/1/{name}.png"), ("skinShade", "MakeUp/2/{name}.png"),
                          ("lens", "MakeUp/4/{name}.png"), ("eyeLashes", "MakeUp/5/{name}.png")):
            box, scale = recipe_box(self.makeup, out, "makeup.pics.json")
            same_centre(out, box, girl_part(self.girls, part)["box"])
            if abs(scale - self.scale) > 1e-6:
                raise LayoutError("%s is drawn at scale %g, the stage girls at %g" % (out, scale, self.scale))

    def makeup_layout(self):
        children = [{"name": "bg", "kind": "sprite", "picture": "scenes/makeup/bg.png", "position": [320, 480]}]
        for girl in GIRLS:
            g = self.makeup_girl(girl)
            g["position"] = list(MAKEUP_GIRL_AT)
            g["z"] = 1
            children.append(g)
        children.append({"name": "tray", "kind": "sprite", "picture": "scenes/makeup/tray.png",
                         "position": [320, 95 - TRAY_DROP], "z": 2})
        xs = [72 + 124 * k for k in range(5)]
        for k, x in enumerate(xs):
            children.append({"name": "item%d" % k, "kind": "sprite", "picture": "scenes/makeup/cat%d.png" % k,
                             "position": [x, 80 - TRAY_DROP], "z": 3})
        children.append({"name": "Down", "kind": "sprite", "picture": "scenes/makeup/trayDown.png",
                         "position": [70, 214 - TRAY_DROP], "z": 2})
        children.append({"name": "Up", "kind": "sprite", "picture": "scenes/makeup/trayUp.png",
                         "position": [70, -60], "z": 2})
        children.append(self.grid_node("scenes/makeup/grid.png", MAKEUP_GRID_CLOSED, MAKEUP_GRID_SIZE, [78, 246],
                                       prev_at=[76, 484], next_at=[76, 8]))
        tracks = []

        def slide(node, rest, down, delay=0, ease_in="backOut"):
            # itemIn 0-40 brings it up, move1 50-70 takes it down, move2 80-100 brings it back.
            keys = []
            if delay:
                keys.append({"frame": 0, "value": down})
            keys += [{"frame": delay, "value": down, "ease": ease_in}, {"frame": 24 + delay, "value": rest},
                     {"frame": 50, "value": rest, "ease": "cubicIn"}, {"frame": 66, "value": down},
                     {"frame": 80 + delay // 3, "value": down, "ease": ease_in}, {"frame": 94 + delay // 3, "value": rest}]
            tracks.append({"node": node, "property": "position", "keys": keys})

        slide("tray", [320, 95], [320, 95 - TRAY_DROP], ease_in="cubicOut")
        for k, x in enumerate(xs):
            slide("item%d" % k, [x, 80], [x, 80 - TRAY_DROP], delay=3 * k)
        slide("Down", [70, 214], [70, 214 - TRAY_DROP], delay=12)
        tracks.append({"node": "Up", "property": "position", "keys": [
            {"frame": 0, "value": [70, -60]}, {"frame": 56, "value": [70, -60], "ease": "backOut"},
            {"frame": 74, "value": [70, 48]}, {"frame": 80, "value": [70, 48], "ease": "cubicIn"},
            {"frame": 92, "value": [70, -60]}]})
        return {"format": 1, "fps": 60,
                "root": {"name": "MakeUp", "kind": "node", "size": [640, 960], "children": children},
                "animations": [{"name": "itemIn", "start": 0, "end": 40}, {"name": "move1", "start": 50, "end": 70},
                               {"name": "move2", "start": 80, "end": 100}],
                "timeline": {"length": 100, "tracks": tracks}}

    def grid_node(self, panel, at, size, panel_at, prev_at, next_at):
        """The sliding grid: a node whose coordinates are the game's slot coordinates (anchored at
        its centre), with the panel under the items and the two page buttons over it."""
        return {"name": "grid", "kind": "node", "position": list(at), "size": list(size), "anchor": [0.5, 0.5],
                "z": 5, "children": [
                    {"name": "panel", "kind": "sprite", "picture": panel, "position": panel_at},
                    {"name": "gridbtn1", "kind": "sprite", "picture": "scenes/style/pagePrev.png",
                     "position": prev_at, "z": 3},
                    {"name": "gridbtn0", "kind": "sprite", "picture": "scenes/style/pageNext.png",
                     "position": next_at, "z": 3}]}

    # ------------------------------------------------------------ dress-up
    def dress_box(self, cat):
        recipe = self.dress[cat]
        out = next(p["out"] for p in recipe["pictures"] if "Small" not in p["out"])
        box, scale = recipe_box(recipe, out, cat)
        if abs(scale - self.scale) > 1e-6:
            raise LayoutError("%s items are drawn at scale %g, the stage girls at %g" % (cat, scale, self.scale))
        return box

    def accessory_box(self, kind):
        """The first item of a kind and the box every item of that kind is cut with."""
        boxes = set()
        first = None
        for variant in self.accessories["variants"]:
            v = variant["vars"]
            if v["kind"] != kind:
                continue
            boxes.add((float(v["bx"]), float(v["by"]), float(v["bw"]), float(v["bh"])))
            first = v["n"] if first is None else min(first, v["n"])
        if len(boxes) != 1:
            raise LayoutError("%s: the %s things are cut with %d boxes, not one" % (ACCESSORY_RECIPE, kind, len(boxes)))
        scale = float(self.accessories["pictures"][0].get("scale", 1))
        if abs(scale - self.scale) > 1e-6:
            raise LayoutError("accessories are drawn at scale %g, the stage girls at %g" % (scale, self.scale))
        return first, list(boxes.pop())

    def dressup_girl(self, girl, visible=False):
        extra = {}
        folders = DRESSUP_FOLDERS[girl]
        for k, (cat, bone_name, _) in enumerate(DRESSUP_CATEGORIES):
            box = self.dress_box(cat)
            if cat in ("shirt", "pent", "shoe"):
                same_centre(cat, box, girl_part(self.girls, cat)["box"])
            else:
                extra[bone_name] = [self.layer_sprite(cat, folders[k] + "1.png", box, bone_name, False)]
        for layer, kind, bone_name, z in ACCESSORY_KINDS:
            first, box = self.accessory_box(kind)
            dx, dy = ACCESSORY_FIT[girl].get(kind, [0, EYE_Y[girl] - CANON_EYE_Y])
            box = [box[0] + dx, box[1] + dy, box[2], box[3]]
            extra.setdefault(bone_name, []).append(
                self.layer_sprite(layer, "%s%d.png" % (folders[len(DRESSUP_CATEGORIES)], first), box, bone_name,
                                  False, z=z))
        # Her face takes the make-up of the make-up stage: the eye shadow layer and the eye bones
        # where the shared items are drawn.
        extra.update(self.makeup_extra())
        node = girl_layouts.skeleton_node(self.girls, girl, STAGE, "Girl%d" % girl, visible, extra)
        self.make_up_face(node, girl)
        return node

    def dressup_layout(self):
        children = [{"name": "bg", "kind": "sprite", "picture": "scenes/dressup/bg.png", "position": [320, 480]}]
        for girl in GIRLS:
            g = self.dressup_girl(girl)
            g["position"] = list(DRESSUP_GIRL_AT)
            g["z"] = 1
            children.append(g)
        off = -80
        children.append({"name": "mainGrid", "kind": "sprite", "picture": "scenes/dressup/column.png",
                         "position": [COLUMN_AT[0] + off - 60, COLUMN_AT[1]], "z": 2})
        for k, y in enumerate(COLUMN_Y):
            children.append({"name": "item%d" % k, "kind": "sprite", "picture": "scenes/dressup/cat%d.png" % k,
                             "position": [COLUMN_X + off - 60, y], "z": 3})
        children.append(self.grid_node("scenes/dressup/grid.png", DRESSUP_GRID_CLOSED, DRESSUP_GRID_SIZE,
                                       [58.2, 111.75], prev_at=[57.2, -8.5], next_at=[57.2, -104.5]))
        # The end popup stays at the root's origin, unscaled: its buttons are hit-tested in its
        # coordinates against the touch point in the layer's.
        children.append({"name": "gameDone", "kind": "node", "visible": False, "z": 8, "children": [
            {"name": "panel", "kind": "sprite", "picture": "scenes/dressup/banner.png", "position": POPUP_BANNER_AT},
            {"name": "home1", "kind": "sprite", "picture": "scenes/dressup/home1.png", "position": POPUP_HOME_AT},
            {"name": "replay", "kind": "sprite", "picture": "scenes/dressup/replay.png", "position": POPUP_REPLAY_AT}]})
        tracks = []
        # gridIn 0-40: the column and its buttons slide in from the left.
        tracks.append({"node": "mainGrid", "property": "position", "keys": [
            {"frame": 0, "value": [COLUMN_AT[0] + off - 60, COLUMN_AT[1]], "ease": "cubicOut"},
            {"frame": 22, "value": list(COLUMN_AT)}]})
        for k, y in enumerate(COLUMN_Y):
            d = 16 * k // (len(COLUMN_Y) - 1)  # the last one arrives as gridIn ends
            tracks.append({"node": "item%d" % k, "property": "position", "keys": [
                {"frame": 0, "value": [COLUMN_X + off - 60, y]},
                {"frame": 4 + d, "value": [COLUMN_X + off - 60, y], "ease": "backOut"},
                {"frame": 24 + d, "value": [COLUMN_X, y]}]})
            # Blink 50-170: the buttons swell one after the other, to be tapped.
            b = 50 + 16 * k
            tracks.append({"node": "item%d" % k, "property": "scale", "keys": [
                {"frame": b, "value": [1, 1], "ease": "sineInOut"}, {"frame": b + 10, "value": [1.12, 1.12],
                                                                      "ease": "sineInOut"},
                {"frame": b + 20, "value": [1, 1]}]})
        # done 180-210: the popup pops up; button 220-280: its two buttons pulse in turn.
        tracks.append({"node": "gameDone/panel", "property": "scale", "keys": [
            {"frame": 180, "value": [0.2, 0.2], "ease": "backOut"}, {"frame": 196, "value": [1, 1]}]})
        for name, d in (("home1", 0), ("replay", 30)):
            tracks.append({"node": "gameDone/" + name, "property": "scale", "keys": [
                {"frame": 180, "value": [0, 0]}, {"frame": 188 + d // 5, "value": [0, 0], "ease": "backOut"},
                {"frame": 204 + d // 5, "value": [1, 1]},
                {"frame": 220 + d, "value": [1, 1], "ease": "sineInOut"},
                {"frame": 235 + d, "value": [1.12, 1.12], "ease": "sineInOut"},
                {"frame": 250 + d, "value": [1, 1]}]})
        return {"format": 1, "fps": 60,
                "root": {"name": "DressUp", "kind": "node", "size": [640, 960], "children": children},
                "animations": [{"name": "gridIn", "start": 0, "end": 40}, {"name": "Blink", "start": 50, "end": 170},
                               {"name": "done", "start": 180, "end": 210},
                               {"name": "button", "start": 220, "end": 280}],
                "timeline": {"length": 280, "tracks": tracks}}

    # ------------------------------------------------------------ all files
    def files(self):
        out = {"scenes/MakeUp.json": self.makeup_layout()}
        for girl in GIRLS:
            out["Armatures/char%d_MakeUp.json" % girl] = self.girl_file(girl, self.makeup_girl(girl, True))
        if self.dress:
            out["scenes/DressUp.json"] = self.dressup_layout()
            for girl in GIRLS:
                out["Armatures/char%d_DressUp.json" % girl] = self.girl_file(girl, self.dressup_girl(girl, True))
        return out


def dump(doc):
    return json.dumps(doc, indent=1) + "\n"


# ---------------------------------------------------------------- previews
def set_node(doc, path, **props):
    node = doc["root"]
    for step in path.split("/"):
        node = child(node, step)
    node.update(props)
    return node


def preview_find(root, address):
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
        node = next(c for c in node.get("children", []) if c.get("name") == p)
    return node


def preview_value(keys, frame):
    keys = sorted(keys, key=lambda k: k["frame"])
    if frame <= keys[0]["frame"]:
        return keys[0]["value"]
    for a, b in zip(keys, keys[1:]):
        if a["frame"] <= frame < b["frame"]:
            if isinstance(a["value"], (bool, str)):
                return a["value"]
            t = (frame - a["frame"]) / float(b["frame"] - a["frame"])
            if isinstance(a["value"], list):
                return [x + (y - x) * t for x, y in zip(a["value"], b["value"])]
            return a["value"] + (b["value"] - a["value"]) * t
    return keys[-1]["value"]


class Previews:
    """Draws stage states with tools/art/layout_preview.py's drawing, the way the game would show
    them after the named animations, taps and landings."""

    MK_PLACE = [("home.png", 70, 710.37), ("next.png", 70, 628.64), ("soundOn.png", 70, 542.01)]
    DU_PLACE = [("capture.png", 584.45, 790), ("home.png", 60.71, 790), ("soundOn.png", 150, 790)]

    def __init__(self, stages, assets, layouts):
        import layout_preview
        self.cairo = layout_preview.cairo
        self.stages = stages
        self.drawer = layout_preview.Preview(assets, layouts, False)

    @staticmethod
    def at_frame(doc, frame):
        for track in doc["timeline"]["tracks"]:
            preview_find(doc["root"], track["node"])[track["property"]] = preview_value(track["keys"], frame)
        return doc

    @staticmethod
    def open_grid(doc, at, slots, folder, page):
        grid = set_node(doc, "grid", position=list(at))
        for s, slot in enumerate(slots):
            grid["children"].append({"name": "slot%d" % s, "kind": "sprite", "z": 2, "position": slot,
                                     "picture": "%sSmall/%d.png" % (folder, 3 * page + s + 1)})

    @staticmethod
    def wear(doc, path, picture):
        set_node(doc, path, picture=picture, visible=True)

    def makeup(self, girl, frame, items=(), grid=None):
        doc = self.at_frame(self.stages.makeup_layout(), frame)
        set_node(doc, "Girl%d" % girl, visible=True)
        for c, n in items:
            part, chain, folder = MAKEUP_CATEGORIES[c]
            self.wear(doc, "/".join(["Girl%d" % girl, "centerBone", "faceBone"] + chain + [part]),
                      "%s%d.png" % (folder, n))
        if grid is not None:
            c, page = grid
            self.open_grid(doc, MAKEUP_GRID_OPEN, MAKEUP_SLOTS, MAKEUP_CATEGORIES[c][2], page)
        return doc

    def dressup(self, girl, frame, items=(), grid=None, popup=False):
        doc = self.at_frame(self.stages.dressup_layout(), frame)
        set_node(doc, "Girl%d" % girl, visible=True)
        folders = DRESSUP_FOLDERS[girl]
        for c, n in items:
            part, bone_name, _ = DRESSUP_CATEGORIES[c]
            self.wear(doc, "Girl%d/centerBone/%s/%s" % (girl, bone_name, part), "%s%d.png" % (folders[c], n))
        if grid is not None:
            c, page = grid
            self.open_grid(doc, DRESSUP_GRID_OPEN, DRESSUP_SLOTS, folders[c], page)
        if popup:
            set_node(doc, "gameDone", visible=True)
        return doc

    def draw(self, doc, place=(), scale=0.5, crop=None):
        """The layout (and the pictures code places) as a cairo surface; crop = (x, y, w, h) in points."""
        cairo = self.cairo
        x, y, w, h = crop or (0, 0, 640, 960)
        surface = cairo.ImageSurface(cairo.FORMAT_RGB24, int(w * scale), int(h * scale))
        ctx = cairo.Context(surface)
        ctx.set_source_rgb(0.25, 0.22, 0.28)
        ctx.paint()
        ctx.scale(scale, scale)
        ctx.translate(0, h)
        ctx.scale(1, -1)
        ctx.translate(-x, -y)
        self.drawer.draw(ctx, doc["root"])
        for picture, px, py in place:
            self.drawer.draw(ctx, {"kind": "sprite", "picture": picture, "position": [float(px), float(py)]})
        return surface

    def sheet(self, cells, columns, path, title=None):
        """Puts surfaces side by side in rows."""
        cairo = self.cairo
        cw = max(c.get_width() for c in cells)
        ch = max(c.get_height() for c in cells)
        rows = (len(cells) + columns - 1) // columns
        top = 30 if title else 0
        out = cairo.ImageSurface(cairo.FORMAT_RGB24, columns * (cw + 6) + 6, rows * (ch + 6) + 6 + top)
        ctx = cairo.Context(out)
        ctx.set_source_rgb(1, 1, 1)
        ctx.paint()
        if title:
            ctx.set_source_rgb(0.29, 0.17, 0.23)
            ctx.select_font_face("DejaVu Sans")
            ctx.set_font_size(18)
            ctx.move_to(8, 22)
            ctx.show_text(title)
        for i, c in enumerate(cells):
            ctx.set_source_surface(c, 6 + (i % columns) * (cw + 6), top + 6 + (i // columns) * (ch + 6))
            ctx.paint()
        out.write_to_png(path)

    def write_all(self, to, scale):
        os.makedirs(to, exist_ok=True)
        written = []

        def save(name, surface):
            path = os.path.join(to, name + ".png")
            surface.write_to_png(path)
            written.append(path)

        # make-up: every category open (girls in turn, made up so far), the tray down, the plain girls
        cells = []
        for c in range(len(MAKEUP_CATEGORIES)):
            girl = GIRLS[c % 3]
            items = [(k, (girl + c + k) % 6 + 1) for k in range(c)]
            cells.append(self.draw(self.makeup(girl, 40, items, grid=(c, c % 2)), self.MK_PLACE, scale))
        cells.append(self.draw(self.makeup(2, 70, [(k, (k * 5 + 2) % 6 + 1) for k in range(5)]), self.MK_PLACE,
                               scale))
        self.sheet(cells, 3, os.path.join(to, "makeup_stage.png"), "MakeUp.csb: the grid open on each category, "
                   "then the tray down ('move1') on a made-up girl")
        written.append(os.path.join(to, "makeup_stage.png"))
        # make-up items on the three faces: one sheet per category, a row per girl
        for c, (part, _, folder) in enumerate(MAKEUP_CATEGORIES):
            cells = []
            for girl in GIRLS:
                for n in range(1, 7):
                    doc = self.makeup(girl, 40, [(c, n)])
                    cells.append(self.draw(doc, scale=1.0, crop=(MAKEUP_GIRL_AT[0] - 130, 520, 260, 200)))
            path = os.path.join(to, "makeup_%s.png" % part)
            self.sheet(cells, 6, path, "%s1..6 on Girl1, Girl2, Girl3 (%s)" % (folder, part))
            written.append(path)
        # fully made up
        cells = [self.draw(self.makeup(g, 40, [(k, (g + 2 * k) % 6 + 1) for k in range(5)]), scale=1.0,
                           crop=(MAKEUP_GIRL_AT[0] - 150, 500, 300, 260)) for g in GIRLS]
        self.sheet(cells, 3, os.path.join(to, "makeup_full.png"), "All five categories applied")
        written.append(os.path.join(to, "makeup_full.png"))
        small = os.path.join(to, "small")
        os.makedirs(small, exist_ok=True)
        cells = []
        for c in range(len(MAKEUP_CATEGORIES)):
            girl = GIRLS[c % 3]
            items = [(k, (girl + c + k) % 6 + 1) for k in range(c)]
            cells.append(self.draw(self.makeup(girl, 40, items, grid=(c, c % 2)), self.MK_PLACE, 0.3))
        cells.append(self.draw(self.makeup(2, 70, [(k, (k * 5 + 2) % 6 + 1) for k in range(5)]), self.MK_PLACE, 0.3))
        self.sheet(cells, 6, os.path.join(small, "makeup_stage.png"), "Make-up: the grid on each category; the tray down")
        cells = [self.draw(self.makeup(GIRLS[c % 3], 40, [(c, n)]), scale=0.6,
                           crop=(MAKEUP_GIRL_AT[0] - 130, 520, 260, 200))
                 for c in range(len(MAKEUP_CATEGORIES)) for n in range(1, 7)]
        self.sheet(cells, 6, os.path.join(small, "makeup_items.png"),
                   "Make-up items 1..6 of lips, blush, eye shadow, lenses, lashes (girls in turn)")
        written += [os.path.join(small, "makeup_stage.png"), os.path.join(small, "makeup_items.png")]
        if not self.stages.dress:
            return written
        cells = []
        for c in range(len(DRESSUP_CATEGORIES)):
            girl = GIRLS[c % 3]
            items = [(k, (girl + c + k) % 6 + 1) for k in range(c)]
            cells.append(self.draw(self.dressup(girl, 45, items, grid=(c, c % 2)), self.DU_PLACE, 0.3))
        cells += [self.draw(self.dressup(g, 250, [(k, (g * 2 + k) % 6 + 1) for k in range(6)], popup=True),
                            self.DU_PLACE, 0.3) for g in GIRLS]
        self.sheet(cells, 5, os.path.join(small, "dressup_stage.png"),
                   "Dress-up: the grid on each category; the end popup on the three girls")
        cells = [self.draw(self.dressup(GIRLS[(c + n) % 3], 45, [(c, n)]), scale=0.3,
                           crop=(DRESSUP_GIRL_AT[0] - 160, 20, 320, 860))
                 for c in range(len(DRESSUP_CATEGORIES)) for n in range(1, 7)]
        self.sheet(cells, 12, os.path.join(small, "dressup_items.png"),
                   "Dress-up items 1..6 of tops, bottoms, bags, shoes, necklaces, bracelets (girls in turn)")
        written += [os.path.join(small, "dressup_stage.png"), os.path.join(small, "dressup_items.png")]
        cells = []
        for c in range(len(DRESSUP_CATEGORIES)):
            girl = GIRLS[c % 3]
            items = [(k, (girl + c + k) % 6 + 1) for k in range(c)]
            cells.append(self.draw(self.dressup(girl, 45, items, grid=(c, c % 2)), self.DU_PLACE, scale))
        self.sheet(cells, 3, os.path.join(to, "dressup_stage.png"), "DressUp.csb: the grid open on each category")
        written.append(os.path.join(to, "dressup_stage.png"))
        cells = [self.draw(self.dressup(g, 250, [(k, (g * 2 + k) % 6 + 1) for k in range(6)], popup=True),
                           self.DU_PLACE, scale) for g in GIRLS]
        self.sheet(cells, 3, os.path.join(to, "dressup_done.png"), "All six applied: the end popup ('button')")
        written.append(os.path.join(to, "dressup_done.png"))
        for c, (part, _, _) in enumerate(DRESSUP_CATEGORIES):
            cells = []
            for girl in GIRLS:
                for n in range(1, 7):
                    doc = self.dressup(girl, 45, [(c, n)])
                    cells.append(self.draw(doc, scale=0.5, crop=(DRESSUP_GIRL_AT[0] - 190, 20, 380, 860)))
            path = os.path.join(to, "dressup_%s.png" % part)
            self.sheet(cells, 6, path, "%s 1..6 on Girl1, Girl2, Girl3 (folders %s)"
                       % (part, ", ".join(DRESSUP_FOLDERS[g][c] for g in GIRLS)))
            written.append(path)
        return written


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["write", "check", "preview"])
    parser.add_argument("--art", required=True, help="assets-src/art")
    parser.add_argument("--out", required=True, help="assets-src/layouts")
    parser.add_argument("--assets", help="preview: the built asset folder")
    parser.add_argument("--to", help="preview: folder for the pictures")
    parser.add_argument("--scale", type=float, default=0.5)
    args = parser.parse_args(argv)
    try:
        stages = Stages(args.art)
        if args.command == "preview":
            if not args.assets or not args.to:
                parser.error("preview needs --assets and --to")
            for path in Previews(stages, args.assets, args.out).write_all(args.to, args.scale):
                print(path)
            return 0
        stale = []
        for rel, doc in stages.files().items():
            path = os.path.join(args.out, rel)
            text = dump(doc)
            if args.command == "write":
                os.makedirs(os.path.dirname(path), exist_ok=True)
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
            print("error: %s out of date; run: /usr/bin/python3 tools/art/style_layouts.py write --art %s --out %s"
                  % (", ".join(stale), args.art, args.out), file=sys.stderr)
            return 1
    except LayoutError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
