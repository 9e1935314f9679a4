#!/usr/bin/python3
"""Writes the layout sources of the three hair stages (hair spa, hair cut, hair colour).

Each stage layout holds the backdrop, the three girls as hidden skeletons (from the girls' recipe,
see girl_layouts.py) with the stage's own layers on their hairBone, the tools with their drop spots,
and one main timeline. Besides it come the girls' own timeline files and the hint files:

    scenes/Spa.json           Armatures/char1_Spa.json ... char3_Spa.json
    scenes/indication.json    (hint hand of the spa and the hair cut)
    scenes/rateUs.json        (the rate-us panel's blink)
    scenes/HairCut.json       Armatures/char1_Cut.json ... char3_Cut.json
    scenes/Hair_color_g1.json Armatures/Hair_colorG1.json, char2_HairColor.json, char3_HairColor.json

How the main timelines are built. The engine sets every track on every frame shown, also outside
the animation being played, so each named animation is a region of the timeline that says the whole
state of everything the timeline moves: a region's `state` gives the values it holds, its `keys`
what it animates (frames relative to the region's start). Regions never touch, so the frames
between them are never shown. The frames the game goes to and pauses at are short regions of their
own.

Commands:
    hair_layouts.py write --recipe assets-src/art/girls.pics.json --out assets-src/layouts
    hair_layouts.py check --recipe ... --out ...   fails if the files are not what `write` makes
    hair_layouts.py preview --recipe ... --out ... --assets BUILT_ASSETS --to DIR
                                                   draws each stage at its steps (stage_preview.py)
                                                   into DIR, and small copies into DIR/small
"""

import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import girl_layouts as GL  # noqa: E402

FPS = 60
STEPPED = ("visible", "picture", "skin")


class Timeline:
    """Named regions over a set of (node, property) tracks."""

    def __init__(self):
        self.defaults = {}
        self.regions = []

    def default(self, node, prop, value):
        self.defaults[(node, prop)] = value

    def region(self, name, start, end, state=None, keys=None, animation=True):
        if self.regions and start <= self.regions[-1]["end"]:
            raise SystemExit("error: region %s starts at %d, inside the region before it" % (name, start))
        self.regions.append({"name": name, "start": start, "end": end, "state": state or {},
                             "keys": keys or {}, "animation": animation})

    def build(self):
        names = list(self.defaults)
        for r in self.regions:
            for k in list(r["state"]) + list(r["keys"]):
                if k not in names:
                    names.append(k)
        tracks = []
        for node, prop in names:
            keys = []
            for r in self.regions:
                rest = r["state"].get((node, prop), self.defaults.get((node, prop)))
                own = r["keys"].get((node, prop))
                if own is None:
                    if rest is None:
                        raise SystemExit("error: %s %s has no value in region %s" % (node, prop, r["name"]))
                    pts = [(0, rest, None), (r["end"] - r["start"], rest, None)]
                else:
                    pts = [tuple(k) + (None,) * (3 - len(k)) for k in own]
                    if pts[0][0] != 0:
                        if rest is None:
                            raise SystemExit("error: %s %s has no value at the start of %s" % (node, prop, r["name"]))
                        pts.insert(0, (0, rest, None))
                    if pts[-1][0] != r["end"] - r["start"]:
                        pts.append((r["end"] - r["start"], pts[-1][1], None))
                for rel, value, ease in pts:
                    frame = r["start"] + rel
                    if keys and frame <= keys[-1]["frame"]:
                        raise SystemExit("error: %s %s: key frames not rising at %d (region %s)"
                                         % (node, prop, frame, r["name"]))
                    key = {"frame": frame, "value": value}
                    if ease and prop not in STEPPED:
                        key["ease"] = ease
                    keys.append(key)
            tracks.append({"node": node, "property": prop, "keys": keys})
        animations = [{"name": r["name"], "start": r["start"], "end": r["end"]} for r in self.regions if r["animation"]]
        length = self.regions[-1]["end"]
        return animations, {"length": length, "tracks": tracks}


def pulse(prop_value_a, prop_value_b, length, ease="sineInOut", times=1):
    """Keys going a -> b -> a, `times` times over `length` frames."""
    keys = []
    step = length / (2.0 * times)
    for i in range(2 * times):
        keys.append((int(round(i * step)), prop_value_a if i % 2 == 0 else prop_value_b, ease))
    keys.append((length, prop_value_a, None))
    return keys


def wiggle(amplitude, length, times=2):
    """Rotation keys 0 -> +a -> -a -> ... -> 0."""
    keys = [(0, 0, "sineInOut")]
    n = 2 * times
    for i in range(n):
        keys.append((int(round((i + 0.5) * length / (n + 0.0))), amplitude if i % 2 == 0 else -amplitude, "sineInOut"))
    keys.append((length, 0, None))
    return keys


def merge(*dicts):
    out = {}
    for d in dicts:
        out.update(d)
    return out


def sprite(name, picture, position, **extra):
    node = {"name": name, "kind": "sprite", "picture": picture, "position": [round(position[0], 2), round(position[1], 2)]}
    node.update(extra)
    return node


def shower_hose():
    """The shower's hose, a child drawn behind the head: it leaves the handle's collar (150, 12 of
    the head's picture) and runs off to the right, past the screen's edge wherever the head is
    held. A child, so that the head's box, which the stage hit-tests, stays the head's own."""
    width, height, start = 780, 150, (10, 10)
    return sprite("showerHose", "spa/showerHose.png", (150, 12), z=-1,
                  anchor=[round(start[0] / width, 4), round(1 - start[1] / height, 4)])


def box_node(name, centre, size, **extra):
    node = {"name": name, "kind": "node", "anchor": [0.5, 0.5], "position": list(centre), "size": list(size)}
    node.update(extra)
    return node


class Girls:
    """The girls' skeletons from the girls' recipe, with stage layers on their bones."""

    def __init__(self, recipe):
        self.recipe = recipe
        self.scale = GL.scale_of(recipe, "stage")
        bones = {b["name"]: b for b in recipe["skeleton"]["bones"]}
        hair = next(p for p in recipe["pictures"] if p.get("node") == "hair")
        box = hair["box"]
        centre = [box[0] + box[2] / 2.0, box[1] + box[3] / 2.0]
        # A layer cut with the box of the hair picture sits where the hair sprite sits.
        self.hair_at = GL.local(centre, bones["hairBone"]["pivot"], self.scale)
        self.hair_box = box
        self.hair_pivot = bones["hairBone"]["pivot"]

    def on_hair(self, name, picture, box=None, **extra):
        """A layer on hairBone, cut with `box` (girl space; default the hair picture's box)."""
        at = self.hair_at
        if box is not None:
            at = GL.local([box[0] + box[2] / 2.0, box[1] + box[3] / 2.0], self.hair_pivot, self.scale)
        return sprite(name, picture, at, **extra)

    def in_hair_space(self, point):
        """A girl-space point in hairBone coordinates."""
        return GL.local(point, self.hair_pivot, self.scale)

    def skeleton(self, n, at, hair_layers, visible=False, name=None):
        node = GL.skeleton_node(self.recipe, n, "stage", name or "Girl%d" % n, visible,
                                extra={"hairBone": hair_layers})
        node["position"] = list(at)
        return node


