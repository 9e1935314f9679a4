#!/usr/bin/python3
"""End-to-end cases of the makeover a girl carries through the salon, on `salon --headless` from the
title: every stage is played to its end (or left early), a node dump and a screenshot are taken at
the end of each, and the dumps show the pictures she wears stage after stage. Two paths that differ
only in the hair colour and in one make-up item must lead to dress-up stages and finished pictures
that differ in exactly those. In each girl's run she wears an accessory of each kind, which the
dump, the finished picture and the book's copy show, and "dress again" takes them all off. The
`screenshots` case writes the strips of the README, `accessory-shots` each girl wearing an
accessory of each kind at the dress-up and in the end popup. Usage:
  makeover_e2e.py --salon BIN --work DIR --case NAME [--shots DIR]
Exit 0 passed, 1 failed."""
import json
import math
import os
import shutil
import subprocess
import sys

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Failure, check, fresh_folder, main, run_script  # noqa: E402

PICTURE = "GalleryImageName.png"
# The selection's card, the girl node the stages show and the number of her files, per choice.
CARD = {1: "g1", 2: "g2", 3: "g3"}
NODE = {1: "Girl1", 2: "Girl3", 3: "Girl2"}
FILES = {1: 1, 2: 3, 3: 2}
MAKEUP_SKINS = ["lips", "skinShade", "eyeShade", "lens", "eyeLashes"]
CLOTHES_SKINS = ["shirt", "pent", "bag", "shoe", "neckles", "braslet"]
# The accessories (the dress-up's seventh category, "item6"): twelve items on four pages, one
# layer of each kind on her; the items of each kind, and what each girl wears in her run (one of
# each kind, the sunglasses for all).
ACCESSORY_SKINS = ["hairThing", "headThing", "faceThing"]
ACCESSORY_KINDS = {"hairThing": (1, 2, 3, 4, 11), "headThing": (5, 6, 7), "faceThing": (8, 9, 10, 12)}
ACCESSORY_PAGES = 4
ACCESSORIES = {1: [1, 6, 8], 2: [4, 5, 8], 3: [2, 7, 8]}
# The sunglasses' lenses, and a box over both on the screen (all girls' eyes lie within it).
LENS_COLOUR = (90, 61, 112)
EYES_BOX = (230, 270, 180, 90)
DRESS_FOLDERS = {1: ["DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/", "DressUp/6/"],
                 2: ["DressUp/G1/", "DressUp/G2/", "DressUp/G3/", "DressUp/G4/", "DressUp/5/", "DressUp/6/"],
                 3: ["DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/"]}
# The open grids' three slots on the screen, make-up and dress-up.
MAKEUP_SLOTS = ["576.44 622.18", "576.44 496.07", "576.44 370.41"]
DRESS_SLOTS = ["591.99 599.24", "591.99 466.84", "591.99 332.60"]
HAIR_STROKE_CENTRE = (330, 640)
# In the finished picture (640 x 960, y down): her head with her hair, and her mouth. The dress-up
# girl stands at (328, 40) with her feet there; the head is drawn 600..990 girl units above them.
HEAD_BOX = (130, 60, 390, 380)    # x, y, width, height
MOUTH_BOX = (296, 344, 66, 48)

# --- the script pieces ----------------------------------------------------------------------------


def shot(name):
    return "screenshot @WORK@/%s.png\ndump @WORK@/%s.json\n" % (name, name)


def choose(choice):
    return "wait 2\ntap @Play\nwait 1.5\nexpect scene GamePlaySceneLevelSelection\ntap @%s\nwait 1\n" % CARD[choice]


SPA = ("expect scene GamePlaySceneHairSpa\nwait 1\n" + shot("spa-start") + "wait 2.2\n"
       "drag @shampo @shampo1 1\nwait 6.6\n"
       "drag @handDown 420 720 4\nwait 1.2\ndrag @handDown 300 730 3.5\nwait 0.5\n"
       "drag @shower @shower1 1\nwait 7.6\ntap @Later\nwait 1\ndrag @dryer @dryer1 1\nwait 10.2\n" + shot("spa"))


def comb(moves):
    lines = ["down @comb", "frames 1"]
    for i in range(16):
        lines += ["move %.1f %.1f" % (500 + (360 - 500) * i / 15.0, 133 + (640 - 133) * i / 15.0), "frames 1"]
    for i in range(moves):
        lines += ["move %.1f %.1f" % (360 + 110 * math.sin(i * 0.35), 640 + 80 * math.sin(i * 0.13)), "frames 1"]
    return "\n".join(lines) + "\nup 360 640\n"


