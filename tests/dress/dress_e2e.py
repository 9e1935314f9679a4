#!/usr/bin/python3
"""End-to-end cases of the dress-up stage, its end popup and the finished picture, driven through
the script interface of `salon --headless` (the whole salon from the title, scripts/salon-girl*.salon)
or of the dress-up runner (which starts at the dress-up stage with SALON_DRESS_GIRL), checked on the
JSON-lines trace and on the pictures. Usage:
  dress_e2e.py --salon BIN --runner BIN --work DIR --case NAME
Exit 0 passed, 1 failed."""
import json
import os
import re
import shutil
import sys

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Failure, Trace as TraceBase, check, fresh_folder, launch, main  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURE = "GalleryImageName.png"
DESIGN = (640, 960)

# What the girls of the three choices wear, by category, as the runner scripts apply them: the
# item number (1..6, page 2 for 4..6).
OUTFITS = {1: [1, 4, 2, 5, 3, 6], 2: [4, 3, 6, 1, 2, 5], 3: [1, 2, 3, 4, 5, 6]}
# What the whole-salon scripts (scripts/salon-girl*.salon) dress her in.
SALON_OUTFITS = {1: [2, 5, 3, 6, 1, 4], 2: [3, 1, 5, 2, 6, 4], 3: [6, 4, 1, 5, 3, 2]}
GIRL_NODES = {1: "Girl1", 2: "Girl3", 3: "Girl2"}

# The girls' item folders by category, for the choices 1, 2 and 3.
FOLDERS = {1: ["DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/", "DressUp/6/"],
           2: ["DressUp/G1/", "DressUp/G2/", "DressUp/G3/", "DressUp/G4/", "DressUp/5/", "DressUp/6/"],
           3: ["DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/"]}
SKINS = ["shirt", "pent", "bag", "shoe", "neckles", "braslet"]
# The seventh category, accessories ("item6", four pages): the layer of each kind on her, the items
# of each kind, and what each girl puts on after her outfit (one of each kind, the sunglasses among
# them, whose lenses the picture is searched for).
ACCESSORY_SKINS = ["hairThing", "headThing", "faceThing"]
ACCESSORY_KINDS = {"hairThing": (1, 2, 3, 4, 11), "headThing": (5, 6, 7), "faceThing": (8, 9, 10, 12)}
ACCESSORIES = {1: [11, 5, 8], 2: [3, 6, 8], 3: [8, 4, 7]}
LENS_COLOUR = (90, 61, 112)
EYES_BOX = (230, 270, 180, 90)
# Where the three slots of the open grid lie on the screen: the grid stands at (591.99, 465.64)
# with its centre as anchor and a 114.4 x 444.3 box, so its origin is at (534.79, 243.49).
SLOT_POINTS = ["591.99 599.24", "591.99 466.84", "591.99 332.60"]

# Boxes (x, y, width, height in picture pixels, y down) where the controls stand on the screen:
# the home, sound and camera buttons along the top, and the six category buttons in the column.
CONTROL_BOXES = [(40, 150, 40, 40), (130, 150, 40, 40), (564, 150, 40, 40)] + \
                [(45, 270 + 100 * k, 40, 40) for k in range(7)]
# Curtain in the top corners: nothing moves there and no control covers it.
STILL_BOXES = [(0, 0, 40, 60), (600, 0, 40, 60)]
# The end popup's home, book and replay buttons along the bottom: a child would tap them in her photo.
POPUP_BUTTON_BOXES = [(170, 856, 40, 40), (308, 856, 40, 40), (446, 856, 40, 40)]
# The ribbon of the end popup across the top.
POPUP_BOX = (220, 40, 200, 50)


class Trace(TraceBase):
    def logs(self, pattern):
        return [e["text"] for e in self.matching("log") if re.search(pattern, e.get("text", ""))]


class Picture:
    """A PNG read through cairo: size and pixels as (r, g, b)."""

    def __init__(self, path):
        check(os.path.exists(path), "no picture at %s" % path)
        surface = cairo.ImageSurface.create_from_png(path)
        self.width, self.height = surface.get_width(), surface.get_height()
        self.stride = surface.get_stride()
        self.data = bytes(surface.get_data())

    def pixel(self, x, y):
        i = y * self.stride + x * 4
        b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]  # ARGB32, little-endian
        return r, g, b

    def box(self, box):
        x0, y0, w, h = box
        return [self.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]

    def colours(self, step=4):
        return len({self.pixel(x, y) for y in range(0, self.height, step) for x in range(0, self.width, step)})


