#!/usr/bin/python3
"""End-to-end cases of the hair spa stage, driven through the script interface of a runner that
starts at the hair spa (SALON_SPA_GIRL picks the girl it stores first) or of `salon` from the title,
and checked on the JSON-lines trace and tree dumps. Usage:
  spa_e2e.py --salon BIN --runner BIN --assets DIR --work DIR --grown-up-check ON|OFF
             --store-id ID --case NAME [--shots DIR]
Exit 0 passed, 1 failed, 77 skipped (a case the build does not have: no grown-up check)."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Skip, Trace as TraceBase, check, fresh_folder, headless_env, main, run_script  # noqa: E402

FPS = 30


class Trace(TraceBase):
    def following(self, index, count):
        """The `count` events after `index`, leaving out the particle systems' events."""
        rest = [e for e in self.events[index + 1:] if e.get("kind") != "particle"]
        return rest[:count]

    def logs(self, pattern):
        return [m for m in (re.search(pattern, e.get("text", "")) for e in self.events if e.get("kind") == "log") if m]

    def plays(self, exclude=("sounds/selection.mp3",)):
        """The effects started, in order, without the touch sound."""
        return [e["file"] for e in self.events
                if e.get("kind") == "effect" and e.get("op") == "play" and e["file"] not in exclude]

    def animations(self, node=None):
        return [e["name"] for e in self.events
                if e.get("kind") == "animation" and (node is None or e.get("node") == node)]


def run(args, program, name, script, girl=None):
    data = fresh_folder(os.path.join(args.work, name + "-data"))
    env = headless_env()
    env.pop("SALON_SPA_GIRL", None)
    if girl is not None:
        env["SALON_SPA_GIRL"] = str(girl)
    return run_script(program, args.work, name, script, data, trace_type=Trace, assets=args.assets, seed=7, env=env)


# --- the script pieces of the steps ---------------------------------------------------------------

INTRO = "wait 3.2\n"
SHAMPOO = "drag @shampo @shampo1 1\nwait 6.6\n"
# 201 overlapping moves complete the foam; the hand rests on the hair, so every move overlaps.
SCRUB = "drag @handDown 420 720 4\nwait 1.2\ndrag @handDown 300 730 3.5\nwait 0.5\n"
SHOWER = "drag @shower @shower1 1\nwait 7.6\n"
DRYER = "drag @dryer @dryer1 1\nwait 10.2\n"
UP_TO_RATE_US = INTRO + SHAMPOO + SCRUB + SHOWER

# The effects of the whole stage played through with "Later", in order (the touch sound left out).
CHAIN_SOUNDS = (["sounds/drop.mp3", "sounds/completion.mp3"] + ["sounds/soap.mp3"] * 10 +
                ["sounds/completion.mp3", "sounds/shampoo.mp3",
                 "sounds/shower.mp3", "sounds/showerSpeak.mp3", "sounds/popup-come.mp3", "sounds/rateQuestion.mp3",
                 "sounds/dryer.mp3", "sounds/completion.mp3", "sounds/congratulation2.mp3"])
# Each tool's hint comes as its step opens and again as it is picked up; the scrubbing hand shows
# the scrubbing by itself (no hint animation).
CHAIN_STAGE_ANIMATIONS = ["btnIn", "shampo", "point1", "point1", "shampoMove", "shower", "point2", "point2",
                          "showerMove", "rateUsIn", "blink", "dryer", "point3", "point3", "dryerMove"]


def find_node(tree, name):
    if tree.get("name") == name:
        return tree
    for child in tree.get("children", []):
        found = find_node(child, name)
        if found:
            return found
    return None


def check_time(t, earlier, later, seconds, what):
    """`later` happens `seconds` after `earlier` (trace indices), to the frame."""
    check(earlier >= 0 and later >= 0, what + ": both events happen")
    got = t.frame(later) - t.frame(earlier)
    want = round(seconds * FPS)
    check(abs(got - want) <= 1, "%s: %d frames, expected %d" % (what, got, want))


