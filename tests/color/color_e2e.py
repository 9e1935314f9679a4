#!/usr/bin/python3
"""End-to-end cases of the hair colour stage, driven through the script interface of
`salon --headless` and of the stage runner (which starts at the hair colour with whatever girl the
data folder holds), checked on the JSON-lines trace and the node dumps. The girl is chosen the way
a player does: a run of `salon` from the title through the selection stage stores her, and the
runner then starts with the same data folder. Usage:
  color_e2e.py --salon BIN --runner BIN --assets DIR --work DIR --case NAME
Exit 0 passed, 1 failed."""
import json
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import check, main, run_script  # noqa: E402

FPS = 30
# Where the carried brush overlaps the hair area ("hairDummy": 300 x 320 around (330, 650)).
HAIR = (330, 640)


class Dump:
    """A node tree dump; nodes by name, the first depth-first (a visible one preferred)."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.root = json.load(f)

    def all(self, name, node=None):
        node = node or self.root
        found = [node] if node["name"] == name else []
        for child in node["children"]:
            found += self.all(name, child)
        return found

    def node(self, name, under=None):
        scope = self.all(under)[0] if under else self.root
        found = self.all(name, scope)
        check(found, "the dump holds %s" % name)
        visible = [n for n in found if n["visible"]]
        return (visible or found)[0]


class Runs:
    def __init__(self, args, case):
        self.args = args
        self.work = os.path.join(args.work, case)
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        self.data = os.path.join(self.work, "data")

    def path(self, name):
        return os.path.join(self.work, name)

    def run(self, program, name, script):
        return run_script(program, self.work, name, script, self.data, assets=self.args.assets)

    def choose_girl(self, button, stored):
        """Title, Play, the girl's button in the selection stage: "selecChar" is stored."""
        t = self.run(self.args.salon, "choose", """
wait 2
tap @Play
wait 1.5
expect scene GamePlaySceneLevelSelection
tap @%s
wait 1
expect store selecChar %d
""" % (button, stored))
        check(t.find("store", key="selecChar", value=stored), "the selection stored the girl")

    def stage(self, name, script):
        return self.run(self.args.runner, name, script)


def stroke(count, centre=HAIR, radius=(110, 80)):
    """`count` moves of the finger over the hair, one a frame, round and round."""
    lines = []
    for i in range(count):
        a = i / 9.0
        lines.append("move %.1f %.1f" % (centre[0] + radius[0] * math.sin(a), centre[1] + radius[1] * math.sin(a / 2.3)))
        lines.append("frames 1")
    return "\n".join(lines) + "\n"


def to_brush_script(colour):
    """From the start of the stage to the loaded brush with the pointer hint, with the screenshots
    of the open grid and of the mixing."""
    return """
expect scene GamePlaySceneHairColor
wait 2.2
tap @bottle
wait 1.8
screenshot @WORK@/grid.png
dump @WORK@/grid.json
tap @color%d
wait 1.9
tap @jug
wait 3.4
screenshot @WORK@/mixing.png
dump @WORK@/mixing.json
wait 2
tap @bottle
wait 4.3
tap @brush
wait 4.4
dump @WORK@/ready.json
""" % colour


