#!/usr/bin/python3
"""End-to-end cases of the hair cut stage through the script interface of `salon --headless` and of
the cut runner (which starts at the hair cut with the girl the data folder holds), checked on the
JSON-lines trace and the tree dump. The girl is chosen the way a player does: `salon` from the
title, "Play", a girl on the selection stage; the cut runner then goes on with the same data folder.
Usage:
  cut_e2e.py --salon BIN --runner BIN --assets DIR --work DIR --case NAME [--shots DIR]
Exit 0 passed, 1 failed."""
import json
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Trace as TraceBase, check, fresh_folder, main, run_script  # noqa: E402

FPS = 30
# The selection's node of each stored choice, and the girl the stages show for it.
PICK = {1: ("g1", "Girl1", 1), 2: ("g2", "Girl3", 3), 3: ("g3", "Girl2", 2)}
HAIR = "/centerBone/faceBone/hairBone/"


class Trace(TraceBase):
    def frame_of(self, kind, **fields):
        i = self.first(kind, **fields)
        check(i >= 0, "no %s event with %s" % (kind, fields))
        return self.events[i]["f"]

    def frames_of(self, kind, **fields):
        return [self.events[i]["f"] for i in self.find(kind, **fields)]

    def plays(self, file):
        return self.frames_of("effect", op="play", file=file)


class Dump:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.root = json.load(f)

    def node(self, path):
        """A node by a path of names from the stage layout's root ("HairCut")."""
        found = []

        def walk(n):
            if n["name"] == "HairCut":
                found.append(n)
            for c in n["children"]:
                walk(c)
        walk(self.root)
        check(found, "no HairCut tree in the dump")
        n = found[0]
        for name in path.split("/"):
            kids = [c for c in n["children"] if c["name"] == name]
            check(kids, "no %s in the dump (at %s)" % (path, name))
            n = kids[0]
        return n

    def top(self, name):
        layer = self.root["children"][0]
        kids = [c for c in layer["children"] if c["name"] == name]
        check(kids, "no %s in the layer" % name)
        return kids[0]


def run(args, program, name, script, data=None, fresh=True):
    data = data or os.path.join(args.work, name + "-data")
    if fresh:
        fresh_folder(data)
    return run_script(program, args.work, name, script, data, trace_type=Trace, assets=args.assets)


def pick_girl(args, name, stored):
    """Title, Play, the girl on the selection stage: "selecChar" lands in the data folder."""
    data = os.path.join(args.work, name + "-data")
    t = run(args, args.salon, name + "-pick", """
wait 2
tap @Play
wait 1
expect scene GamePlaySceneLevelSelection
tap @%s
wait 1
expect store selecChar %d
""" % (PICK[stored][0], stored), data=data)
    check(t.first("store", key="selecChar", value=stored) >= 0, "the choice is stored")
    return data


def comb_lines(moves):
    """The comb picked up, carried onto the hair, then rubbed to and fro, a move a frame."""
    lines = ["down @comb", "frames 1"]
    for i in range(1, 16):
        lines += ["move %.1f %.1f" % (500 + (360 - 500) * i / 15.0, 133 + (640 - 133) * i / 15.0), "frames 1"]
    for i in range(moves):
        lines += ["move %.1f %.1f" % (360 + 110 * math.sin(i * 0.35), 640 + 80 * math.sin(i * 0.13)), "frames 1"]
    return lines


def at(seconds):
    return int(round(seconds * FPS))


def near(frame, expected, slack=2):
    return abs(frame - expected) <= slack


def check_entry(t):
    """Set-up asks for ads, the entry runs the loading step, the intro follows the fade."""
    enter = t.first("scene", name="GamePlaySceneHairCut", event="enter")
    check(enter >= 0, "the hair cut entered")
    banner = [i for i in t.find("bridge", method="showAd") if t.events[i]["args"] == [1]]
    check(banner and banner[-1] < enter, "showAds(1) in the set-up, before the entry")
    load = [i for i in t.find("bridge", method="loadAd") if t.events[i]["args"] == [2]]
    show = [i for i in t.find("bridge", method="showAd") if t.events[i]["args"] == [2]]
    check(load and show and enter < load[-1] < show[-1], "the loading step asks to load and then show the interstitial")
    check(t.first("log", text="i am back form hell") > load[-1], "the overlay's bar fills")
    bb = [t.events[i]["value"] for i in t.find("store", key="BigBannerload")]
    check(bb[-2:] == [False, True], "the panel is taken down")
    done = t.events[t.first("scene", name="GamePlaySceneHairCut", event="transition-done")]["f"]
    breathing = t.frame_of("animation", node="HairCut", name="Breathing")
    tools = t.frame_of("animation", node="HairCut", name="btnIn")
    scissors = t.frame_of("animation", node="HairCut", name="scessor")
    check(near(breathing - done, at(1)) and near(tools - done, at(2)) and near(scissors - done, at(4)),
          "intro at 1, 2 and 4 s after the fade: %d %d %d from %d" % (breathing, tools, scissors, done))
    return done