def idle_tracks(tl, region, prefix, length, blink, face_at, scale, lids):
    """Breathing keys of one girl for `region` of `tl`: the body rises a little, the head sways,
    one blink. `prefix` addresses the girl's bones ("" on her own node, "Girl2/" on a stage root)."""
    half, quarter = length // 2, length // 4
    e = "sineInOut"
    keys = {
        (prefix + "centerBone", "scale"): [(0, [1, 1], e), (half, [1.006, 1.018], e), (length, [1, 1])],
        (prefix + "centerBone/faceBone", "rotation"): [(0, 0, e), (quarter, 2, e), (half, 0, e),
                                                     (half + quarter, -2, e), (length, 0)],
        (prefix + "centerBone/faceBone", "position"): [(0, face_at, e),
                                                     (half, [face_at[0], round(face_at[1] + 4 * scale, 2)], e),
                                                     (length, face_at)],
        (lids, "visible"): [(0, False), (blink, True), (blink + GL.BLINK_FRAMES, False)],
    }
    return keys


def girl_defaults(tl, prefix, face_at, lids):
    tl.default((prefix + "centerBone"), "scale", [1, 1])
    tl.default((prefix + "centerBone/faceBone"), "rotation", 0)
    tl.default((prefix + "centerBone/faceBone"), "position", face_at)
    tl.default(lids, "visible", False)


def face_position(skeleton):
    return GL.find(skeleton, "faceBone")["position"]


def doc(root, animations=None, timeline=None):
    out = {"format": 1, "fps": FPS, "root": root}
    if animations is not None:
        out["animations"] = animations
        out["timeline"] = timeline
    return out


# --- hair spa -------------------------------------------------------------------------------------

SPA_GIRL_AT = (360, 20)
SPA_REST = {"shampo": (95, 530), "shower": (562, 330), "dryer": (100, 250)}
SPA_OFF = {"shampo": (-110, 530), "shower": (760, 330), "dryer": (-120, 250)}
SPA_SPOT = {"shampo1": (400, 870), "shower1": (440, 872), "dryer1": (150, 760)}
SPA_HAND = (289.31, 747.72)   # where the scrubbing hand rests; the stage glides it back there
SHAMPOO_POUR = (445, 880)
SHOWER_POUR = (492, 884)
DRYER_POSE = (140, 770)


RATE_PANEL_X = 292   # the rate-us panel's centre: its right edge some 25 points short of the buttons