def difference(a, b, box):
    """Mean absolute difference of the two pictures over the box, 0..255."""
    pa, pb = a.box(box), b.box(box)
    return sum(abs(x - y) for p, q in zip(pa, pb) for x, y in zip(p, q)) / (3.0 * len(pa))


def run(args, program, name, script, girl=None, data=None, expect_rc=0, fresh=True):
    data = data or os.path.join(args.work, name + "-data")
    if fresh:
        fresh_folder(data)
    os.makedirs(data, exist_ok=True)
    env = dict(os.environ)
    env.pop("SALON_DRESS_GIRL", None)
    if girl:
        env["SALON_DRESS_GIRL"] = str(girl)
    done, trace_path = launch(program, args.work, name, script, data, env=env)
    if done.returncode != expect_rc:
        raise Failure("%s exited %d (wanted %d):\n%s" % (name, done.returncode, expect_rc, done.stderr[-600:]))
    return Trace(trace_path), data, done.stderr


def dress_script(items):
    """Applies one item of each category in turn; the grid's page is shared by every category."""
    lines = ["wait 2.5"]
    page = 0
    for category, item in enumerate(items):
        lines += ["tap @item%d" % category, "wait 0.6"]
        if (item - 1) // 3 != page:
            lines += ["tap @gridbtn0", "frames 1"]
            page = (item - 1) // 3
        lines += ["tap " + SLOT_POINTS[(item - 1) % 3], "wait 1"]
    return "\n".join(lines) + "\n"