def check_preparation(runs, t, girl_node, folder, colour):
    enter = t.first("scene", name="GamePlaySceneHairColor", event="enter")
    check(enter >= 0, "the stage entered")
    # From the hair colour's set-up on: its ad call comes just before its entry.
    t = t.since(t.find("bridge", method="hideAd", args=[1])[-1] if t.find("bridge", method="hideAd") else enter)
    check(t.first("bridge", method="hideAd", args=[1]) < t.first("scene", name="GamePlaySceneHairColor", event="enter"),
          "hideAds(1) in the set-up")
    check(t.count("animation", node=girl_node, name="Breathing", loop=True) == 1, "%s breathes" % girl_node)
    order = ["btn1", "ani2", "grd_in", "grid_out", "jug_ready", "jug_work", "bottle", "bottleWork", "brush",
             "brushMove", "point1"]
    at = [t.first("animation", node="HairColor", name=n) for n in order]
    check(all(i >= 0 for i in at) and at == sorted(at), "the main timeline's animations in step order: %s" % at)

    grid = Dump(runs.path("grid.json"))
    check(grid.node("grid")["visible"], "the grid is open")
    for k in range(1, 7):
        cell = grid.node("color%d" % k)
        check(cell["picture"] == "bottle/%d/%d.png" % (folder, k), "cell %d shows her bottle: %s" % (k, cell["picture"]))
    mixing = Dump(runs.path("mixing.json"))
    check(mixing.node("mixture")["opacity"] == 50, "the mixture shows at 50 while mixing")
    check(mixing.node("mixture")["picture"] == "mixture/%d/%d.png" % (folder, colour), "the mixture's colour")
    check(mixing.node("bottle")["picture"] == "bottle/%d/%d.png" % (folder, colour), "the bottle's colour")
    check(not mixing.node("grid")["visible"], "the grid has gone")
    ready = Dump(runs.path("ready.json"))
    check(ready.node("mixture")["opacity"] == 255, "the mixture at full strength once the brush is ready")
    check(ready.node("brush0")["visible"] and not ready.node("brush1")["visible"], "the loaded brush rests")
    hair1 = ready.node("hair1", under=girl_node)
    check(hair1["picture"] == "hair/%d/%d.png" % (folder, colour) and hair1["opacity"] == 0,
          "her new hair waits unseen: %s" % hair1)
    check(t.first("particle", file="particles/explosionN.plist", op="burst") < t.first(
        "particle", file="particles/expN1.plist", op="burst") < t.first(
        "particle", file="particles/explosion4.plist", op="burst") < t.first(
        "particle", file="particles/explosion1.plist", op="burst"), "the preparation bursts in order")


def check_completion(runs, t, girl_node, folder, colour):
    t = t.since(t.first("scene", name="GamePlaySceneHairColor", event="enter"))
    half = Dump(runs.path("half.json"))
    h = half.node("hair1", under=girl_node)
    check(60 <= h["opacity"] <= 160, "half painted: the new hair at %d" % h["opacity"])
    check(half.node("hair", under=girl_node)["visible"], "the old hair under it")
    done = Dump(runs.path("done.json"))
    h = done.node("hair1", under=girl_node)
    check(h["opacity"] == 255 and h["picture"] == "hair/%d/%d.png" % (folder, colour), "finished: %s" % h)
    check(not done.node("hair", under=girl_node)["visible"], "the old hair is hidden")
    check(done.node("brush")["visible"] and not done.node("brush1")["visible"], "the clean brush is back")
    check(abs(done.node("brush1")["x"] - 372.5) < 0.01 and abs(done.node("brush1")["y"] - 99.25) < 0.01,
          "the carried brush went down to the counter")
    check(t.count("effect", op="play", file="sounds/rubbing.mp3") == 10, "the rubbing sound on moves 20 ... 200")
    completion = t.first("effect", op="play", file="sounds/completion.mp3")
    cheer = t.first("effect", op="play", file="sounds/congratulation2.mp3")
    check(0 <= completion < cheer, "completion, then the congratulation")
    check(abs(t.frame(cheer) - t.frame(completion) - 1.4 * FPS) <= 1, "the congratulation 1.4 s after")
    check(t.count("particle", file="particles/explosion_1.plist", op="burst") == 1, "one colouring burst")
    check(t.count("particle", file="particles/endScene.plist", op="burst") == 1, "one end burst")
    check(t.count("effect", op="play", file="sounds/completion.mp3") == 1, "the completion once")
    scales = [Dump(runs.path("pulse%d.json" % i)).node("next")["scaleX"] for i in range(3)]
    check(len(set(scales)) > 1, "the next button pulses: %s" % scales)


def painting_script(moves_before_half=110, moves_after=110):
    return ("down @brush0\nframes 1\n" + stroke(moves_before_half) +
            "screenshot @WORK@/half.png\ndump @WORK@/half.json\n" + stroke(moves_after) +
            "up %d %d\nwait 1.6\ndump @WORK@/done.json\n" % HAIR +
            "".join("wait 0.2\ndump @WORK@/pulse%d.json\n" % i for i in range(3)) +
            # Once the celebration's bursts have faded, for a clear look at the new hair.
            "wait 3\nscreenshot @WORK@/done.png\n")


def colour_case(button, stored, girl_node, folder, colour):
    def case(args):
        runs = Runs(args, "%s-colour%d" % (button, colour))
        if stored:
            runs.choose_girl(button, stored)
        t = runs.stage("stage", to_brush_script(colour) + painting_script())
        check_preparation(runs, t, girl_node, folder, colour)
        check_completion(runs, t, girl_node, folder, colour)
        for name in ("grid", "mixing", "half", "done"):
            with open(runs.path(name + ".png"), "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", name + ".png is a PNG")
    return case