def spa_layout(girls):
    g_layers = lambda n: [
        girls.on_hair("dust", "Armatures/girl%d/stage/dust.png" % n),
        girls.on_hair("soap", "Armatures/girl%d/stage/soap.png" % n, opacity=0),
        girls.on_hair("hairBubble", "Armatures/girl%d/stage/hairBubble.png" % n, opacity=0),
    ]
    rate = {"name": "rateUs", "kind": "node", "size": [640, 960], "visible": False, "z": 8, "children": [
        sprite("dim", "spa/dim.png", (320, 480), scale=[10.2, 10.2]),
        # Left of the centre, so the panel keeps clear of the home, next and sound buttons.
        sprite("panel", "spa/ratePanel.png", (RATE_PANEL_X, 520), children=[
            sprite("twinkle1", "spa/twinkle.png", (36, 380)),
            sprite("twinkle2", "spa/twinkle.png", (440, 360), scale=[0.8, 0.8]),
            sprite("twinkle3", "spa/twinkle.png", (420, 60), scale=[0.7, 0.7])]),
        sprite("Later", "spa/later.png", (RATE_PANEL_X - 112, 372)),
        sprite("rateUs1", "spa/rate.png", (RATE_PANEL_X + 112, 372)),
    ]}
    children = [
        sprite("bg", "scenes/spa/bg.png", (320, 480)),
        girls.skeleton(1, SPA_GIRL_AT, g_layers(1)),
        girls.skeleton(2, SPA_GIRL_AT, g_layers(2)),
        girls.skeleton(3, SPA_GIRL_AT, g_layers(3)),
        box_node("HairDummy", (360, 700), (250, 180)),
        sprite("shampo1", "spa/spotShampoo.png", SPA_SPOT["shampo1"], visible=False, z=2),
        sprite("shower1", "spa/spotShower.png", SPA_SPOT["shower1"], visible=False, z=2),
        sprite("dryer1", "spa/spotDryer.png", SPA_SPOT["dryer1"], visible=False, z=2),
        sprite("dollop", "spa/dollop.png", (378, 786), visible=False, z=3),
        sprite("stream", "spa/stream.png", (377, 800), visible=False, z=3),
        sprite("water", "spa/water.png", (398, 836), visible=False, z=3),
        sprite("air", "spa/air.png", (313, 788), visible=False, z=3),
        sprite("shampo", "spa/shampoo.png", SPA_OFF["shampo"], z=4),
        sprite("shower", "spa/shower.png", SPA_OFF["shower"], z=4, children=[shower_hose()]),
        sprite("dryer", "spa/dryer.png", SPA_OFF["dryer"], z=4),
        {"name": "pointingHand", "kind": "node", "z": 6, "children": [
            sprite("handDown", "spa/hand.png", SPA_HAND, visible=False),
            hint_pointer(), hint_ring()]},
        rate,
    ]
    root = {"name": "Spa", "kind": "node", "size": [640, 960], "children": children}

    tl = Timeline()
    for tool in ("shampo", "shower", "dryer"):
        tl.default(tool, "position", list(SPA_REST[tool]))
        tl.default(tool, "rotation", 0)
        tl.default(tool, "scale", [1, 1])
    for spot in SPA_SPOT:
        tl.default(spot, "visible", False)
        tl.default(spot, "scale", [1, 1])
    for fx in ("stream", "water", "air", "dollop"):
        tl.default(fx, "visible", False)
    tl.default("stream", "scale", [1, 1])
    tl.default("water", "scale", [1, 1])
    tl.default("air", "position", [313, 788])
    tl.default("air", "scale", [1, 1])
    tl.default("dollop", "scale", [0.3, 0.3])
    tl.default("dollop", "opacity", 255)
    tl.default("handDown", "visible", False)
    tl.default("handDown", "scale", [1, 1])
    tl.default("rateUs", "visible", False)
    for part in ("panel", "Later", "rateUs1"):
        tl.default(part, "scale", [1, 1])

    off = {(t, "position"): list(SPA_OFF[t]) for t in SPA_OFF}
    tl.region("btnIn", 0, 45, state=off, keys={
        ("shampo", "position"): [(0, list(SPA_OFF["shampo"]), "backOut"), (30, list(SPA_REST["shampo"]))],
        ("shower", "position"): [(0, list(SPA_OFF["shower"])), (8, list(SPA_OFF["shower"]), "backOut"),
                                 (38, list(SPA_REST["shower"]))],
        ("dryer", "position"): [(0, list(SPA_OFF["dryer"])), (15, list(SPA_OFF["dryer"]), "backOut"),
                                (45, list(SPA_REST["dryer"]))],
    })

    def tool_loop(tool, spot):
        return {(tool, "rotation"): wiggle(8, 60, 2),
                (tool, "scale"): pulse([1, 1], [1.08, 1.08], 60, times=2),
                (spot, "visible"): [(0, True)],
                (spot, "scale"): pulse([1, 1], [1.12, 1.12], 60)}

    def held(spot):
        return {(spot, "visible"): True, (spot, "scale"): [1.1, 1.1]}

    tl.region("shampo", 50, 110, keys=tool_loop("shampo", "shampo1"))
    tl.region("shampooHeld", 115, 125, state=held("shampo1"), animation=False)
    tl.region("rateUsIn", 128, 152, state={("rateUs", "visible"): True}, keys={
        ("panel", "scale"): [(0, [0.2, 0.2], "backOut"), (16, [1, 1])],
        ("Later", "scale"): [(0, [0, 0]), (6, [0, 0], "backOut"), (20, [1, 1])],
        ("rateUs1", "scale"): [(0, [0, 0]), (10, [0, 0], "backOut"), (24, [1, 1])],
    })
    tl.region("showerHeld", 156, 164, state=held("shower1"), animation=False)
    tl.region("dryerHeld", 216, 224, state=held("dryer1"), animation=False)
    tl.region("shower", 230, 290, keys=tool_loop("shower", "shower1"))
    tl.region("dryer", 300, 360, keys=tool_loop("dryer", "dryer1"))

    # the shampoo flies over the head, tips over and pours; a dollop grows on the hair and soaks in;
    # then the bottle goes home and the scrubbing hand comes up on the hair
    shake = [(24, -125, "sineInOut")]
    for i, f in enumerate(range(54, 270, 30)):
        shake.append((f, -131 if i % 2 == 0 else -119, "sineInOut"))
    shake += [(286, -125, "cubicInOut"), (318, 0)]
    tl.region("shampoMove", 370, 700, keys={
        ("shampo", "position"): [(0, list(SPA_SPOT["shampo1"]), "quadOut"), (24, list(SHAMPOO_POUR)),
                                 (286, list(SHAMPOO_POUR), "cubicInOut"), (318, list(SPA_REST["shampo"]))],
        ("shampo", "rotation"): [(0, 0, "quadOut")] + shake,
        ("stream", "visible"): [(0, False), (26, True), (280, False)],
        ("stream", "scale"): [(0, [1, 1])] + [(f, [1, 0.85] if i % 2 else [1, 1.05], "sineInOut")
                                              for i, f in enumerate(range(26, 280, 18))] + [(282, [1, 1])],
        ("dollop", "visible"): [(0, False), (40, True), (300, False)],
        ("dollop", "scale"): [(0, [0.3, 0.3]), (40, [0.3, 0.3], "quadOut"), (250, [1.05, 1.05])],
        ("dollop", "opacity"): [(0, 255), (255, 255), (298, 0)],
        ("handDown", "visible"): [(0, False), (292, True)],
        ("handDown", "scale"): [(0, [0, 0]), (292, [0, 0], "backOut"), (318, [1, 1])],
    })
    tl.region("showerMove", 710, 1040, keys={
        ("shower", "position"): [(0, list(SPA_SPOT["shower1"]), "quadOut"), (24, list(SHOWER_POUR)),
                                 (290, list(SHOWER_POUR), "cubicInOut"), (320, list(SPA_REST["shower"]))],
        ("shower", "rotation"): [(0, 0)] + [(f, 4 if i % 2 == 0 else -3, "sineInOut")
                                            for i, f in enumerate(range(24, 290, 24))] + [(290, 0)],
        ("water", "visible"): [(0, False), (26, True), (288, False)],
        ("water", "scale"): [(0, [1, 1])] + [(f, [1.04, 0.96] if i % 2 else [0.97, 1.03], "sineInOut")
                                             for i, f in enumerate(range(26, 288, 10))] + [(290, [1, 1])],
    })
    bob = [(0, list(SPA_SPOT["dryer1"]), "quadOut"), (24, list(DRYER_POSE), "sineInOut")]
    airs = [(0, [DRYER_POSE[0] + 173, DRYER_POSE[1] + 18], "sineInOut")]
    for i, f in enumerate(range(54, 480, 30)):
        dy = 16 if i % 2 == 0 else -16
        bob.append((f, [DRYER_POSE[0], DRYER_POSE[1] + dy], "sineInOut"))
        airs.append((f, [DRYER_POSE[0] + 173, DRYER_POSE[1] + 18 + dy], "sineInOut"))
    bob += [(484, list(DRYER_POSE), "cubicInOut"), (510, list(SPA_REST["dryer"]))]
    tl.region("dryerMove", 1050, 1560, keys={
        ("dryer", "position"): bob,
        ("air", "position"): airs,
        ("air", "visible"): [(0, False), (24, True), (482, False)],
        ("air", "scale"): [(0, [1, 1])] + [(f, [1.06, 1] if i % 2 else [0.94, 1], "sineInOut")
                                           for i, f in enumerate(range(24, 482, 12))] + [(484, [1, 1])],
    })
    animations, timeline = tl.build()
    return doc(root, animations, timeline)


def hint_pointer(position=(0, 0)):
    # the picture's fingertip is at 19 % of its width and 85 % of its height from the bottom
    return sprite("pointer", "misc/hint.png", position, anchor=[0.19, 0.85], visible=False, z=2)


def hint_ring():
    return sprite("ring", "misc/hintRing.png", (0, 0), visible=False, z=1)


# --- hint hand ---------------------------------------------------------------------------------------

CUT_SCISSORS_REST = (146.41, 99.24)
CUT_COMB_REST = (500.04, 133.11)
CUT_SPOT = (214, 610)
CUT_HAIR = (360, 650)


def hint_drag(start, end, length=90):
    """The pointer presses at `start`, drags to `end`, lets go and fades."""
    s, e = list(start), list(end)
    travel = int(length * 0.55)
    return {
        ("pointer", "visible"): [(0, True)],
        ("pointer", "position"): [(0, s), (16, s, "sineInOut"), (16 + travel, e), (length, e)],
        ("pointer", "scale"): [(0, [1.2, 1.2], "quadOut"), (8, [1, 1], "quadIn"), (12, [0.86, 0.86]),
                               (16 + travel, [0.86, 0.86], "quadOut"), (22 + travel, [1, 1])],
        ("pointer", "opacity"): [(0, 0, "quadOut"), (6, 255), (length - 12, 255, "quadIn"), (length, 0)],
        ("ring", "visible"): [(0, False), (12, True), (30, False), (16 + travel, True), (34 + travel, False)],
        ("ring", "position"): [(0, s), (16 + travel - 1, s), (16 + travel, e)],
        ("ring", "scale"): [(0, [0.4, 0.4]), (12, [0.4, 0.4], "quadOut"), (30, [1.3, 1.3]),
                            (16 + travel, [0.4, 0.4], "quadOut"), (34 + travel, [1.3, 1.3])],
        ("ring", "opacity"): [(0, 255), (12, 255, "quadIn"), (30, 0), (16 + travel, 255, "quadIn"), (34 + travel, 0)],
    }