def whole_stage(args):
    t = run(args, args.runner, "whole-stage", UP_TO_RATE_US + "tap @Later\nwait 1\n" + DRYER + """
expect scene GamePlaySceneHairSpa
expect node dust hidden
dump @WORK@/done-0.json
wait 0.2
dump @WORK@/done-1.json
wait 0.2
dump @WORK@/done-2.json
wait 0.2
dump @WORK@/done-3.json
tap @next
wait 1
expect scene %s
""" % args.next_scene, girl=1)
    check(t.first("bridge", method="hideAd", args=[1]) < t.first("scene", name="GamePlaySceneHairSpa", event="enter"),
          "hideAds(1) in the set-up")
    check(t.animations("Girl1")[:1] == ["Breathing"], "the chosen girl 1 breathes first")
    check(t.plays()[:len(CHAIN_SOUNDS)] == CHAIN_SOUNDS,
          "the steps' sounds in order: %s" % t.plays())
    check(t.animations("Spa") == CHAIN_STAGE_ANIMATIONS, "the stage's animations in order: %s" % t.animations("Spa"))

    # intro: breathing 1 s, "btnIn" 2 s, "shampo" 3 s after the transition
    done = t.first("scene", name="GamePlaySceneHairSpa", event="transition-done")
    check_time(t, done, t.first("animation", node="Girl1", name="Breathing"), 1.0, "breathing")
    check_time(t, done, t.first("animation", name="btnIn"), 2.0, "btnIn")
    check_time(t, done, t.first("animation", name="shampo"), 3.0, "shampo")
    # the shampoo sequence, counted from the drop (0.2 s before "shampoMove")
    drop = t.first("animation", name="shampoMove")
    check_time(t, drop, t.first("effect", op="stop-all"), 5.0, "pouring stops 5.2 s after the drop")
    check_time(t, drop, t.first("particle", file="particles/explosionN.plist", op="burst"), 5.66, "pour burst")
    check(t.first("effect", op="play", file="sounds/soap.mp3") > t.first("particle", file="particles/explosionN.plist",
                                                                           op="burst"),
          "the hand scrubs only once the shampoo is poured")
    # scrubbing: the soap sound on every 20th overlapping move, frame 110 held each time
    soaps = t.frames("effect", op="play", file="sounds/soap.mp3")
    check(len(soaps) == 10, "ten scrubbing sounds for 201 moves")
    check(len(t.frames("particle", file="particles/spa_shampoo.plist", op="burst")) == 10, "ten foam bursts")
    scrubbed = t.first("particle", file="particles/expN1.plist", op="burst")
    check(scrubbed > t.find("effect", op="play", file="sounds/soap.mp3")[-1], "the foam completes after the last sound")
    check(t.first("particle", file="particles/spa_shampoo.plist", op="stop") >= 0, "the foam particles stop")
    # the shower sequence
    shower = t.first("animation", name="showerMove")
    check_time(t, shower, t.first("effect", op="play", file="sounds/showerSpeak.mp3"), 5.4, "showerSpeak")
    check_time(t, shower, t.first("animation", name="rateUsIn"), 5.9, "rateUsIn")
    check_time(t, shower, t.first("animation", name="blink"), 6.9, "blink")
    check_time(t, shower, t.first("effect", op="play", file="sounds/rateQuestion.mp3"), 6.9,
               "the panel asks its question aloud as it answers")
    # "Later" sounds twice, and the dryer comes 0.2 s later with the girl breathing again
    dryer_opens = t.first("animation", name="dryer")
    later = [i for i in t.find("log", text=" _ 1  _ e = 0") if i < dryer_opens][-1]
    check([e.get("file") for e in t.following(later, 2)] == ["sounds/selection.mp3"] * 2,
          "Later plays the selection sound twice")
    check_time(t, later, t.first("animation", name="dryer"), 0.2, "the dryer 0.2 s after Later")
    check(t.first("url") < 0, "Later opens nothing")
    # the dryer sequence and completion
    dryer = t.first("animation", name="dryerMove")
    end = t.first("particle", file="particles/endScene.plist", op="burst")
    check_time(t, dryer, end, 9.4, "the end burst 9.6 s after the drop")
    check(t.following(end, 1)[0].get("file") == "sounds/congratulation2.mp3", "the jingle with the end burst")
    scales = []
    for k in range(4):
        with open(os.path.join(args.work, "done-%d.json" % k), encoding="utf-8") as f:
            scales.append(find_node(json.load(f), "next")["scaleX"])
    check(any(abs(x - 1) > 0.01 for x in scales), "the next button pulses after completion: %s" % scales)
    check(t.first("scene", name=args.next_scene, event="enter") > end, "next leads to the hair cut")