def hidden_brush(args):
    """Painting stays on after the finger lifts: a later drag that starts away from the loaded
    brush colours the hair with the brush hidden, up to the completion."""
    runs = Runs(args, "hidden-brush")
    t = runs.stage("stage", to_brush_script(2) + "down @brush0\nframes 1\n" + stroke(40) + "up %d %d\n" % HAIR +
                   "wait 1\ndump @WORK@/lifted.json\ndown 250 700\nframes 1\n" + stroke(160, centre=(300, 660)) +
                   "dump @WORK@/hidden.json\nmove 300 660\nframes 1\nup 300 660\nwait 2\ndump @WORK@/done.json\n")
    lifted = Dump(runs.path("lifted.json"))
    check(lifted.node("brush0")["visible"] and not lifted.node("brush1")["visible"], "the brush is back at rest")
    check(abs(lifted.node("brush1")["x"] - 337.23) < 0.01, "the carried brush went back to rest")
    check(t.count("animation", node="HairColor", name="point1", loop=True) == 2, "the pointer hint again")
    hidden = Dump(runs.path("hidden.json"))
    check(not hidden.node("brush1")["visible"], "the carried brush stays hidden")
    check(hidden.node("hair1", under="Girl2")["opacity"] == 200, "the hidden brush coloured the hair to 200")
    done = Dump(runs.path("done.json"))
    check(done.node("hair1", under="Girl2")["opacity"] == 255, "and completed it")
    check(t.count("effect", op="play", file="sounds/congratulation2.mp3") == 1, "one congratulation")


def next_early(args):
    """The next button leads to the make-up stage before any colour was chosen; what the bottle
    started never finishes."""
    runs = Runs(args, "next-early")
    t = runs.stage("stage", """
wait 2.2
tap @bottle
wait 0.5
tap @next
wait 2
expect scene GamePlaySceneMakeUp
""")
    tapped = t.first("effect", op="stop-all")
    check(tapped >= 0, "the effects stop as the stage leaves")
    check(t.first("effect", op="play", file="sounds/selection.mp3") < tapped <
          t.find("effect", op="play", file="sounds/selection.mp3")[-1], "the leaving sound after the stop")
    check(t.count("animation", node="HairColor", name="grd_in") == 0, "the grid never came in")
    check(t.count("particle", file="particles/explosionN.plist", op="burst") == 0, "no grid burst")
    check(t.first("scene", name="GamePlaySceneMakeUp", event="enter") > tapped, "the make-up stage enters")


def home(args):
    """Home leads to the title from the middle of the mixing, silently."""
    runs = Runs(args, "home")
    t = runs.stage("stage", to_brush_script(4).split("wait 3.4")[0] + """
wait 1
tap @home
wait 1.5
expect scene MainMenu
""")
    stop = t.first("effect", op="stop-all")
    check(stop >= 0, "the effects stop")
    check(not [i for i in t.find("effect", op="play", file="sounds/selection.mp3") if i > stop],
          "the home button leaves silently")
    check(t.count("animation", node="HairColor", name="bottle") == 0, "the mixing never finished")


def back_key(args):
    """The stage has no exit dialog: the back key does nothing."""
    runs = Runs(args, "back-key")
    runs.stage("stage", """
wait 2.2
key back
wait 1
expect scene GamePlaySceneHairColor
tap @bottle
wait 1.5
expect node grid visible
""")


def title_path(args):
    """Title, selection, spa, next, cut, next: the hair colour with the chosen girl."""
    runs = Runs(args, "title-path")
    t = runs.run(args.salon, "path", """
wait 2
tap @Play
wait 1.5
expect scene GamePlaySceneLevelSelection
tap @g1
wait 2
expect scene GamePlaySceneHairSpa
tap @next
wait 2
expect scene GamePlaySceneHairCut
tap @next
wait 2
expect scene GamePlaySceneHairColor
""" + to_brush_script(6).replace("expect scene GamePlaySceneHairColor\n", "", 1) + painting_script())
    check_preparation(runs, t, "Girl1", 1, 6)
    check_completion(runs, t, "Girl1", 1, 6)


CASES = {
    "girl1-blue": colour_case("g1", 1, "Girl1", 1, 3),
    "girl2-red": colour_case("g2", 2, "Girl3", 3, 5),
    "default-girl-mint": colour_case("none", 0, "Girl2", 2, 4),
    "hidden-brush": hidden_brush,
    "next-early": next_early,
    "home": home,
    "back-key": back_key,
    "title-path": title_path,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner", "assets")))