def hint_rub(start, centre, length=120, width=60, height=24):
    """The pointer presses at `start`, moves onto `centre` and rubs to and fro over it."""
    s = list(start)
    path = [(0, s), (16, s, "sineInOut"), (40, list(centre), "sineInOut")]
    for i, f in enumerate(range(52, length - 16, 12)):
        dx = width / 2.0 if i % 2 == 0 else -width / 2.0
        dy = height / 2.0 if (i // 2) % 2 == 0 else -height / 2.0
        path.append((f, [centre[0] + dx, centre[1] + dy], "sineInOut"))
    path.append((length, list(centre)))
    return {
        ("pointer", "visible"): [(0, True)],
        ("pointer", "position"): path,
        ("pointer", "scale"): [(0, [1.2, 1.2], "quadOut"), (8, [1, 1], "quadIn"), (12, [0.86, 0.86])],
        ("pointer", "opacity"): [(0, 0, "quadOut"), (6, 255), (length - 12, 255, "quadIn"), (length, 0)],
        ("ring", "visible"): [(0, False), (12, True), (30, False)],
        ("ring", "position"): [(0, s)],
        ("ring", "scale"): [(0, [0.4, 0.4]), (12, [0.4, 0.4], "quadOut"), (30, [1.3, 1.3])],
        ("ring", "opacity"): [(0, 255), (12, 255, "quadIn"), (30, 0)],
    }


def indication_layout():
    tl = Timeline()
    tl.default("pointer", "visible", False)
    tl.default("pointer", "position", [320, 480])
    tl.default("pointer", "scale", [1, 1])
    tl.default("pointer", "opacity", 255)
    tl.default("ring", "visible", False)
    tl.default("ring", "position", [320, 480])
    tl.default("ring", "scale", [1, 1])
    tl.default("ring", "opacity", 255)
    tl.region("start", 0, 8, animation=False)
    tl.region("point1", 10, 100, keys=hint_drag((SPA_REST["shampo"][0] + 10, SPA_REST["shampo"][1] - 10),
                                                 SPA_SPOT["shampo1"]))
    tl.region("handHeld", 165, 175, animation=False)
    tl.region("handDown", 180, 300, keys=hint_rub((SPA_HAND[0] + 6, SPA_HAND[1] - 14), (372, 760)))
    tl.region("point2", 310, 400, keys=hint_drag((SPA_REST["shower"][0] - 30, SPA_REST["shower"][1] + 30),
                                                 SPA_SPOT["shower1"]))
    tl.region("point3", 410, 500, keys=hint_drag((SPA_REST["dryer"][0] + 10, SPA_REST["dryer"][1]),
                                                 SPA_SPOT["dryer1"]))
    tl.region("scessor", 510, 600, keys=hint_drag((CUT_SCISSORS_REST[0] + 10, CUT_SCISSORS_REST[1] + 10), CUT_SPOT))
    tl.region("comb", 610, 730, keys=hint_rub((CUT_COMB_REST[0] - 20, CUT_COMB_REST[1] + 10), CUT_HAIR,
                                             width=120, height=60))
    animations, timeline = tl.build()
    # The file's own tree is the hint hand, for previews; the game runs this timeline on the hair
    # spa's tree and on the hair cut's "pointingHand".
    root = {"name": "pointingHand", "kind": "node", "children": [hint_pointer(), hint_ring()]}
    return doc(root, animations, timeline)


def rate_us_layout(spa):
    tl = Timeline()
    for i in (1, 2, 3):
        tl.default("twinkle%d" % i, "opacity", 255)
    # Only the twinkles: the child's way on ("Later") is what pulses, from the stage's code.
    keys = {}
    e = "sineInOut"
    keys[("twinkle1", "opacity")] = [(0, 255, e), (30, 60, e), (60, 255)]
    keys[("twinkle2", "opacity")] = [(0, 60, e), (30, 255, e), (60, 60)]
    keys[("twinkle3", "opacity")] = [(0, 160, e), (15, 255, e), (45, 60, e), (60, 160)]
    tl.region("blink", 0, 60, keys=keys)
    animations, timeline = tl.build()
    panel = json.loads(json.dumps(next(c for c in spa["root"]["children"] if c["name"] == "rateUs")))
    panel["visible"] = True
    root = {"name": "rateUsPreview", "kind": "node", "size": [640, 960], "children": [panel]}
    return doc(root, animations, timeline)


def spa_girl_layout(girls, n):
    """Breathing (frames 0..96) and the scrubbing pose held at frame 110: eyes shut, head tilted."""
    skel = girls.skeleton(n, (0, 0), [
        girls.on_hair("dust", "Armatures/girl%d/stage/dust.png" % n),
        girls.on_hair("soap", "Armatures/girl%d/stage/soap.png" % n, opacity=0),
        girls.on_hair("hairBubble", "Armatures/girl%d/stage/hairBubble.png" % n, opacity=0)], visible=True)
    skel["position"] = [200, 20]
    face = face_position(skel)
    tl = Timeline()
    girl_defaults(tl, "", face, "lids")
    keys = idle_tracks(tl, None, "", 96, 56, face, girls.scale, "lids")
    keys = {(k[0].replace("centerBone/faceBone", "faceBone"), k[1]): v for k, v in keys.items()}
    tl.defaults = {(k[0].replace("centerBone/faceBone", "faceBone"), k[1]): v for k, v in tl.defaults.items()}
    tl.region("Breathing", 0, 96, keys=keys)
    tl.region("scrubbing", 104, 116, animation=False, state={
        ("lids", "visible"): True, ("faceBone", "rotation"): 5,
        ("faceBone", "position"): [face[0], round(face[1] - 3 * girls.scale, 2)],
        ("centerBone", "scale"): [1.01, 0.99]})
    animations, timeline = tl.build()
    root = {"name": "char%d_Spa" % n, "kind": "node", "size": [400, 900], "children": [skel]}
    return doc(root, animations, timeline)


# --- hair cut -------------------------------------------------------------------------------------

CUT_GIRL_AT = (360, 40)
CUT_LAYER_BOX = [-84, -14, 568, 648]          # the box haircut.pics.json cuts the hair layers with
CUT_LOCK_BOX = [500, -4, 84, 64]              # the box of a lock's picture
# where each girl's locks hang before they fall (girl space), picked on her rough ends
CUT_LOCKS = {1: [(34, 470), (366, 470), (100, 586)], 2: [(4, 120), (396, 128), (200, 70)],
             3: [(40, 420), (360, 420), (62, 604)]}
CUT_OFF = {"scessor": (-120, 99.24), "comb": (770, 133.11)}
CUT_REST = {"scessor": CUT_SCISSORS_REST, "comb": CUT_COMB_REST}
COUNTER_AT = (320, 98)


def cut_layers(girls, n):
    layers = [
        girls.on_hair("roughHair", "Armatures/girl%d/stage/roughHair.png" % n, box=CUT_LAYER_BOX),
        girls.on_hair("combHair", "Armatures/girl%d/stage/combHair.png" % n, box=CUT_LAYER_BOX),
        girls.on_hair("combHair1", "Armatures/girl%d/stage/combHair1.png" % n, box=CUT_LAYER_BOX),
    ]
    for k, point in enumerate(CUT_LOCKS[n]):
        layers.append(sprite("lock%d" % (k + 1), "Armatures/girl%d/stage/lock%d.png" % (n, k + 1),
                             girls.in_hair_space(point), visible=False))
    return layers


def haircut_layout(girls):
    scissors = sprite("scessor", "haircut/scissors.png", CUT_OFF["scessor"], z=5, children=[
        # the upper blade turns on the screw, at (80, 60) of the 180 x 120 picture
        sprite("snip", "haircut/scissorsBlade.png", (80, 60), anchor=[80 / 180.0, 0.5])])
    children = [
        sprite("bg", "scenes/haircut/bg.png", (320, 480)),
        girls.skeleton(1, CUT_GIRL_AT, cut_layers(girls, 1)),
        girls.skeleton(2, CUT_GIRL_AT, cut_layers(girls, 2)),
        girls.skeleton(3, CUT_GIRL_AT, cut_layers(girls, 3)),
        sprite("counter", "haircut/counter.png", COUNTER_AT, z=3),
        box_node("HairDummy", (360, 640), (300, 340)),
        sprite("scessor1", "haircut/spot.png", CUT_SPOT, visible=False, z=4),
        scissors,
        sprite("comb", "haircut/comb.png", CUT_OFF["comb"], z=5),
        sprite("comb1", "haircut/comb.png", CUT_COMB_REST, visible=False, rotation=-20, z=6),
        {"name": "pointingHand", "kind": "node", "z": 7, "children": [hint_pointer(), hint_ring()]},
    ]
    root = {"name": "HairCut", "kind": "node", "size": [640, 960], "children": children}

    tl = Timeline()
    for tool in ("scessor", "comb"):
        tl.default(tool, "position", list(CUT_REST[tool]))
        tl.default(tool, "rotation", 0)
        tl.default(tool, "scale", [1, 1])
    tl.default("scessor/snip", "rotation", 0)
    tl.default("scessor1", "visible", False)
    tl.default("scessor1", "scale", [1, 1])
    locks = {}
    for n in (1, 2, 3):
        for k, point in enumerate(CUT_LOCKS[n]):
            path = "Girl%d/centerBone/faceBone/hairBone/lock%d" % (n, k + 1)
            at = girls.in_hair_space(point)
            locks[path] = at
            tl.default(path, "visible", False)
            tl.default(path, "position", at)
            tl.default(path, "rotation", 0)
            tl.default(path, "opacity", 255)

    tl.region("btnIn", 0, 45, state={(t, "position"): list(CUT_OFF[t]) for t in CUT_OFF}, keys={
        ("scessor", "position"): [(0, list(CUT_OFF["scessor"]), "backOut"), (30, list(CUT_REST["scessor"]))],
        ("comb", "position"): [(0, list(CUT_OFF["comb"])), (12, list(CUT_OFF["comb"]), "backOut"),
                               (45, list(CUT_REST["comb"]))],
    })
    snips = lambda length, times, open_at=-24: [(0, 0, "quadOut")] + [
        (int(round((i + 0.5) * length / (2.0 * times))), open_at if i % 2 == 0 else 0, "quadInOut")
        for i in range(2 * times)] + [(length, 0, None)]
    tl.region("scessor", 50, 110, keys={
        ("scessor", "rotation"): wiggle(6, 60, 1),
        ("scessor", "scale"): pulse([1, 1], [1.08, 1.08], 60),
        ("scessor/snip", "rotation"): snips(60, 2),
        ("scessor1", "visible"): [(0, True)],
        ("scessor1", "scale"): pulse([1, 1], [1.12, 1.12], 60)})
    tl.region("scissorsHeld", 125, 135, animation=False, state={
        ("scessor1", "visible"): True, ("scessor1", "scale"): [1.1, 1.1], ("scessor/snip", "rotation"): -20})
    tl.region("combHeld", 155, 165, animation=False)
    tl.region("comb", 170, 230, keys={
        ("comb", "rotation"): wiggle(6, 60, 2),
        ("comb", "scale"): pulse([1, 1], [1.08, 1.08], 60)})

    # the scissors snip along the left side of the head, turn, snip along the right side and go
    # home; a lock falls at each side and one from the ends
    poses = [(0, list(CUT_SPOT), 0), (20, [232, 560], 0), (64, [232, 560], 0), (84, [240, 450], 0),
             (128, [240, 450], 0), (160, [488, 560], 180), (204, [488, 560], 180), (224, [480, 450], 180),
             (252, [480, 450], 180), (290, list(CUT_SCISSORS_REST), 360)]
    pos = [(f, p, "sineInOut") for f, p, r in poses]
    rot = [(f, r, "sineInOut") for f, p, r in poses]
    snip = [(0, 0)]
    for a, b in ((20, 64), (84, 128), (160, 204), (224, 252)):
        snip += [(a + f, v, e) for f, v, e in snips(b - a, 2 if b - a < 40 else 3)]
    keys = {("scessor", "position"): pos, ("scessor", "rotation"): rot, ("scessor/snip", "rotation"): snip,
            ("scessor", "scale"): [(0, [1, 1])]}
    falls = {0: 44, 1: 170, 2: 96}
    for path, at in locks.items():
        k = int(path[-1]) - 1
        start = falls[k]
        drift = -30 if k == 0 else (30 if k == 1 else 10)
        keys[(path, "visible")] = [(0, False), (start, True), (start + 84, False)]
        keys[(path, "position")] = [(0, at), (start, at, "quadIn"), (start + 84, [at[0] + drift, at[1] - 420])]
        keys[(path, "rotation")] = [(0, 0), (start, 0, "sineInOut"), (start + 84, 160 if k != 1 else -160)]
        keys[(path, "opacity")] = [(0, 255), (start + 60, 255, "quadIn"), (start + 84, 0)]
    tl.region("scessorMove", 240, 530, keys=keys)
    animations, timeline = tl.build()
    return doc(root, animations, timeline)


def cut_girl_layout(girls, n):
    """Run on the hair cut's root: the girl's parts are addressed by path from there."""
    skel = girls.skeleton(n, CUT_GIRL_AT, cut_layers(girls, n), visible=True)
    face = face_position(skel)
    prefix = "Girl%d/" % n
    lids = prefix + "centerBone/faceBone/eyeLashesBone/lids"
    tl = Timeline()
    girl_defaults(tl, prefix, face, lids)
    length, blink = GL.IDLE[n]
    tl.region("Breathing", 0, length, keys=idle_tracks(tl, None, prefix, length, blink, face, girls.scale, lids))
    e = "sineInOut"
    start = length + 10
    tl.region("close", start, start + 120, state={(lids, "visible"): True}, keys={
        (prefix + "centerBone/faceBone", "rotation"): [(0, 0, e), (30, 4, e), (90, -4, e), (120, 0)],
        (prefix + "centerBone", "scale"): [(0, [1, 1], e), (30, [1.01, 1.03], e), (60, [1, 1], e),
                                          (90, [1.01, 1.03], e), (120, [1, 1])],
    })
    animations, timeline = tl.build()
    root = {"name": "HairCut", "kind": "node", "size": [640, 960], "children": [skel]}
    return doc(root, animations, timeline)

# --- hair colour ----------------------------------------------------------------------------------

HC_GIRL_AT = (330, 40)
HC_REST = {"bottle": (95, 335), "jug": (520, 300), "brush": (372.5, 99.25)}
HC_BRUSH0 = (337.23, 223.68)   # where the loaded brush rests; the stage puts the carried one back there
HC_BRUSH_GRIP = [0.68, 0.5]    # the middle of the loaded brush's handle, in its picture (236 x 110)
# The bottle tipped over the bowl: where it stands and how far it turns; the stream falls from its
# mouth (which the turn brings over the bowl) onto the mixture's surface.
HC_POUR = (470, 532)
HC_POUR_TURN = 158
HC_BOTTLE_MOUTH = 111          # from the bottle picture's centre up to its mouth, points
HC_SURFACE_Y = 326             # the mixture's surface in the bowl (layer y)
HC_DIP = (514, 392)
GRID_PANEL_AT = (320, 500)
# the cells' centres: columns and rows of the grid panel (see stages/haircolor.svg)
GRID_CELLS = [(196, 546), (316, 546), (436, 546), (196, 376), (316, 376), (436, 376)]
CELL_SCALE = 0.68   # 91 x 159 points: large enough to tap


def hint_tap(point, length=60):
    """The pointer taps twice on `point`, a ring spreading at each tap."""
    p = [point[0] + 8, point[1] - 8]
    return {
        ("pointer", "visible"): [(0, True)],
        ("pointer", "position"): [(0, [p[0] + 30, p[1] - 30], "quadOut"), (10, p)],
        ("pointer", "scale"): [(0, [1, 1]), (10, [1, 1], "quadIn"), (16, [0.84, 0.84], "quadOut"), (24, [1, 1], "quadIn"),
                               (32, [0.84, 0.84], "quadOut"), (40, [1, 1])],
        ("pointer", "opacity"): [(0, 0, "quadOut"), (8, 255), (length - 10, 255, "quadIn"), (length, 0)],
        ("ring", "visible"): [(0, False), (16, True), (50, False)],
        ("ring", "position"): [(0, list(point))],
        ("ring", "scale"): [(0, [0.4, 0.4]), (16, [0.4, 0.4], "quadOut"), (32, [1.3, 1.3]), (33, [0.4, 0.4], "quadOut"),
                            (50, [1.3, 1.3])],
        ("ring", "opacity"): [(0, 255), (16, 255, "quadIn"), (32, 0), (33, 255, "quadIn"), (50, 0)],
    }


def hc_mouth():
    """The tipped bottle's mouth, in layer points (the bottle turns clockwise about its centre)."""
    a = math.radians(HC_POUR_TURN)
    return (round(HC_POUR[0] + HC_BOTTLE_MOUTH * math.sin(a), 2), round(HC_POUR[1] + HC_BOTTLE_MOUTH * math.cos(a), 2))


def hc_layers(girls, n):
    return [girls.on_hair("hair1", "hair/%d/1.png" % n, opacity=0)]


def haircolor_layout(girls):
    grid = {"name": "grid", "kind": "node", "size": [640, 960], "visible": False, "z": 8, "children": [
        sprite("gridPanel", "haircolor/grid.png", GRID_PANEL_AT)] + [
        sprite("color%d" % (k + 1), "bottle/1/%d.png" % (k + 1), at, scale=[CELL_SCALE, CELL_SCALE])
        for k, at in enumerate(GRID_CELLS)]}
    children = [
        sprite("bg", "scenes/haircolor/bg.png", (320, 480)),
        girls.skeleton(1, HC_GIRL_AT, hc_layers(girls, 1)),
        girls.skeleton(2, HC_GIRL_AT, hc_layers(girls, 2)),
        girls.skeleton(3, HC_GIRL_AT, hc_layers(girls, 3)),
        sprite("counter", "haircolor/counter.png", COUNTER_AT, z=3),
        box_node("hairDummy", (330, 650), (300, 320)),
        sprite("jug", "haircolor/jug.png", HC_REST["jug"], z=4),
        sprite("mixture", "mixture/1/1.png", HC_REST["jug"], opacity=0, z=4),
        # Hung from its top at the bottle's mouth, so it grows down into the bowl; the stage tints
        # it with the chosen colour.
        sprite("pourStream", "haircolor/stream.png", hc_mouth(), visible=False, z=5, anchor=[0.5, 1]),
        sprite("whisk", "haircolor/whisk.png", (520, 360), visible=False, z=5),
        sprite("bottle", "haircolor/bottle.png", HC_REST["bottle"], z=6),
        sprite("brush", "haircolor/brush.png", HC_REST["brush"], z=6),
        # The loaded brush is held by its handle: its anchor is the grip, so the carried brush
        # hangs from the finger by its handle, and the one at rest lies where the carried one is
        # put back.
        sprite("brush0", "haircolor/brushLoaded.png", HC_BRUSH0, visible=False, z=6, anchor=HC_BRUSH_GRIP),
        sprite("brush1", "haircolor/brushLoaded.png", HC_BRUSH0, visible=False, rotation=-30, z=7,
               anchor=HC_BRUSH_GRIP),
        grid,
        dict(hint_pointer(), z=9),
        dict(hint_ring(), z=9),
    ]
    root = {"name": "HairColor", "kind": "node", "size": [640, 960], "children": children}

    tl = Timeline()
    for thing in ("bottle", "jug", "brush", "mixture"):
        at = HC_REST["jug"] if thing == "mixture" else HC_REST[thing]
        tl.default(thing, "position", list(at))
        tl.default(thing, "rotation", 0)
        tl.default(thing, "scale", [1, 1])
    tl.default("brush", "visible", True)
    tl.default("brush0", "visible", False)
    tl.default("brush0", "scale", [1, 1])
    tl.default("whisk", "visible", False)
    tl.default("pourStream", "visible", False)
    tl.default("pourStream", "scale", [1, 1])
    tl.default("whisk", "position", [520, 360])
    tl.default("whisk", "rotation", 0)
    tl.default("grid", "visible", False)
    tl.default("gridPanel", "scale", [1, 1])
    for k in range(1, 7):
        tl.default("color%d" % k, "scale", [CELL_SCALE, CELL_SCALE])
    for prop, value in (("visible", False), ("position", [320, 480]), ("scale", [1, 1]), ("opacity", 255)):
        tl.default("pointer", prop, value)
        tl.default("ring", prop, value)

    def bounce(thing, extra=None):
        keys = {(thing, "scale"): pulse([1, 1], [1.08, 1.08], 60, times=2), (thing, "rotation"): wiggle(5, 60, 1)}
        keys.update(extra or {})
        return keys

    bottle_at = HC_REST["bottle"]
    tl.region("btn1", 0, 60, keys=bounce("bottle", hint_tap((bottle_at[0], bottle_at[1] + 20))))
    tl.region("ani2", 70, 130, keys={("bottle", "rotation"): wiggle(7, 60, 4),
                                     ("bottle", "scale"): pulse([1, 1], [1.1, 1.1], 60, times=2)})
    cells_in = {("grid", "visible"): [(0, True)], ("gridPanel", "scale"): [(0, [0.3, 0.3], "backOut"), (16, [1, 1])]}
    cells_out = {("grid", "visible"): [(0, True), (20, False)],
                 ("gridPanel", "scale"): [(0, [1, 1]), (8, [1, 1], "backIn"), (20, [0.2, 0.2])]}
    for k in range(1, 7):
        d = 6 + 2 * k
        cells_in[("color%d" % k, "scale")] = [(0, [0, 0]), (d, [0, 0], "backOut"), (d + 12, [CELL_SCALE, CELL_SCALE])]
        cells_out[("color%d" % k, "scale")] = [(0, [CELL_SCALE, CELL_SCALE]), (k, [CELL_SCALE, CELL_SCALE], "backIn"),
                                               (k + 10, [0, 0])]
    tl.region("grd_in", 140, 170, keys=cells_in)
    tl.region("grid_out", 180, 200, keys=cells_out)
    jug_pulse = pulse([1, 1], [1.08, 1.08], 60, times=2)
    jug_keys = {("jug", "scale"): jug_pulse, ("mixture", "scale"): jug_pulse}
    jug_keys.update(hint_tap((HC_REST["jug"][0], HC_REST["jug"][1] + 10)))
    tl.region("jug_ready", 210, 270, keys=jug_keys)
    # the whisk stirs round the bowl
    stir = [(0, [520, 420], "sineInOut")]
    ring_pts = [[548, 372], [520, 356], [492, 372], [520, 384]]
    for i, f in enumerate(range(14, 226, 14)):
        stir.append((f, ring_pts[i % 4], "sineInOut"))
    stir.append((240, [520, 430]))
    tl.region("jug_work", 280, 520, keys={
        ("whisk", "visible"): [(0, True), (236, False)],
        ("whisk", "position"): stir,
        ("whisk", "rotation"): [(0, 0)] + [(f, 12 if i % 2 == 0 else -12, "sineInOut")
                                           for i, f in enumerate(range(14, 226, 28))] + [(232, 0)]})
    tl.region("bottle", 530, 590, keys=bounce("bottle", hint_tap((bottle_at[0], bottle_at[1] + 20))))
    tl.region("bottleTapped", 770, 780, animation=False)
    # the stream picture splashes 126 points below its top; stretched to reach from the mouth to the
    # mixture's surface
    stream_length = round((hc_mouth()[1] - HC_SURFACE_Y) / 126.0, 3)
    squeeze = [(0, [1, 1]), (40, [1, 1], "sineInOut")]
    for i, f in enumerate(range(52, 136, 14)):
        squeeze.append((f, [0.9, 1.06] if i % 2 == 0 else [1, 1], "sineInOut"))
    squeeze.append((140, [1, 1]))
    tl.region("bottleWork", 790, 970, keys={
        ("bottle", "position"): [(0, list(bottle_at), "quadOut"), (18, [bottle_at[0] + 20, bottle_at[1] + 90], "sineInOut"),
                                 (40, list(HC_POUR)), (140, list(HC_POUR), "cubicInOut"), (176, list(bottle_at))],
        ("bottle", "rotation"): [(0, 0), (18, 0, "sineInOut"), (40, HC_POUR_TURN), (140, HC_POUR_TURN, "cubicInOut"),
                                 (170, 0)],
        ("bottle", "scale"): squeeze,
        # the stream runs while the bottle is tipped: it falls to the surface, wavers, and ends
        ("pourStream", "visible"): [(0, False), (42, True), (138, False)],
        ("pourStream", "scale"): [(0, [1, 0]), (42, [1, 0], "quadIn"), (50, [1, stream_length])] +
                                 [(f, [0.8 if i % 2 == 0 else 1, stream_length], "sineInOut")
                                  for i, f in enumerate(range(60, 128, 10))] +
                                 [(128, [1, stream_length], "quadOut"), (138, [0.4, 0])]})
    tl.region("brush", 980, 1040, keys=bounce("brush", hint_tap(HC_REST["brush"])))
    brush_at = list(HC_REST["brush"])
    tl.region("brushMove", 1050, 1230, keys={
        ("brush", "position"): [(0, brush_at, "quadOut"), (30, [HC_DIP[0], HC_DIP[1] + 60], "sineInOut"),
                                (44, list(HC_DIP), "sineInOut"), (64, [HC_DIP[0], HC_DIP[1] + 30], "sineInOut"),
                                (84, list(HC_DIP), "sineInOut"), (104, [HC_DIP[0], HC_DIP[1] + 70], "cubicInOut"),
                                (140, list(HC_BRUSH0))],
        ("brush", "rotation"): [(0, 0, "quadOut"), (30, -90), (104, -90, "cubicInOut"), (140, 0)],
        ("brush", "visible"): [(0, True), (140, False)],
        ("brush0", "visible"): [(0, False), (140, True)],
        ("brush0", "scale"): [(0, [1, 1]), (140, [1.25, 1.25], "backOut"), (160, [1, 1])]})
    tl.region("point1", 1240, 1330, state={("brush", "visible"): False, ("brush0", "visible"): True},
              keys=merge({("brush0", "scale"): pulse([1, 1], [1.08, 1.08], 90, times=2)},
                         hint_drag((HC_BRUSH0[0] - 40, HC_BRUSH0[1]), (330, 700), 90)))
    tl.region("empty", 1340, 1350, state={("brush", "visible"): False, ("brush0", "visible"): False})
    animations, timeline = tl.build()
    return doc(root, animations, timeline)


HC_GIRL_FILES = {1: "Armatures/Hair_colorG1.json", 2: "Armatures/char2_HairColor.json", 3: "Armatures/char3_HairColor.json"}


def hc_girl_layout(girls, n):
    """Run on the girl's own node in the hair colour stage: her breathing."""
    skel = girls.skeleton(n, (200, 20), hc_layers(girls, n), visible=True)
    face = face_position(skel)
    tl = Timeline()
    girl_defaults(tl, "", face, "lids")
    length, blink = GL.IDLE[n]
    keys = idle_tracks(tl, None, "", length, blink, face, girls.scale, "lids")
    tl.region("Breathing", 0, length, keys=keys)
    animations, timeline = tl.build()
    root = {"name": os.path.basename(HC_GIRL_FILES[n])[:-5], "kind": "node", "size": [400, 900], "children": [skel]}
    return doc(root, animations, timeline)


# --- previews -------------------------------------------------------------------------------------

SPA_BUTTONS = [("home.png", 582.62, 726.82), ("next.png", 582.62, 646.85), ("soundOn.png", 582.62, 565.18)]
CUT_BUTTONS = [("home.png", 45, 790), ("next.png", 45, 705), ("soundOn.png", 45, 610)]


def preview_moments():
    """(sheet, [(layout, girl, arguments)]) for each stage: the steps a player goes through."""
    spa, ind = "scenes/Spa.json", "scenes/indication.json"
    h2 = "Girl2/centerBone/faceBone/hairBone/"
    clean2 = [("set", h2 + "dust", "visible", "false")]
    spa_steps = [
        [("frame", 80), ("timeline", ind, 60, "")],
        [("frame", 500)],
        [("frame", 700), ("set", h2 + "soap", "opacity", "120"), ("timeline", ind, 232, ""),
         ("timeline", "Armatures/char2_Spa.json", 110, "Girl2")],
        [("frame", 900), ("set", h2 + "soap", "opacity", "150"), ("set", h2 + "hairBubble", "opacity", "255")] + clean2,
        [("frame", 152), ("set", h2 + "hairBubble", "opacity", "255"), ("timeline", "scenes/rateUs.json", 30, "")] + clean2,
        [("frame", 1300), ("set", h2 + "hairBubble", "opacity", "150")] + clean2,
        [("frame", 1560)] + clean2,
    ]
    cut = "scenes/HairCut.json"
    h1 = "Girl1/centerBone/faceBone/hairBone/"
    cut_steps = [
        [("frame", 80), ("timeline", ind, 560, "pointingHand")],
        [("frame", 350)],
        # once the scissors are done she has her new cut (the stage puts it on "hair")
        [("frame", 160), ("set", h1 + "roughHair", "opacity", "0"), ("set", "comb", "visible", "false"),
         ("set", h1 + "hair", "picture", '"Armatures/girl1/stage/hairCut.png"'),
         ("set", "comb1", "visible", "true"), ("set", "comb1", "position", "[430, 610]"),
         ("set", h1 + "combHair", "opacity", "140"), ("set", h1 + "combHair1", "opacity", "140")],
        [("frame", 230), ("set", h1 + "roughHair", "opacity", "0"), ("set", h1 + "combHair", "opacity", "0"),
         ("set", h1 + "hair", "picture", '"Armatures/girl1/stage/hairCut.png"'),
         ("set", h1 + "combHair1", "opacity", "20"), ("timeline", "Armatures/char1_Cut.json", 200, "")],
    ]
    cut_girls = [[("girl", 2), ("frame", 45)], [("girl", 3), ("frame", 45)]]
    hc = "scenes/Hair_color_g1.json"
    h3 = "Girl3/centerBone/faceBone/hairBone/"
    chosen = [("set", "bottle", "picture", '"bottle/3/3.png"'), ("set", "mixture", "picture", '"mixture/3/3.png"'),
              ("set", h3 + "hair1", "picture", '"hair/3/3.png"')]
    cells = [("set", "color%d" % k, "picture", '"bottle/3/%d.png"' % k) for k in range(1, 7)]
    hc_steps = [
        [("frame", 20)],
        [("frame", 170)] + cells,
        [("frame", 400), ("set", "mixture", "opacity", "100")] + chosen,
        [("frame", 880), ("set", "mixture", "opacity", "155"), ("set", "pourStream", "color", "[78, 168, 242]")] + chosen,
        [("frame", 1290), ("set", "mixture", "opacity", "255")] + chosen,
        [("frame", 1350), ("set", "mixture", "opacity", "255"), ("set", h3 + "hair1", "opacity", "130"),
         ("set", "brush1", "visible", "true"), ("set", "brush1", "position", "[400, 700]")] + chosen,
        [("frame", 1350), ("set", "mixture", "opacity", "255"), ("set", h3 + "hair1", "opacity", "255"),
         ("set", h3 + "hair", "visible", "false"), ("set", "brush", "visible", "true")] + chosen,
    ]
    colours = []
    for n in (1, 2, 3):
        line = []
        for k in range(1, 7):
            hn = "Girl%d/centerBone/faceBone/hairBone/" % n
            line.append([("girl", n), ("frame", 1350), ("set", hn + "hair1", "picture", '"hair/%d/%d.png"' % (n, k)),
                         ("set", hn + "hair1", "opacity", "255"), ("set", hn + "hair", "visible", "false"),
                         ("set", "bottle", "picture", '"bottle/%d/%d.png"' % (n, k)), ("set", "brush", "visible", "true"),
                         ("set", "mixture", "picture", '"mixture/%d/%d.png"' % (n, k)), ("set", "mixture", "opacity", "255")])
        colours.append(line)
    return [
        ("spa", spa, 2, SPA_BUTTONS, [spa_steps]),
        ("haircut", cut, 1, CUT_BUTTONS, [cut_steps + cut_girls]),
        ("haircolor", hc, 3, SPA_BUTTONS, [hc_steps]),
        ("haircolor_colours", hc, 3, SPA_BUTTONS, colours),
    ]


def preview(layouts, assets, to):
    import stage_preview as SP
    os.makedirs(os.path.join(to, "small"), exist_ok=True)
    for sheet, layout, girl, buttons, lines in preview_moments():
        for size, folder in ((0.5, to), (0.3, os.path.join(to, "small"))):
            files = []
            for li, line in enumerate(lines):
                names = []
                for si, step in enumerate(line):
                    shown = next((v[1] for v in step if v[0] == "girl"), girl)
                    argv = [os.path.join(layouts, layout), "--assets", assets, "--layouts", layouts, "--scale", str(size),
                            "--set", "Girl%d" % shown, "visible", "true"]
                    for b in buttons:
                        argv += ["--place", b[0], str(b[1]), str(b[2])]
                    for item in step:
                        if item[0] == "frame":
                            argv += ["--frame", str(item[1])]
                        elif item[0] == "set":
                            argv += ["--set"] + list(item[1:])
                        elif item[0] == "timeline":
                            argv += ["--timeline", os.path.join(layouts, item[1]), str(item[2])] + ([item[3]] if item[3] else [])
                    out = os.path.join(folder, "%s_%d_%d.png" % (sheet, li, si))
                    SP.main(argv + ["--out", out])
                    names.append(out)
                files.append(names)
            SP.row(files, os.path.join(folder, sheet + ".png"))
            for line in files:
                for f in line:
                    os.remove(f)


# --- files ----------------------------------------------------------------------------------------

def all_files(recipe):
    girls = Girls(recipe)
    files = {}
    spa = spa_layout(girls)
    files["scenes/Spa.json"] = spa
    files["scenes/indication.json"] = indication_layout()
    files["scenes/rateUs.json"] = rate_us_layout(spa)
    for n in (1, 2, 3):
        files["Armatures/char%d_Spa.json" % n] = spa_girl_layout(girls, n)
    files["scenes/HairCut.json"] = haircut_layout(girls)
    for n in (1, 2, 3):
        files["Armatures/char%d_Cut.json" % n] = cut_girl_layout(girls, n)
    files["scenes/Hair_color_g1.json"] = haircolor_layout(girls)
    for n in (1, 2, 3):
        files[HC_GIRL_FILES[n]] = hc_girl_layout(girls, n)
    return files


def dump(document):
    """One node per line and one key per line: small diffs, still readable."""
    return json.dumps(document, indent=1) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["write", "check", "preview"])
    parser.add_argument("--recipe", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--assets", help="preview: the built asset folder")
    parser.add_argument("--to", help="preview: where to draw")
    args = parser.parse_args(argv)
    if args.command == "preview":
        if not args.assets or not args.to:
            parser.error("preview needs --assets and --to")
        preview(args.out, args.assets, args.to)
        return 0
    recipe = GL.load_recipe(args.recipe)
    recipe["_path"] = args.recipe
    stale = []
    for rel, document in sorted(all_files(recipe).items()):
        path = os.path.join(args.out, rel)
        text = dump(document)
        if args.command == "write":
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            continue
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            stale.append(path)
    if stale:
        print("error: %s out of date; run: /usr/bin/python3 tools/art/hair_layouts.py write --recipe %s --out %s"
              % (", ".join(stale), args.recipe, args.out), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