def playthrough(args):
    """Girl 1 from start to completion, with the four screenshots."""
    data = pick_girl(args, "playthrough", 1)
    lines = ["wait 4.5", "expect scene GamePlaySceneHairCut", "screenshot @WORK@/cut-girl1-start.png",
             "dump @WORK@/start.json",
             "drag @scessor 214 610 1", "wait 1.7", "screenshot @WORK@/cut-girl1-midcut.png", "wait 5",
             "dump @WORK@/cut.json"]
    lines += comb_lines(120) + ["up 360 640", "wait 1"] + comb_lines(100)
    lines += ["screenshot @WORK@/cut-girl1-combing.png"] + ["up 360 640", "wait 0.2"] + comb_lines(30)
    lines += ["up 360 640", "wait 0.5", "screenshot @WORK@/cut-girl1-combed.png", "wait 2.5",
              "screenshot @WORK@/cut-girl1-done.png", "dump @WORK@/done.json"]
    for k in range(8):
        lines += ["wait 0.15", "dump @WORK@/pulse%d.json" % k]
    t = run(args, args.runner, "playthrough", "\n".join(lines) + "\n", data=data, fresh=False)
    check_entry(t)

    touches = t.find("log", text=" _ 1  _ e = 0")
    check(len(touches) >= 4, "every touch logs the gate and busy flag")
    pick = t.plays("sounds/scissor.mp3")
    check(len(pick) == 1, "one snip as the scissors are picked up")
    cutting = t.find("effect", op="play", file="sounds/scessor.mp3")
    check(len(cutting) == 1 and t.events[cutting[0]]["loop"], "the cutting loop, once")
    move = t.frame_of("animation", node="HairCut", name="scessorMove")
    check(near(t.events[cutting[0]]["f"], move, 0), "the loop starts with the scissors' work")
    stops = [f for f in t.frames_of("effect", op="stop-all") if f > move]
    check(stops and near(stops[0] - move, at(4.66)), "the loop stops 4.86 s after the drop")
    explosions = t.frames_of("particle", op="burst", file="particles/explosionN.plist")
    check(len(explosions) == 1 and near(explosions[0] - move, at(5.66)), "the burst 5.86 s after the drop")
    comb_offered = [f for f in t.frames_of("animation", node="HairCut", name="comb") if f > move][0]
    check(near(comb_offered - move, at(6.16)), "the comb is offered 6.36 s after the drop")
    cut = Dump(os.path.join(args.work, "cut.json"))
    check(cut.node("Girl1" + HAIR + "roughHair")["opacity"] == 0, "the rough ends are gone after the cut")
    check(cut.node("Girl1" + HAIR + "combHair")["opacity"] == 255, "the messy layer is untouched by the cut")

    close = t.frame_of("animation", node="HairCut", name="close")
    completions = t.plays("sounds/completion.mp3")
    check(len(completions) == 2 and completions[1] == close, "completion sound as the combing completes")
    combs = t.plays("sounds/comb.mp3")
    check(len(combs) == 11, "a combing sound every 20th of 235 overlapping moves: %d" % len(combs))
    interrupted = [f for f in t.frames_of("animation", node="pointingHand", name="comb")]
    check(len(interrupted) >= 3, "the hand hint on each pick-up and after each interrupted combing")
    cheer = t.plays("sounds/exp6.mp3")
    congrats = t.plays("sounds/congratulation2.mp3")
    check(len(cheer) == 1 and near(cheer[0] - close, at(1.2)), "the cheer 1.2 s after completion")
    check(len(congrats) == 1 and near(congrats[0] - close, at(2.2)), "congratulations 2.2 s after completion")
    ends = t.frames_of("particle", op="burst", file="particles/endScene.plist")
    check(len(ends) == 2 and ends[0] == close and near(ends[1] - close, at(2.2)), "two celebration bursts")

    done = Dump(os.path.join(args.work, "done.json"))
    check(done.node("Girl1" + HAIR + "combHair")["opacity"] == 0, "the messy layer is gone")
    check(done.node("Girl1" + HAIR + "combHair1")["opacity"] == 20, "the second layer keeps about 20")
    check(not done.node("comb1")["visible"] and done.node("comb")["visible"], "the resting comb is back")
    scales = [Dump(os.path.join(args.work, "pulse%d.json" % k)).top("next")["scaleX"] for k in range(8)]
    check(max(scales) > 1.02, "the next button pulses after completion: %s" % scales)
    start = Dump(os.path.join(args.work, "start.json"))
    check(start.node("Girl1")["visible"] and not start.node("Girl2")["visible"], "girl 1 is shown")
    check(not start.node("comb1")["visible"] and start.node("comb")["visible"], "the carried comb waits hidden")
    for layer in ("roughHair", "combHair", "combHair1"):
        check(start.node("Girl1" + HAIR + layer)["opacity"] == 255, layer + " starts opaque")
    copy_shots(args, ["cut-girl1-start.png", "cut-girl1-midcut.png", "cut-girl1-combed.png", "cut-girl1-done.png"])