def early_tools(args):
    """Before its step opens a tool does not move; home, next and sound already answer."""
    t = run(args, args.runner, "early-tools", """
wait 1.5
drag @shampo @shampo1 1
drag @shower @shower1 1
drag @dryer @dryer1 1
drag @handDown @HairDummy 1
tap @Later
tap @rateUs1
wait 0.1
expect node dust visible
dump @WORK@/early-tools.json
""", girl=2)
    # The shampoo's hint comes once, as its step opens at 3 s; a pick-up in the intro would add one.
    done = t.first("scene", name="GamePlaySceneHairSpa", event="transition-done")
    hints = t.find("animation", name="point1")
    check(len(hints) == 1, "the shampoo is not picked up in the intro")
    check_time(t, done, hints[0], 3.0, "the shampoo's hint as its step opens")
    check(not [a for a in t.animations("Spa") if a in ("shampoMove", "showerMove", "dryerMove", "point2", "point3")],
          "no tool moves before its step")
    check(t.first("url") < 0 and not t.logs("grown-up check"), "the hidden rate-us buttons do nothing")
    check(len(t.find("effect", op="play", file="sounds/selection.mp3")) == 6, "every touch still sounds")
    check(t.animations("Girl3")[:1] == ["Breathing"], "selecChar 2 shows Girl3")
    with open(os.path.join(args.work, "early-tools.json"), encoding="utf-8") as f:
        tree = json.load(f)
    found = {}

    def walk(node):
        found.setdefault(node["name"], node)
        for child in node.get("children", []):
            walk(child)
    walk(tree)
    check(found["Girl3"]["visible"] and not found["Girl1"]["visible"] and not found["Girl2"]["visible"],
          "only Girl3 shows")
    # the shampoo was dragged in the intro: it is where btnIn left it, not on its spot
    check(abs(found["shampo"]["x"] - found["shampo1"]["x"]) > 100, "the early shampoo stayed where it was")


def stored_girl(args):
    """No choice stored shows Girl2 with her own file; 3 shows Girl2; 1 shows Girl1."""
    for girl, node in ((None, "Girl2"), (3, "Girl2"), (1, "Girl1"), (2, "Girl3")):
        t = run(args, args.runner, "girl-%s" % girl, "wait 1.2\nexpect node %s visible\n" % node, girl=girl)
        check(t.animations(node)[:1] == ["Breathing"], "%s breathes for selecChar %s" % (node, girl))


def home_mid_step(args):
    """Home in the middle of the shower leaves silently for the title; nothing of the chain follows."""
    t = run(args, args.runner, "home-mid-step", INTRO + SHAMPOO + SCRUB + """
drag @shower @shower1 1
wait 2
tap @home
wait 8
expect scene MainMenu
""", girl=1)
    home = t.find("log", text=" _ 1  _ e = 0")[-1]
    sound, stop = t.following(home, 2)
    check(sound.get("file") == "sounds/selection.mp3", "the touch sounds")
    check(stop.get("op") == "stop-all", "effects stop")
    title = t.first("scene", name="MainMenu", event="enter")
    stopped = t.events.index(stop)
    check(title > stopped and not [e for e in t.events[stopped:title] if e.get("kind") == "effect" and e.get("op") == "play"],
          "home leaves silently")
    check(t.first("effect", op="play", file="sounds/showerSpeak.mp3") < 0 and t.first("animation", name="rateUsIn") < 0,
          "the shower's chain stops with the stage")


def next_early(args):
    """The next button leads to the hair cut in the intro, with the selection sound."""
    t = run(args, args.runner, "next-early", "wait 0.5\ntap @next\nwait 1\nexpect scene %s\n" % args.next_scene, girl=3)
    touch = t.first("log", text=" _ 1  _ e = 0")
    check([e.get("op") for e in t.following(touch, 3)] == ["play", "stop-all", "play"],
          "touch sound, effects stopped, leaving sound")
    check(t.first("scene", name=args.next_scene, event="enter") > touch, "the hair cut follows")
    check(t.first("animation", name="shampo") < 0, "the intro does not go on")


def rate_button(args):
    """"rateUs1": behind the grown-up check (a wrong answer, then close) or straight to the store."""
    script = UP_TO_RATE_US + "tap @rateUs1\nwait 0.5\n"
    if args.grown_up_check:
        # the dryer is touched on its lower left, below the gate's keys
        script += "expect node grownUpCheck visible\ndrag 40 190 @dryer1 1\ntap @key0\ntap @key0\nwait 0.2\n"
        script += "tap @gateClose\nwait 0.5\n"
    script += "drag @dryer @dryer1 1\nwait 0.5\n"
    t = run(args, args.runner, "rate-button", script, girl=1)
    link = "market://details?id=" + args.store_id
    dryer_opens = t.first("animation", name="dryer")
    if args.grown_up_check:
        asks = t.logs(r"grown-up check: asks (\d) x (\d)")
        check(len(asks) == 2, "a question, and a new one after the wrong answer")
        check(t.logs("grown-up check: wrong answer 00") and t.logs("grown-up check: closed"), "wrong, then closed")
        check(t.first("url") < 0, "no store page without the answer")
        # The dryer's hint comes as its step opens (under the gate); a pick-up through the gate would
        # add a second one, or move the dryer, before the gate closed.
        closed = t.first("log", text="grown-up check: closed")
        check(len([i for i in t.find("animation", name="point3") if i < closed]) <= 1 and
              t.first("animation", name="dryerMove") > closed, "the dryer is not taken through the gate")
    else:
        check(t.first("url", link=link) >= 0, "the store page opens at once")
    check(dryer_opens >= 0, "the dryer step opens either way")
    check(t.first("animation", name="dryerMove") > dryer_opens, "and the dryer works")


