#!/usr/bin/python3
"""End-to-end cases of the character selection stage and its exit dialog, driven through the
script interface of `salon --headless` (or of the stage runner, which starts at the selection
stage) and checked on the JSON-lines trace. Usage:
  frame_e2e.py --salon BIN --runner BIN --assets DIR --work DIR --case NAME
Exit 0 passed, 1 failed."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import check, fresh_folder, main, run_script  # noqa: E402

# 1.5 s at 30 frames per second.
GATE_REOPEN_FRAMES = 45


def run(args, program, name, script):
    data = fresh_folder(os.path.join(args.work, name + "-data"))
    return run_script(program, args.work, name, script, data, assets=args.assets)


def check_gate_loop(t):
    """The runner closes the gate as "Play" does; the selection's exit dialog opens it on entry."""
    closed = t.first("store", key="touchState", value=False)
    enter = t.first("scene", name="GamePlaySceneLevelSelection", event="enter")
    opened = t.first("store", key="touchState", value=True)
    check(0 <= closed < enter < opened, "gate closed, selection entered, then the dialog opened the gate")
    check(t.first("log", text="EM 13") < opened < t.first("log", text="EM 50"), "the gate opens in the default layout")
    check(t.first("bridge", method="showAd", args=[1]) < enter, "showAds(1) in the set-up")


def selection_home(args):
    t = run(args, args.runner, "selection-home", """
wait 1
expect scene GamePlaySceneLevelSelection
expect node g1 visible
tap @home
wait 1
expect scene MainMenu
""")
    check_gate_loop(t)
    touch = t.first("log", text=" _ 1  _ e = 0")
    stop = t.first("effect", op="stop-all")
    sound = t.first("effect", op="play", file="sounds/selection.mp3")
    title = t.first("scene", name="MainMenu", event="enter")
    check(0 <= touch < stop < sound < title, "home: log line, effects stopped, leaving sound, then the title")
    check(t.first("bridge", method="hideAd", args=[1]) > sound, "the title's set-up runs in the same touch")
    check(t.first("scene", name="GamePlaySceneLevelSelection", event="exit") > title, "the selection goes after the fade")
    check(not t.find("store", key="selecChar"), "home stores no girl")


def girl_case(node, stored, girl):
    def case(args):
        t = run(args, args.runner, "girl-" + node, """
wait 1
tap @%s
wait 1
expect scene GamePlaySceneHairSpa
expect store selecChar %d
""" % (node, stored))
        write = t.first("store", key="selecChar", value=stored)
        enter = t.first("scene", name="GamePlaySceneHairSpa", event="enter")
        # the hair spa's set-up asks to hide ads
        set_up = next((i for i in t.find("bridge", method="hideAd") if i > write), -1)
        check(0 <= write < set_up < enter, "the choice is stored before the next stage's set-up")
        check(t.writes("selecChar") == [stored], "one write of selecChar")
        check(t.first("scene", name="GamePlaySceneLevelSelection", event="exit") > enter, "the selection fades out")
    return case


def back_key(args):
    t = run(args, args.runner, "back-key", """
wait 1
key back
expect store touchState false
expect store exitVisible true
wait 1
expect node dim visible
key back
expect store exitVisible false
frames %d
expect store touchState false
frames 1
expect store touchState true
tap @g1
expect store selecChar 1
""" % (GATE_REOPEN_FRAMES - 1))
    opened = t.last("store", key="exitVisible", value=True)
    closed = t.first("store", key="exitVisible", value=False)
    reopened = t.last("store", key="touchState", value=True)
    check(t.frame(reopened) - t.frame(closed) in (GATE_REOPEN_FRAMES - 1, GATE_REOPEN_FRAMES),
          "the gate reopens 1.5 s after the close (frames %d -> %d)" % (t.frame(closed), t.frame(reopened)))
    check(t.first("animation", node="exitMenu", name="exitIn") > t.first("store", key="touchState", value=False) >= 0,
          "opening plays exitIn")
    check(t.last("animation", node="exitMenu", name="exitOut") > opened, "closing plays exitOut")


def quick_reopen(args):
    t = run(args, args.runner, "quick-reopen", """
wait 1
key back
wait 1
key back
wait 0.5
key back
wait 2
expect store touchState false
expect store exitVisible true
tap @g1
wait 1
expect scene GamePlaySceneLevelSelection
""")
    check(not t.find("store", key="selecChar"), "no girl can be chosen under the reopened dialog")
    check(t.writes("touchState")[-1] is False, "the gate stays closed while the dialog is open")


def no_button(args):
    t = run(args, args.runner, "no-button", """
wait 1
key back
wait 1
tap @no
frames 3
expect store exitVisible false
wait 1.6
expect store touchState true
""")
    closed_writes = t.find("store", key="exitVisible", value=False)
    check(len(closed_writes) == 1, "'no' writes exitVisible false once, 0.1 s later")


def yes_button(args):
    t = run(args, args.runner, "yes-button", """
wait 1
key back
wait 1
tap @yes
wait 1
""")
    check(t.last("app", event="end") > t.last("store", key="exitVisible", value=False) >= 0,
          "yes: exitVisible false, then the application ends")
    check(t.writes("touchState")[-1] is False, "the gate is left closed in the store")


def title_to_selection(args):
    t = run(args, args.salon, "title-selection", """
wait 2
tap @Play
wait 1
expect scene GamePlaySceneLevelSelection
tap @home
wait 1
expect scene MainMenu
wait 2
tap @Play
wait 1
expect scene GamePlaySceneLevelSelection
tap @g3
wait 1
expect scene GamePlaySceneHairSpa
expect store selecChar 3
""")
    play = t.first("store", key="touchState", value=False)
    check(play >= 0 and t.first("scene", name="GamePlaySceneLevelSelection", event="enter") > play,
          "Play closes the gate before the selection enters")
    check(t.writes("selecChar") == [3], "the choice is stored once")


def screenshots(args):
    run(args, args.runner, "screenshots", """
wait 1.5
screenshot @WORK@/selection.png
key back
wait 1
screenshot @WORK@/exit-dialog.png
""")
    for name in ("selection.png", "exit-dialog.png"):
        with open(os.path.join(args.work, name), "rb") as f:
            check(f.read(8) == b"\x89PNG\r\n\x1a\n", name + " is a PNG")


CASES = {
    "selection-home": selection_home,
    "girl-g1": girl_case("g1", 1, 1),
    "girl-g2": girl_case("g2", 2, 3),
    "girl-g3": girl_case("g3", 3, 2),
    "back-key": back_key,
    "quick-reopen": quick_reopen,
    "no-button": no_button,
    "yes-button": yes_button,
    "title-to-selection": title_to_selection,
    "screenshots": screenshots,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner", "assets")))