def start_case(stored):
    def case(args):
        node, girl, number = PICK[stored][0], PICK[stored][1], PICK[stored][2]
        name = "start-" + node
        data = pick_girl(args, name, stored)
        shot = "cut-girl%d-start.png" % number
        t = run(args, args.runner, name, """
wait 4.5
expect scene GamePlaySceneHairCut
expect node %s visible
screenshot @WORK@/%s
dump @WORK@/%s.json
""" % (girl, shot, name), data=data, fresh=False)
        check_entry(t)
        d = Dump(os.path.join(args.work, name + ".json"))
        for other in ("Girl1", "Girl2", "Girl3"):
            check(d.node(other)["visible"] == (other == girl), "only %s is shown (%s)" % (girl, other))
        rough = d.node(girl + HAIR + "roughHair")
        check(rough["picture"] == "Armatures/girl%d/stage/roughHair.png" % number, "her own rough hair")
        copy_shots(args, [shot])
    return case


def default_girl(args):
    """No choice stored: the second girl."""
    t = run(args, args.runner, "default-girl", """
wait 1
expect node Girl2 visible
dump @WORK@/default.json
""")
    check(t.first("scene", name="GamePlaySceneHairCut", event="enter") >= 0, "the stage entered")
    d = Dump(os.path.join(args.work, "default.json"))
    check(not d.node("Girl1")["visible"] and not d.node("Girl3")["visible"], "only Girl2 is shown")


def short_drag(args):
    """Scissors let go short of the spot glide home; 0.7 s later they are offered again with the hand."""
    t = run(args, args.runner, "short-drag", """
wait 4.5
drag @scessor 320 300 0.5
wait 0.3
dump @WORK@/gliding.json
wait 1
dump @WORK@/back.json
""")
    hands = t.frames_of("animation", node="pointingHand", name="scessor")
    offers = t.frames_of("animation", node="HairCut", name="scessor")
    check(len(hands) == 3 and hands[0] == offers[0], "the hand as the step opens, on pick-up and after the release")
    release = hands[1:]
    check(len(offers) == 2 and near(offers[1] - release[0], at(0.5) + at(0.7), 3), "offered again after the glide")
    check(not t.plays("sounds/scessor.mp3"), "no cutting")
    back = Dump(os.path.join(args.work, "back.json")).node("scessor")
    check(abs(back["x"] - 146.41) < 0.5 and abs(back["y"] - 99.24) < 0.5, "the scissors rest at (146.41, 99.24)")
    glide = Dump(os.path.join(args.work, "gliding.json")).node("scessor")
    check(abs(glide["x"] - 146.41) > 1, "still on the way 0.3 s after the release")


def next_mid_cut(args):
    t = run(args, args.runner, "next-mid-cut", """
wait 4.5
drag @scessor 214 610 1
wait 1.5
tap @next
wait 1
expect scene GamePlaySceneHairColor
""")
    tap = t.find("log", text=" _ 1  _ e = 0")[-1]
    stop = [i for i in t.find("effect", op="stop-all") if i > tap][0]
    sounds = [i for i in t.find("effect", op="play", file="sounds/selection.mp3") if i > tap]
    check(len(sounds) >= 2 and sounds[0] < stop < sounds[1], "touch sound, effects stopped, leaving sound")
    colour = t.first("scene", name="GamePlaySceneHairColor", event="enter")
    check(colour > stop, "the hair colour stage follows")
    check(not [f for f in t.frames_of("particle", op="burst", file="particles/explosionN.plist")],
          "the cut's later steps never come")
    check(t.first("scene", name="GamePlaySceneHairCut", event="exit") > colour, "the hair cut goes after the fade")


def home_early(args):
    t = run(args, args.runner, "home-early", """
wait 1
tap @home
wait 1
expect scene MainMenu
""")
    tap = t.find("log", text=" _ 1  _ e = 0")[-1]
    stop = [i for i in t.find("effect", op="stop-all") if i > tap]
    check(stop, "effects stopped")
    check(not [i for i in t.find("effect", op="play", file="sounds/selection.mp3") if i > stop[0]],
          "the home button leaves silently")
    check(t.first("animation", node="HairCut", name="btnIn") < 0, "the intro stops with the stage")


def from_title(args):
    """The whole chain: title, selection, hair spa, its next button, the hair cut."""
    t = run(args, args.salon, "from-title", """
wait 2
tap @Play
wait 1
expect scene GamePlaySceneLevelSelection
tap @g2
wait 1
expect scene GamePlaySceneHairSpa
tap @next
wait 1
expect scene GamePlaySceneHairCut
wait 4
expect node Girl3 visible
""")
    check_entry(t)


def copy_shots(args, names):
    for name in names:
        path = os.path.join(args.work, name)
        with open(path, "rb") as f:
            check(f.read(8) == b"\x89PNG\r\n\x1a\n", name + " is a PNG")
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            shutil.copyfile(path, os.path.join(args.shots, name))


CASES = {
    "playthrough": playthrough,
    "start-g2": start_case(2),
    "start-g3": start_case(3),
    "default-girl": default_girl,
    "short-drag": short_drag,
    "next-mid-cut": next_mid_cut,
    "home-early": home_early,
    "from-title": from_title,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner", "assets"), optional=("shots",)))