def rate_button_passed(args):
    """The grown-up answers the product: the store page opens. The run is seeded, so the question
    of a first probe run is the question of the second."""
    if not args.grown_up_check:
        raise Skip("the build has no grown-up check")
    prefix = UP_TO_RATE_US + "tap @rateUs1\nwait 0.5\n"
    probe = run(args, args.runner, "rate-probe", prefix, girl=1)
    asks = probe.logs(r"grown-up check: asks (\d) x (\d)")
    check(len(asks) == 1, "the gate asks one question")
    answer = int(asks[0].group(1)) * int(asks[0].group(2))
    check(36 <= answer <= 81, "a two-digit answer")
    t = run(args, args.runner, "rate-passed", prefix + "tap @key%d\ntap @key%d\nwait 0.5\n" % (answer // 10, answer % 10),
            girl=1)
    check(t.logs(r"grown-up check: asks %s x %s" % (asks[0].group(1), asks[0].group(2))), "the same question")
    passed = t.first("log", text="grown-up check: passed")
    check(passed >= 0 and t.first("url", link="market://details?id=" + args.store_id) > passed,
          "the store page opens once answered")
    check(len(t.find("url")) == 1, "once")
    check(t.first("animation", name="dryer") >= 0, "the dryer step opens")


def from_title(args):
    """Title, selection, the third girl: the hair spa shows Girl2 and plays its first step."""
    t = run(args, args.salon, "from-title", """
wait 2
tap @Play
wait 1.5
tap @g3
wait 1
expect scene GamePlaySceneHairSpa
""" + INTRO + SHAMPOO + "tap @home\nwait 1\nexpect scene MainMenu\n")
    check(t.animations("Girl2")[:1] == ["Breathing"], "selecChar 3 shows Girl2")
    check(t.first("particle", file="particles/explosionN.plist", op="burst") >= 0,
          "the shampoo step plays from the selection too")


def screenshots(args):
    shots = args.shots or args.work
    os.makedirs(shots, exist_ok=True)
    s = lambda name: "screenshot %s\n" % os.path.join(shots, "spa-%s.png" % name)
    script = ("wait 3.5\n" + s("g1-start") + SHAMPOO + s("g1-shampoo") +
              "drag @handDown 420 720 4\n" + s("g1-scrubbing") + "wait 1.2\ndrag @handDown 300 730 3.5\nwait 0.5\n" +
              s("g1-scrubbed") + "drag @shower @shower1 1\nwait 3\n" + s("g1-shower") + "wait 4.6\n" +
              s("g1-rate-us") + "tap @rateUs1\nwait 0.5\n")
    if args.grown_up_check:
        script += "tap @key1\n" + s("g1-grown-up-check") + "tap @gateClose\nwait 0.5\n"
    script += "drag @dryer @dryer1 1\nwait 4\n" + s("g1-dryer") + "wait 6.2\n" + s("g1-done")
    run(args, args.runner, "shots-g1", script, girl=1)
    run(args, args.runner, "shots-g2", "wait 3.5\n" + s("g2-start"), girl=2)
    run(args, args.runner, "shots-g3", "wait 3.5\n" + s("g3-start"), girl=3)
    for name in os.listdir(shots):
        if name.startswith("spa-"):
            with open(os.path.join(shots, name), "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", name + " is a PNG")


CASES = {
    "whole-stage": whole_stage,
    "early-tools": early_tools,
    "stored-girl": stored_girl,
    "home-mid-step": home_mid_step,
    "next-early": next_early,
    "rate-button": rate_button,
    "rate-button-passed": rate_button_passed,
    "from-title": from_title,
    "screenshots": screenshots,
}



def options(parser):
    parser.add_argument("--grown-up-check", choices=["ON", "OFF"], help="required to run a case")
    parser.add_argument("--store-id", help="required to run a case")
    parser.add_argument("--next-scene", default="GamePlaySceneHairCut")


def grown_up_check_on(args):
    # Checked here rather than by the parser: `--list` needs neither.
    if args.grown_up_check is None or args.store_id is None:
        sys.exit("spa_e2e.py: --grown-up-check and --store-id are needed to run a case")
    args.grown_up_check = args.grown_up_check == "ON"


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner", "assets"), optional=("shots",), extra=options,
                  after=grown_up_check_on))