CUT = ("tap @next\nwait 1\nexpect scene GamePlaySceneHairCut\nwait 4.5\n"
       "drag @scessor 214 610 1\nwait 6.7\n" + comb(240) + "wait 3\n" + shot("cut"))


def stroke(count):
    lines = []
    cx, cy = HAIR_STROKE_CENTRE
    for i in range(count):
        a = i / 9.0
        lines += ["move %.1f %.1f" % (cx + 110 * math.sin(a), cy + 80 * math.sin(a / 2.3)), "frames 1"]
    return "\n".join(lines) + "\n"


def colour_stage(colour, strokes=205):
    """The whole hair colour stage with `colour`; fewer strokes leave the colouring short of done."""
    return ("tap @next\nwait 1\nexpect scene GamePlaySceneHairColor\nwait 2.2\n"
            "tap @bottle\nwait 1.8\ntap @color%d\nwait 1.9\ntap @jug\nwait 5.4\ntap @bottle\nwait 4.3\n"
            "tap @brush\nwait 4.4\ndown @brush0\nframes 1\n" % colour + stroke(strokes) +
            "up %d %d\nwait 4.6\n" % HAIR_STROKE_CENTRE + shot("colour"))


def apply(items, slots):
    """(category, item) pairs: open the category, turn to the item's page, tap it, let it land."""
    lines, shown = [], 0
    for category, item in items:
        page, slot = divmod(item - 1, 3)
        lines += ["tap @item%d" % category, "wait 0.6"]
        lines += ["tap @gridbtn0", "frames 2"] * ((page - shown) % 2)
        lines += ["tap %s" % slots[slot], "wait 0.9"]
        shown = page
    return "\n".join(lines) + "\n"


def wear(items, shown=0):
    """Accessory items (1..12), the grid on page `shown`: the category, the item's page, the item.
    The last one on the third or fourth page, so that a garment opened next shows its first page."""
    lines = []
    for item in items:
        page, slot = divmod(item - 1, 3)
        lines += ["tap @item6", "wait 0.6"]
        lines += ["tap @gridbtn0", "frames 2"] * ((page - shown) % ACCESSORY_PAGES)
        lines += ["tap %s" % DRESS_SLOTS[slot], "wait 0.9"]
        shown = page
    return "\n".join(lines) + "\n"


def makeup_stage(items):
    return ("tap @next\nwait 1\nexpect scene GamePlaySceneMakeUp\nwait 2\n" +
            apply(list(enumerate(items)), MAKEUP_SLOTS) + "wait 3.5\n" + shot("makeup"))


def dress_stage(items, accessories=()):
    """The accessories first, then the garments; a picture with the popup up; with accessories,
    "dress again" and a second picture of her in her new stage."""
    script = ("tap @next\nwait 1\nexpect scene GamePlaySceneDressUp\nwait 2.2\n" + wear(accessories) +
              apply(list(enumerate(items)), DRESS_SLOTS) + "wait 3.5\n" + shot("dress") +
              "tap @capture\nwait 0.5\nexpect trace capture %s\n" % PICTURE)
    if accessories:
        script += ("wait 1\ntap @replay\nwait 1.5\nexpect scene GamePlaySceneDressUp\nwait 2.2\n" + shot("again") +
                   "tap @capture\nwait 1\n")
    return script


def whole_salon(choice, colour, makeup, outfit, accessories=()):
    return (choose(choice) + SPA + CUT + colour_stage(colour) + makeup_stage(makeup) +
            dress_stage(outfit, accessories))


# --- reading what came out -------------------------------------------------------------------------


class Dump:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.root = json.load(f)

    def find(self, name, under=None):
        def walk(n):
            if n["name"] == name:
                return n
            for c in n.get("children", []):
                found = walk(c)
                if found:
                    return found
            return None
        found = walk(under or self.root)
        check(found is not None, "no %s in the dump" % name)
        return found

    def girl(self, choice):
        return self.find(NODE[choice])

    def skin(self, choice, name):
        return self.find(name, self.girl(choice))

    def worn(self, choice, name):
        """The picture of a skin when it shows, else None."""
        s = self.skin(choice, name)
        return s["picture"] if s["visible"] and s["opacity"] > 0 else None


class Picture:
    def __init__(self, path):
        check(os.path.exists(path), "no picture at %s" % path)
        surface = cairo.ImageSurface.create_from_png(path)
        self.width, self.height, self.stride = surface.get_width(), surface.get_height(), surface.get_stride()
        self.data = bytes(surface.get_data())

    def pixel(self, x, y):
        i = y * self.stride + x * 4
        return self.data[i + 2], self.data[i + 1], self.data[i]


