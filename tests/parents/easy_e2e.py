#!/usr/bin/python3
"""End-to-end cases of the parents' corner and of easy touch, through the script interface: the
corner reached from the title behind the grown-up check (the question is read from a first probe
run of the same seed), its settings kept across a relaunch on one data folder, and each hair
stage played through by taps alone with easy touch on, checked against a drag play-through of the
same stage: the same sounds and animations in the same order. Usage:
  easy_e2e.py --salon BIN --runner BIN --assets DIR --work DIR --case NAME
Exit 0 passed, 1 failed."""
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Trace, check, fresh_folder, headless_env, main, run_script  # noqa: E402

FPS = 30
SEED = 5
TOUCH_SOUND = "sounds/selection.mp3"
CONGRATULATION = "sounds/congratulation2.mp3"
# What a tap-only script may hold: taps, time, and looking.
TAP_ONLY = {"tap", "wait", "frames", "expect", "screenshot", "dump"}


def effects(t):
    """The effects started, in order, without the touch sound."""
    return [e["file"] for e in t.events if e.get("kind") == "effect" and e.get("op") == "play" and e["file"] != TOUCH_SOUND]


def animations(t):
    return [(e["node"], e["name"]) for e in t.events if e.get("kind") == "animation"]


def logs(t, pattern):
    return [m for m in (re.search(pattern, e.get("text", "")) for e in t.events if e.get("kind") == "log") if m]


def check_tap_only(script):
    for line in script.splitlines():
        words = line.split()
        check(not words or words[0] in TAP_ONLY, "a tap-only script holds no %r" % line)


# --- the corner, from the title ------------------------------------------------------------------

OPEN_GATE = "wait 2.5\ntap @parentsButton\nwait 0.5\n"


def answer_of(args, name, data):
    """The grown-up check's answer in a run of SEED: a probe run that only opens the check."""
    probe = run_script(args.salon, args.work, name + "-probe", OPEN_GATE, fresh_folder(data + "-probe"),
                       assets=args.assets, seed=SEED)
    asks = logs(probe, r"grown-up check: asks (\d) x (\d)")
    check(len(asks) == 1, "the cog opens the grown-up check, which asks one question")
    return int(asks[0].group(1)) * int(asks[0].group(2))