def wear_script(items, page):
    """Accessory items (1..12) put on her, the grid's page `page` when it starts."""
    lines = []
    for item in items:
        lines += ["tap @item6", "wait 0.6"]
        lines += ["tap @gridbtn0", "frames 1"] * (((item - 1) // 3 - page) % 4)
        page = (item - 1) // 3
        lines += ["tap " + SLOT_POINTS[(item - 1) % 3], "wait 1"]
    return "\n".join(lines) + "\n"


def find_node(node, name):
    """The first node of that name depth-first below `node` (itself included), or None."""
    if node["name"] == name:
        return node
    for child in node.get("children", []):
        found = find_node(child, name)
        if found:
            return found
    return None


def dumped_girl(dump_path, girl_node):
    with open(dump_path, encoding="utf-8") as f:
        girl = find_node(json.load(f), girl_node)
    check(girl is not None, "no %s in the dump" % girl_node)
    return girl


def worn_accessories(dump_path, girl_node):
    """The picture of each accessory layer of the girl when it shows, else None."""
    girl = dumped_girl(dump_path, girl_node)
    layers = [find_node(girl, skin) for skin in ACCESSORY_SKINS]
    check(all(layers), "she has no layer of every accessory kind")
    return [n["picture"] if n["visible"] else None for n in layers]


def check_accessories(dump_path, girl, items):
    worn = worn_accessories(dump_path, GIRL_NODES[girl])
    wanted = [next(("DressUp/7/%d.png" % n for n in items if n in ACCESSORY_KINDS[s]), None) for s in ACCESSORY_SKINS]
    check(worn == wanted, "she wears the accessories %s, not %s" % (worn, wanted))


def lens_points(picture):
    x0, y0, w, h = EYES_BOX
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if sum(abs(p - q) for p, q in zip(picture.pixel(x, y), LENS_COLOUR)) < 30)


def worn_pictures(dump_path, girl_node):
    """The pictures of the six target skins of the girl, from a node dump."""
    girl = dumped_girl(dump_path, girl_node)
    return [(find_node(girl, skin) or {}).get("picture") for skin in SKINS]


def check_outfit(dump_path, girl, items):
    worn = worn_pictures(dump_path, GIRL_NODES[girl])
    wanted = ["%s%d.png" % (folder, item) for folder, item in zip(FOLDERS[girl], items)]
    check(worn == wanted, "she wears %s, not %s" % (worn, wanted))


def check_finished_picture(picture, with_controls, popup_up):
    check((picture.width, picture.height) == DESIGN,
          "the picture is %dx%d, not %dx%d" % (picture.width, picture.height, DESIGN[0], DESIGN[1]))
    check(picture.colours() > 500, "the picture is nearly blank (%d colours)" % picture.colours())
    for box in CONTROL_BOXES:
        d = difference(picture, with_controls, box)
        check(d > 25, "a control still shows in the picture at %s (difference %.1f)" % (box, d))
    for box in STILL_BOXES:
        d = difference(picture, with_controls, box)
        check(d < 2, "the picture differs from the screen where nothing moves, at %s (%.1f)" % (box, d))
    d = difference(picture, with_controls, POPUP_BOX)
    if popup_up:
        check(d < 8, "the end popup is not in the picture as on the screen (%.1f)" % d)
        for box in POPUP_BUTTON_BOXES:
            d = difference(picture, with_controls, box)
            check(d > 25, "a button of the end popup shows in the picture at %s (difference %.1f)" % (box, d))


def girl_case(girl):
    def case(args):
        script = dress_script(OUTFITS[girl]) + wear_script(ACCESSORIES[girl], (OUTFITS[girl][-1] - 1) // 3) + """
wait 0.5
expect node %s visible
expect node gameDone visible
dump @WORK@/girl%d-dressed.json
screenshot @WORK@/girl%d-popup.png
down @capture
expect node capture hidden
expect node item0 hidden
expect node grid hidden
expect store touchState false
up @capture
wait 0.5
expect node capture visible
expect node item0 visible
screenshot @WORK@/girl%d-after.png
""" % (GIRL_NODES[girl], girl, girl, girl)
        t, data, _ = run(args, args.runner, "girl%d" % girl, script, girl=girl)
        check(len(t.matching("effect", op="play", file="sounds/popup-come.mp3")) == 1, "the end popup came up once")
        check_outfit(os.path.join(args.work, "girl%d-dressed.json" % girl), girl, OUTFITS[girl])
        check_accessories(os.path.join(args.work, "girl%d-dressed.json" % girl), girl, ACCESSORIES[girl])
        captures = t.matching("capture", file=PICTURE)
        check(len(captures) == 1 and captures[0]["ok"], "one capture, written: %s" % captures)
        check(t.logs("the picture is saved: .*" + PICTURE), "the stage logs the saved picture")
        picture = Picture(os.path.join(data, PICTURE))
        screen = Picture(os.path.join(args.work, "girl%d-popup.png" % girl))
        check_finished_picture(picture, screen, popup_up=True)
        lenses = lens_points(picture)
        check(lenses > 1500, "the picture shows her sunglasses on %d points only" % lenses)
        # Every control is back on the screen after the shot, the sound button too.
        after = Picture(os.path.join(args.work, "girl%d-after.png" % girl))
        for box in CONTROL_BOXES:
            d = difference(after, screen, box)
            check(d < 8, "a control is missing after the shot at %s (difference %.1f)" % (box, d))
        # The temporary file of the engine is gone.
        stray = [n for n in os.listdir(data) if n not in (PICTURE, "gallery") and not n.startswith("salon-store")]
        check(not stray, "files left in the data folder: %s" % stray)
    return case


def second_picture_replaces_the_first(args):
    """One picture before dressing (no popup), one after (popup): the file holds the second."""
    script = "wait 2.5\ntap @capture\nwait 0.5\nscreenshot @WORK@/before.png\n" + dress_script(OUTFITS[1]) + \
        "wait 0.5\nscreenshot @WORK@/after.png\ntap @capture\nwait 0.5\n"
    t, data, _ = run(args, args.runner, "two-pictures", script, girl=1)
    check([c["ok"] for c in t.matching("capture", file=PICTURE)] == [True, True], "two captures, both written")
    picture = Picture(os.path.join(data, PICTURE))
    before = Picture(os.path.join(args.work, "before.png"))
    after = Picture(os.path.join(args.work, "after.png"))
    check(difference(picture, before, POPUP_BOX) > 25, "the picture still shows the first shot (no popup)")
    check(difference(picture, after, POPUP_BOX) < 8, "the picture shows the popup of the second shot")


def failed_picture(args):
    """A picture that cannot be written: the failure and its reason are logged, the controls come
    back, the gate reopens and the stage plays on; no file is left half-written."""
    data = os.path.join(args.work, "failed-data")
    if os.path.exists(data):
        shutil.rmtree(data)
    # A folder where the picture should go: the engine cannot rename its finished file onto it.
    os.makedirs(os.path.join(data, PICTURE))
    t, _, _ = run(args, args.runner, "failed", """
wait 2.5
tap @capture
wait 0.5
expect trace capture "ok":false
expect node capture visible
expect node item0 visible
expect node home visible
expect store touchState true
tap @item2
wait 0.6
expect trace effect sounds/selection.mp3
""", girl=3, data=data, fresh=False)
    captures = t.matching("capture", file=PICTURE)
    check(len(captures) == 1 and not captures[0]["ok"], "one capture, failed: %s" % captures)
    lines = t.logs("the picture could not be saved")
    check(len(lines) == 1 and len(lines[0]) > len("the picture could not be saved (%s): " % PICTURE),
          "the failure is logged with its reason: %s" % lines)
    check(not t.logs("the picture is saved"), "no success is logged")
    gate = [e["value"] for e in t.matching("store", key="touchState")]
    check(gate[-2:] == [False, True], "the gate closes for the shot and opens after it: %s" % gate)
    check(os.path.isdir(os.path.join(data, PICTURE)), "the folder in the way is left alone")
    stray = [n for n in os.listdir(data) if n not in (PICTURE, "gallery") and not n.startswith("salon-store")]
    check(not stray, "files left in the data folder: %s" % stray)
    kept = os.listdir(os.path.join(data, "gallery")) if os.path.isdir(os.path.join(data, "gallery")) else []
    check(kept in ([], ["thumbs"]), "the book kept something of a failed picture: %s" % kept)


def popup_choice(button, scene, more):
    def case(args):
        before = os.path.join(args.work, "popup-%s-before.json" % button)
        after = os.path.join(args.work, "popup-%s-after.json" % button)
        replay = scene == "GamePlaySceneDressUp"
        t, _, _ = run(args, args.runner, "popup-" + button, dress_script(OUTFITS[2]) +
                      wear_script(ACCESSORIES[2], (OUTFITS[2][-1] - 1) // 3) + """
wait 0.5
expect node gameDone visible
dump %s
tap @%s
wait 1
expect scene %s
%s%s""" % (before, button, scene, more, ("wait 2\ndump %s\n" % after) if replay else ""), girl=2)
        entered = t.matching("scene", name="GamePlaySceneDressUp", event="enter")
        check(len(entered) == (2 if replay else 1), "dress-up entries: %d" % len(entered))
        check_accessories(before, 2, ACCESSORIES[2])
        if replay:
            # Dressed again: the accessories start anew with the clothes.
            check_accessories(after, 2, [])
    return case


def popup_buttons_before_the_popup(args):
    """Taps where the hidden popup buttons lie do nothing before the popup came up."""
    t, _, _ = run(args, args.runner, "popup-early", dress_script(OUTFITS[1][:5]) + """
tap 190 84
tap 466 84
wait 1
expect scene GamePlaySceneDressUp
expect node gameDone hidden
""", girl=1)
    check(not t.matching("scene", event="exit"), "no scene was left")


def salon_case(girl):
    def case(args):
        script_file = os.path.join(HERE, "scripts", "salon-girl%d.salon" % girl)
        with open(script_file, encoding="utf-8") as f:
            script = f.read()
        dressed = os.path.join(args.work, "salon-girl%d-dressed.json" % girl)
        script = script.replace("expect node gameDone visible\n",
                                "expect node gameDone visible\ndump %s\n" % dressed, 1)
        t, data, _ = run(args, args.salon, "salon-girl%d" % girl, script)
        stand_ins = [e["name"] for e in t.matching("scene", event="enter") if "Placeholder" in e["name"]]
        check(not stand_ins, "stand-in scenes on the way: %s" % stand_ins)
        check(not t.logs("stands in"), "a stand-in logged: %s" % t.logs("stands in"))
        order = [e["name"] for e in t.matching("scene", event="enter")]
        chain = ["MainMenu", "GamePlaySceneLevelSelection", "GamePlaySceneHairSpa", "GamePlaySceneHairCut",
                 "GamePlaySceneHairColor", "GamePlaySceneMakeUp", "GamePlaySceneDressUp"]
        check(order[:len(chain)] == chain, "the scenes entered: %s" % order)
        check_outfit(dressed, girl, SALON_OUTFITS[girl])
        captures = t.matching("capture", file=PICTURE)
        check(len(captures) == 1 and captures[0]["ok"], "one capture, written")
        picture = Picture(os.path.join(data, PICTURE))
        check((picture.width, picture.height) == DESIGN and picture.colours() > 500, "the picture is whole")
    return case


CASES = {
    "girl1": girl_case(1),
    "girl2": girl_case(2),
    "girl3": girl_case(3),
    "two-pictures": second_picture_replaces_the_first,
    "failed-picture": failed_picture,
    "popup-home": popup_choice("home1", "MainMenu", ""),
    "popup-replay": popup_choice("replay", "GamePlaySceneDressUp",
                                 "expect node gameDone hidden\nexpect node Girl3 visible\n"),
    "popup-early": popup_buttons_before_the_popup,
    "salon-girl1": salon_case(1),
    "salon-girl2": salon_case(2),
    "salon-girl3": salon_case(3),
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner")))