def differing(a, b, step=2):
    """The points (x, y) where two pictures of one size differ clearly."""
    check((a.width, a.height) == (b.width, b.height), "the pictures differ in size")
    return [(x, y) for y in range(0, a.height, step) for x in range(0, a.width, step)
            if sum(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))) > 24]


def inside(point, box):
    x, y = point
    return box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]


class Run:
    """One whole-salon run in its own work folder."""

    def __init__(self, args, name, script, seed=5):
        self.work = fresh_folder(os.path.join(args.work, name))
        os.makedirs(self.work)
        self.data = os.path.join(self.work, "data")
        os.makedirs(self.data)
        self.trace = run_script(args.salon, self.work, name, script, self.data, seed=seed, timeout=300)

    def dump(self, stage):
        return Dump(os.path.join(self.work, stage + ".json"))

    def picture(self, name):
        return Picture(os.path.join(self.work, name + ".png") if name != "finished" else
                       os.path.join(self.data, PICTURE))


# --- the cases -------------------------------------------------------------------------------------


def hair_of(dump, choice):
    """The hair she shows: the colour stage's new hair once it is painted on, else her hair."""
    girl = dump.girl(choice)
    bone = dump.find("hairBone", girl)
    kids = {c["name"]: c for c in bone["children"]}
    new = kids.get("hair1")
    if new and new["visible"] and new["opacity"] == 255:
        return new["picture"]
    hair = kids["hair"]
    return hair["picture"] if hair["visible"] else None


def lens_points(picture, box=EYES_BOX):
    """How many points of the box show the sunglasses' lenses."""
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if sum(abs(p - q) for p, q in zip(picture.pixel(x, y), LENS_COLOUR)) < 30)


def kept_pictures(run):
    folder = os.path.join(run.data, "gallery")
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png")) if os.path.isdir(folder) else []
    return [Picture(os.path.join(folder, n)) for n in names]


def check_accessories(run, choice, accessories):
    """What she wears of the accessories at the dress-up, in the finished picture and in the book;
    after "dress again", nothing of them."""
    dress, again = run.dump("dress"), run.dump("again")
    wanted = [next("DressUp/7/%d.png" % n for n in accessories if n in ACCESSORY_KINDS[s]) for s in ACCESSORY_SKINS]
    worn = [dress.worn(choice, s) for s in ACCESSORY_SKINS]
    check(worn == wanted, "she wears the accessories %s, not %s" % (worn, wanted))
    worn_again = [again.worn(choice, s) for s in ACCESSORY_SKINS]
    check(worn_again == [None] * 3, "dressed again she still wears %s" % worn_again)
    check(all(again.worn(choice, s) in (None, "Armatures/girl%d/stage/%s.png" % (FILES[choice], s))
              for s in ("shirt", "pent", "shoe")) and not any(again.worn(choice, s) for s in ("bag", "neckles")),
          "dressed again, her clothes start anew")
    kept = kept_pictures(run)
    check(len(kept) == 2, "the book keeps %d pictures, not the two taken" % len(kept))
    with_them, without = lens_points(kept[0]), lens_points(kept[1])
    check(with_them > 1500, "the book's first picture shows the sunglasses on %d points only" % with_them)
    check(without < 50, "the picture after dressing again shows lenses on %d points" % without)
    finished = lens_points(run.picture("finished"))
    check(finished < 50, "the newest finished picture is the one after dressing again (%d lens points)" % finished)


def check_carried(args, choice, colour, makeup, outfit, accessories=()):
    run = Run(args, "carried-%d" % choice, whole_salon(choice, colour, makeup, outfit, accessories))
    g = FILES[choice]
    own, cut, coloured = ("Armatures/girl%d/stage/hair.png" % g, "Armatures/girl%d/stage/hairCut.png" % g,
                          "hair/%d/%d.png" % (g, colour))
    expected = {"spa-start": own, "spa": own, "cut": cut, "colour": coloured, "makeup": coloured, "dress": coloured}
    for stage, hair in expected.items():
        d = run.dump(stage)
        check(hair_of(d, choice) == hair, "%s: her hair is %s, not %s" % (stage, hair_of(d, choice), hair))
    spa_start, spa = run.dump("spa-start"), run.dump("spa")
    check(spa_start.worn(choice, "dust") and not spa.worn(choice, "dust"), "the spa washes the dust off")
    done_cut = run.dump("cut")
    for layer in ("roughHair", "combHair"):
        check(done_cut.skin(choice, layer)["opacity"] == 0, "the cut leaves no %s" % layer)
    wanted_makeup = ["MakeUp/%d/%d.png" % (c + 1, n) for c, n in enumerate(makeup)]
    for stage in ("makeup", "dress"):
        d = run.dump(stage)
        worn = [d.worn(choice, s) for s in MAKEUP_SKINS]
        check(worn == wanted_makeup, "%s: her make-up is %s, not %s" % (stage, worn, wanted_makeup))
    dress = run.dump("dress")
    worn = [dress.worn(choice, s) for s in CLOTHES_SKINS]
    wanted = ["%s%d.png" % (f, n) for f, n in zip(DRESS_FOLDERS[choice], outfit)]
    check(worn == wanted, "she wears %s, not %s" % (worn, wanted))
    check(dress.find("gameDone")["visible"], "the end popup is up")
    if accessories:
        check_accessories(run, choice, accessories)
    return run