def corner_script(answer, rows, then=""):
    """Opens the corner (answering the check) and taps `rows` in turn, then closes it."""
    script = OPEN_GATE + "tap @key%d\ntap @key%d\nwait 0.5\nexpect node parentsCorner visible\n" % (answer // 10, answer % 10)
    script += "".join("tap @%s\nwait 0.3\n" % row for row in rows)
    return script + "tap @close\nwait 0.5\n" + then


def turn_on_easy_touch(args, name):
    """A first run from the title that turns easy touch on in the corner; returns the data folder."""
    data = os.path.join(args.work, name + "-data")
    answer = answer_of(args, name, data)
    t = run_script(args.salon, args.work, name + "-corner", corner_script(answer, ["rowEasyTouch"]),
                   fresh_folder(data), assets=args.assets, seed=SEED)
    check(t.writes("easyTouch") == [True], "the corner stores easy touch on: %s" % t.writes("easyTouch"))
    return data


# --- the stages, by taps and by drags ------------------------------------------------------------

def to_and_fro(first, second, count):
    """`count` moves of a finger between two points, one a frame."""
    lines = []
    for i in range(count):
        point = first if i % 2 == 0 else second
        lines += ["move %.1f %.1f" % point, "frames 1"]
    return "\n".join(lines) + "\n"


def round_and_round(centre, radius, count):
    lines = []
    for i in range(count):
        a = i / 9.0
        lines += ["move %.1f %.1f" % (centre[0] + radius[0] * math.sin(a), centre[1] + radius[1] * math.sin(a / 2.3)),
                  "frames 1"]
    return "\n".join(lines) + "\n"


# Each stage: the runner's stage, its girl variable, the tap-only script and a drag play-through
# with one unbroken gesture per step (so no release between moves adds a hint of its own).
STAGES = {
    "spa": {
        "girl": {"SALON_SPA_GIRL": "1"},
        "taps": """wait 3.2
tap @shampo
tap @shampo1
wait 7.2
tap @handDown
tap @HairDummy
wait 4.6
tap @shower
tap @shower1
wait 7.6
tap @Later
wait 1
tap @dryer
tap @dryer1
wait 10.4
""",
        # One tap a step, on her: the tool at rest is picked up and sent there by the same tap.
        "spots": """wait 3.2
tap @shampo1
wait 7.2
tap @HairDummy
wait 4.6
tap @shower1
wait 7.6
tap @Later
wait 1
tap @dryer1
wait 10.4
""",
        # One tap a step, each on her hair: every tool takes it as its spot.
        "hair": """wait 3.2
tap @HairDummy
wait 7.2
tap @HairDummy
wait 4.6
tap @HairDummy
wait 7.6
tap @Later
wait 1
tap @HairDummy
wait 10.4
""",
"drags": "wait 3.2\ndrag @shampo @shampo1 1\nwait 6.6\ndown @handDown\nframes 1\n" +
                 to_and_fro((420, 720), (300, 730), 220) + "up 300 730\nwait 0.5\n" +
                 "drag @shower @shower1 1\nwait 7.6\ntap @Later\nwait 1\ndrag @dryer @dryer1 1\nwait 10.4\n",
    },
    "cut": {
        "girl": {},
        "taps": """wait 4.5
tap @scessor
tap @scessor1
wait 7
tap @comb
tap @HairDummy
wait 7.6
""",
        "spots": """wait 4.5
tap @scessor1
wait 7
tap @HairDummy
wait 7.6
""",
"drags": "wait 4.5\ndrag @scessor @scessor1 1\nwait 7\ndown @comb\nframes 1\n" +
                 round_and_round((360, 640), (110, 80), 260) + "up 360 640\nwait 3\n",
    },
    "color": {
        "girl": {},
        "taps": """wait 2.2
tap @bottle
wait 1.8
tap @color2
wait 1.9
tap @jug
wait 5.4
tap @bottle
wait 4.3
tap @brush
wait 4.4
tap @brush0
tap @hairDummy
wait 6.4
""",
        "drags": """wait 2.2
tap @bottle
wait 1.8
tap @color2
wait 1.9
tap @jug
wait 5.4
tap @bottle
wait 4.3
tap @brush
wait 4.4
down @brush0
frames 1
""" + round_and_round((330, 640), (110, 80), 230) + "up 330 640\nwait 3\n",
    },
}


def play(args, stage, name, script, data):
    env = headless_env(SALON_RUNNER_STAGE=stage, **STAGES[stage]["girl"])
    return run_script(args.runner, args.work, name, script, data, assets=args.assets, seed=7, env=env)


def stage_by_taps(args, stage, script="taps"):
    plan = STAGES[stage]
    check_tap_only(plan[script])
    data = turn_on_easy_touch(args, stage)
    taps = play(args, stage, stage + "-" + script, plan[script], data)
    drags = play(args, stage, stage + "-drags", plan["drags"], fresh_folder(os.path.join(args.work, stage + "-drag-data")))

    check(drags.writes("easyTouch") == [] and CONGRATULATION in effects(drags), "the drag play-through completes")
    check(CONGRATULATION in effects(taps), "the stage completes by taps alone: %s" % effects(taps))
    check(effects(taps) == effects(drags), "the same sounds in the same order:\n taps  %s\n drags %s"
          % (effects(taps), effects(drags)))
    check(animations(taps) == animations(drags), "the same animations in the same order:\n taps  %s\n drags %s"
          % (animations(taps), animations(drags)))
    # Game seconds from the first tap on a tool to the stage's completion (its congratulation).
    touches = taps.find("log", text=" _ 1  _ e = 0")
    done = taps.last("effect", op="play", file=CONGRATULATION)
    seconds = (taps.frame(done) - taps.frame(touches[0])) / float(FPS)
    print("%s by %s: %d taps, %.1f s from the first tap to completion" % (stage, script, len(touches), seconds))
    return taps, seconds


def spa_taps(args):
    taps, _ = stage_by_taps(args, "spa")
    # The hair spa's own drag case lists the effects of the whole stage: the taps give the same.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "spa"))
    from spa_e2e import CHAIN_SOUNDS
    check(effects(taps) == CHAIN_SOUNDS, "the hair spa's sounds, as its drag case has them: %s" % effects(taps))
    soaps = taps.frames("effect", op="play", file="sounds/soap.mp3")
    check(len(soaps) == 10, "ten scrubbing beats for 201 moves")
    # The hand scrubs by itself at a steady pace: 20 moves between beats, as evenly spaced.
    gaps = {b - a for a, b in zip(soaps, soaps[1:])}
    check(len(gaps) <= 2 and max(gaps) - min(gaps) <= 1, "steady beats: %s" % soaps)
    scrub = (taps.frame(taps.first("particle", file="particles/expN1.plist", op="burst")) -
             taps.frame(taps.find("log", text=" _ 1  _ e = 0")[3])) / float(FPS)
    check(3.5 <= scrub <= 4.6, "the scrubbing takes about 4 s: %.2f s" % scrub)


def spa_one_tap(args):
    """One tap a step, each on her (the spot or the hair): the same stage, start to end."""
    taps, _ = stage_by_taps(args, "spa", "spots")
    check(len(taps.find("log", text=" _ 1  _ e = 0")) == 5, "five taps in all")


def spa_hair_taps(args):
    """Every tool of the spa, the dryer too, goes to her hair with a tap on the hair."""
    taps, _ = stage_by_taps(args, "spa", "hair")
    check(len(taps.find("log", text=" _ 1  _ e = 0")) == 5, "five taps in all")


def cut_one_tap(args):
    taps, _ = stage_by_taps(args, "cut", "spots")
    check(len(taps.find("log", text=" _ 1  _ e = 0")) == 2, "two taps in all")


def cut_taps(args):
    taps, _ = stage_by_taps(args, "cut")
    check(len(taps.frames("effect", op="play", file="sounds/comb.mp3")) == 11, "eleven combing beats for 236 moves")


def color_taps(args):
    taps, _ = stage_by_taps(args, "color")
    check(len(taps.frames("effect", op="play", file="sounds/rubbing.mp3")) == 10, "ten rubbing beats for 201 moves")


def settings_relaunch(args):
    """Every switch turned over in one run, read back at the next launch on the same data folder:
    the launch line, the switches' pictures, the music left off and the voice line left out."""
    data = os.path.join(args.work, "relaunch-data")
    answer = answer_of(args, "relaunch", data)
    rows = ["rowMusic", "rowVoice", "rowEasyTouch", "rowReducedMotion"]
    first = run_script(args.salon, args.work, "relaunch-1", corner_script(answer, rows), fresh_folder(data),
                       assets=args.assets, seed=SEED)
    for key, value in (("soundState", False), ("voiceState", False), ("easyTouch", True), ("reducedMotion", True)):
        check(first.writes(key) == [value], "%s stored as %s: %s" % (key, value, first.writes(key)))
    check(logs(first, "settings: music 1, voice 1, easy touch 0, reduced motion 0"), "the defaults at the first launch")

    # The second run reopens the corner (the seed asks the same question), then plays the spa's
    # first step and its shower by taps from the title: the voice line after the shower stays out.
    second = run_script(args.salon, args.work, "relaunch-2", OPEN_GATE + """tap @key%d
tap @key%d
wait 0.5
dump @WORK@/corner.json
tap @close
wait 0.5
tap @Play
wait 1.5
tap @g1
wait 1
expect scene GamePlaySceneHairSpa
""" % (answer // 10, answer % 10) + STAGES["spa"]["taps"].split("tap @Later")[0], data, assets=args.assets, seed=SEED)
    check(logs(second, "settings: music 0, voice 0, easy touch 1, reduced motion 1"), "the stored settings at launch")
    check(second.first("music", op="play") < 0, "the music stays off")
    with open(os.path.join(args.work, "corner.json"), encoding="utf-8") as f:
        tree = json.load(f)
    switches = {}

    def walk(node, row=None):
        if node.get("name", "").startswith("row"):
            row = node["name"]
        if node.get("name") == "toggle" and row:
            switches[row] = node.get("picture")
        for child in node.get("children", []):
            walk(child, row)
    walk(tree)
    want = {"rowMusic": "Off", "rowVoice": "Off", "rowEasyTouch": "On", "rowReducedMotion": "On"}
    for row, state in want.items():
        check(switches.get(row) == "parents/switch%s.png" % state, "%s shows %s: %s" % (row, state, switches.get(row)))
    check(second.first("animation", name="showerMove") >= 0, "the shower works by taps after the relaunch")
    check(second.first("effect", op="play", file="sounds/shower.mp3") >= 0, "its sound plays")
    check(second.first("effect", op="play", file="sounds/showerSpeak.mp3") < 0, "the spoken line stays out")
    check(second.writes("easyTouch") == [], "nothing rewritten")


CASES = {
    "spa-taps": spa_taps,
    "spa-one-tap": spa_one_tap,
    "spa-hair-taps": spa_hair_taps,
    "cut-taps": cut_taps,
    "cut-one-tap": cut_one_tap,
    "color-taps": color_taps,
    "settings-relaunch": settings_relaunch,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner", "assets"), per_case_work=True))