def carried(choice):
    def case(args):
        check_carried(args, choice, colour=[4, 1, 6][choice - 1], makeup=[2, 3, 5, 4, 6],
                      outfit=[2, 5, 3, 6, 1, 4], accessories=ACCESSORIES[choice])
    return case


def two_paths(args):
    """The same salon twice, but for the colour (2 against 5) and the lipstick (1 against 3, on the
    same page of the grid, so that both runs take the same frames and their sparkles match)."""
    choice = 1
    a = check_carried(args, choice, 2, [1, 3, 5, 4, 6], [2, 5, 3, 6, 1, 4])
    b_script = whole_salon(choice, 5, [3, 3, 5, 4, 6], [2, 5, 3, 6, 1, 4])
    b = Run(args, "carried-b", b_script)
    da, db = a.dump("dress"), b.dump("dress")
    girl_a, girl_b = da.girl(choice), db.girl(choice)

    def pictures(node, path=""):
        here = path + "/" + node["name"]
        out = {here: (node.get("picture"), node["visible"])}
        for c in node.get("children", []):
            out.update(pictures(c, here))
        return out
    pa, pb = pictures(girl_a), pictures(girl_b)
    check(pa.keys() == pb.keys(), "the two girls have the same nodes")
    changed = sorted(k.rsplit("/", 1)[1] for k in pa if pa[k] != pb[k])
    check(changed == ["hair", "lips"], "the dress-up girls differ in %s, not in her hair and lips only" % changed)
    check(pa["/Girl1/centerBone/faceBone/hairBone/hair"][0] == "hair/1/2.png" and
          pb["/Girl1/centerBone/faceBone/hairBone/hair"][0] == "hair/1/5.png", "the two colours")

    for name in ("dress", "finished"):
        pic_a, pic_b = a.picture(name), b.picture(name)
        diff = differing(pic_a, pic_b)
        check(diff, "%s: the two pictures are the same" % name)
        outside = [p for p in diff if not inside(p, HEAD_BOX)]
        check(not outside, "%s: the pictures differ outside her head, at %s" % (name, outside[:5]))
        check(any(inside(p, MOUTH_BOX) for p in diff), "%s: the lipstick differs" % name)
        hair_only = [p for p in diff if not inside(p, MOUTH_BOX)]
        check(len(hair_only) > 2000, "%s: the hair differs (%d points)" % (name, len(hair_only)))


def early_leave(args):
    """Left early: the cut skipped, the colour half painted, then next: the make-up stage shows her
    her hair in the colour painted so far; a second visit after a new choice (the same
    girl again) starts empty."""
    choice = 2
    g = FILES[choice]
    script = (choose(choice) + "wait 1\n" + "tap @next\nwait 1\nexpect scene GamePlaySceneHairCut\nwait 1\n" +
              colour_stage(3, strokes=60).replace(shot("colour"), "") +
              "tap @next\nwait 1\nexpect scene GamePlaySceneMakeUp\nwait 1\n" + shot("makeup") +
              "tap @next\nwait 1\nexpect scene GamePlaySceneDressUp\nwait 2.2\n" + shot("dress") +
              "tap @home\nwait 1.5\nexpect scene GamePlaySceneLevelSelection\ntap @%s\nwait 1\n" % CARD[choice] +
              "tap @next\nwait 1\ntap @next\nwait 1\ntap @next\nwait 1\ntap @next\nwait 1\n"
              "expect scene GamePlaySceneDressUp\nwait 1\n" + shot("again"))
    run = Run(args, "early-leave", script)
    for stage in ("makeup", "dress"):
        d = run.dump(stage)
        check(hair_of(d, choice) == "hair/%d/3.png" % g, "%s: the colour she had so far: %s" % (stage, hair_of(d, choice)))
        check(all(d.worn(choice, s) in (None, "Armatures/girl%d/stage/%s.png" % (g, s)) for s in MAKEUP_SKINS),
              "%s: no make-up yet" % stage)
    again = run.dump("again")
    check(hair_of(again, choice) == "Armatures/girl%d/stage/hair.png" % g, "a new choice starts her afresh")


def screenshots(args):
    """The strips: each girl at the end of every stage, from dusty hair to the finished picture,
    and the finished picture of girl 1."""
    check(args.shots, "--shots names the folder of the strips")
    os.makedirs(args.shots, exist_ok=True)
    plans = {1: (1, [3, 2, 5, 4, 3], [2, 5, 3, 6, 1, 4]), 2: (2, [2, 4, 1, 3, 6], [3, 1, 5, 2, 6, 4]),
             3: (4, [5, 1, 6, 4, 2], [6, 4, 1, 5, 3, 2])}
    for choice, (colour, makeup, outfit) in plans.items():
        run = check_carried(args, choice, colour, makeup, outfit)
        frames = [os.path.join(run.work, s + ".png") for s in ("spa-start", "spa", "cut", "colour", "makeup", "dress")]
        frames.append(os.path.join(run.data, PICTURE))
        captions = ["she comes in", "hair spa: washed", "hair cut: new cut", "hair colour", "make-up",
                    "dress-up", "the finished picture"]
        strip = os.path.join(args.shots, "makeover-girl%d.png" % choice)
        command = ["convert"]
        for frame, caption in zip(frames, captions):
            command += ["(", frame, "-resize", "320x480", "-background", "white", "-gravity", "south",
                        "-splice", "0x34", "-font", "DejaVu-Sans", "-pointsize", "19", "-fill", "#4a2c3a",
                        "-annotate", "+0+7", caption, "-bordercolor", "white", "-border", "4", ")"]
        subprocess.run(command + ["+append", strip], check=True)
        if choice == 1:
            shutil.copyfile(os.path.join(run.data, PICTURE), os.path.join(args.shots, "makeover-finished.png"))


def accessory_shots(args):
    """Each girl, her new cut in her colour, wearing an accessory of each kind at the dress-up, and
    another of each kind (each replacing the first) over her outfit in the end popup:
    girl<n>-dressup.png and girl<n>-popup.png in the --shots folder."""
    check(args.shots, "--shots names the folder of the pictures")
    os.makedirs(args.shots, exist_ok=True)
    # choice: (colour, make-up, outfit, accessories at the dress-up, accessories in the popup)
    plans = {1: (1, [3, 2, 5, 4, 3], [2, 5, 3, 6, 1, 4], [11, 6, 9], [3, 7, 12]),
             2: (2, [2, 4, 1, 3, 6], [3, 1, 5, 2, 6, 4], [1, 6, 10], [3, 5, 8]),
             3: (4, [5, 1, 6, 4, 2], [6, 4, 1, 5, 3, 2], [4, 6, 12], [2, 7, 9])}
    for choice, (colour, makeup, outfit, first, second) in plans.items():
        last_page = (outfit[-1] - 1) // 3
        script = (choose(choice) + SPA + CUT + colour_stage(colour) + makeup_stage(makeup) +
                  "tap @next\nwait 1\nexpect scene GamePlaySceneDressUp\nwait 2.2\n" + wear(first) +
                  "wait 2.6\n" + shot("accessories") + apply(list(enumerate(outfit)), DRESS_SLOTS) +
                  wear(second, shown=last_page) + "wait 3\n" + shot("popup"))
        run = Run(args, "accessory-shots-%d" % choice, script)
        for stage, kept in (("accessories", first), ("popup", second)):
            d = run.dump(stage)
            worn = [d.worn(choice, s) for s in ACCESSORY_SKINS]
            wanted = [next("DressUp/7/%d.png" % n for n in kept if n in ACCESSORY_KINDS[s]) for s in ACCESSORY_SKINS]
            check(worn == wanted, "%s: she wears %s, not %s" % (stage, worn, wanted))
        check(run.dump("popup").find("gameDone")["visible"], "the end popup is up")
        for stage, name in (("accessories", "dressup"), ("popup", "popup")):
            shutil.copyfile(os.path.join(run.work, stage + ".png"),
                            os.path.join(args.shots, "girl%d-%s.png" % (choice, name)))


CASES = {"girl1": carried(1), "girl2": carried(2), "girl3": carried(3), "two-paths": two_paths,
         "early-leave": early_leave, "screenshots": screenshots, "accessory-shots": accessory_shots}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon",), optional=("shots",)))
