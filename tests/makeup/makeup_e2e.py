#!/usr/bin/python3
"""End-to-end cases of the make-up stage, driven through the script interface of the make-up
runner (`salon` starting at the make-up stage) and checked on the JSON-lines trace and the node
dumps. Usage:
  makeup_e2e.py --runner BIN [--salon BIN] --assets DIR --work DIR --case NAME [--shots DIR]
Exit 0 passed, 1 failed."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Trace as TraceBase, check, fresh_folder, headless_env, main, run_script  # noqa: E402

CATEGORIES = ["lips", "skinShade", "eyeShade", "lens", "eyeLashes"]
# Where the three slots of the open grid lie on the screen: the grid stands at (576.44, 496.24)
# with its centre as anchor and a 152 x 492 box, so its origin is at (500.44, 250.24).
SLOT_POINTS = ["576.44 622.18", "576.44 496.07", "576.44 370.41"]
# The intro (1 s) and the tray coming up ("itemIn", 0.67 s), with room to spare.
READY = "wait 2\n"


class Trace(TraceBase):
    def effects(self, prefix):
        return [e["file"] for e in self.matching("effect", op="play") if e["file"].startswith(prefix)]


def load_dump(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def find_node(node, name, visible_only=False):
    """First node of that name, depth-first in child order."""
    for child in node.get("children", []):
        if child["name"] == name and (child["visible"] or not visible_only):
            return child
        found = find_node(child, name, visible_only)
        if found:
            return found
    return None


def visible_girl(dump):
    girls = [find_node(dump, "Girl%d" % k) for k in (1, 2, 3)]
    shown = [g["name"] for g in girls if g and g["visible"]]
    check(len(shown) == 1, "one girl shown, found %s" % shown)
    return find_node(dump, shown[0])


def grid_pictures(dump):
    grid = find_node(dump, "grid")
    check(grid is not None, "the grid is in the dump")
    return sorted(c["picture"] for c in grid["children"] if c["visible"] and c["kind"] == "sprite"
                  and c["picture"].startswith("MakeUp/"))


def run(args, name, script, girl=None, program=None):
    data = fresh_folder(os.path.join(args.work, name + "-data"))
    env = headless_env()
    env.pop("SALON_MAKEUP_GIRL", None)
    if girl is not None:
        env["SALON_MAKEUP_GIRL"] = str(girl)
    return run_script(program or args.runner, args.work, name, script, data, trace_type=Trace, assets=args.assets,
                      seed=7, env=env, timeout=100)


def apply_script(*items):
    """For each (category, item): open the category, turn to the item's page, tap it and wait for
    the landing. The page is shared by the categories and kept between openings, so the script
    follows it."""
    lines, shown = [], 0
    for category, item in items:
        page, slot = divmod(item - 1, 3)
        lines += ["tap @item%d" % category, "wait 0.6"]
        lines += ["tap @gridbtn0", "frames 2"] * ((page - shown) % 2)
        lines += ["tap %s" % SLOT_POINTS[slot], "wait 0.9"]
        shown = page
    return "\n".join(lines) + "\n"


def case_categories(args):
    """Each category button opens the grid on its own items, with the selection sound."""
    script = READY
    for c in range(5):
        script += "tap @item%d\nwait 0.6\ndump @WORK@/open%d.json\n" % (c, c)
    t = run(args, "categories", script)
    for c in range(5):
        pictures = grid_pictures(load_dump(os.path.join(args.work, "open%d.json" % c)))
        want = ["MakeUp/%d/Small/%d.png" % (c + 1, n) for n in (1, 2, 3)]
        check(pictures == want, "category %d shows %s, not %s" % (c, pictures, want))
    grid = find_node(load_dump(os.path.join(args.work, "open4.json")), "grid")
    check(abs(grid["x"] - 576.44) < 0.01, "the grid stands open at x 576.44, found %s" % grid["x"])
    check(len(t.matching("effect", op="play", file="sounds/selection.mp3")) == 10,
          "each opening: the touch's sound and the opening's own")


def case_pages(args):
    """Both page buttons turn the page, and each wraps at its end."""
    script = READY + "tap @item2\nwait 0.6\n"
    steps = [("gridbtn0", 2), ("gridbtn0", 1), ("gridbtn1", 2), ("gridbtn1", 1)]
    for k, (button, _) in enumerate(steps):
        script += "tap @%s\nframes 2\ndump @WORK@/page%d.json\n" % (button, k)
    run(args, "pages", script)
    for k, (button, page) in enumerate(steps):
        pictures = grid_pictures(load_dump(os.path.join(args.work, "page%d.json" % k)))
        first = 3 * (page - 1) + 1
        want = ["MakeUp/3/Small/%d.png" % n for n in range(first, first + 3)]
        check(pictures == want, "after %s (step %d) the grid shows %s, not %s" % (button, k, pictures, want))


def case_apply_all(args):
    """An item per category lands on her face; the fifth landing is rewarded a second later."""
    items = [2, 5, 3, 6, 1]
    script = READY + apply_script(*enumerate(items))
    script += "dump @WORK@/before-reward.json\nwait 1.2\ndump @WORK@/applied.json\n"
    t = run(args, "apply-all", script)
    girl = visible_girl(load_dump(os.path.join(args.work, "applied.json")))
    for c, n in enumerate(items):
        part = find_node(girl, CATEGORIES[c])
        want = "MakeUp/%d/%d.png" % (c + 1, n)
        check(part and part["picture"] == want and part["visible"], "%s wears %s" % (CATEGORIES[c], want))
    check(len(t.effects("sounds/DressUpApply/")) == 5, "five apply sounds")
    check(len(t.effects("sounds/DressUpExp/")) == 5, "five landing sounds")
    check(len(t.matching("effect", op="play", file="sounds/congratulation2.mp3")) == 1, "one congratulation")
    check(len(t.matching("particle", op="burst", file="particles/endScene.plist")) == 1, "one completion burst")
    check(len(t.matching("animation", name="enjoy")) == 5, "the girl enjoys each item")
    landing = [e["f"] for e in t.events if e.get("kind") == "effect" and e.get("op") == "play"
               and e.get("file", "").startswith("sounds/DressUpExp/")][-1]
    reward = t.matching("effect", op="play", file="sounds/congratulation2.mp3")[0]["f"]
    check(29 <= reward - landing <= 31, "the reward follows the last landing by 1 s (%d frames)" % (reward - landing))


def case_replace(args):
    """A second item of a category replaces the first and counts once."""
    script = READY + apply_script((0, 2)) + "dump @WORK@/first.json\n"
    script += apply_script((0, 6), (1, 4), (2, 4), (3, 4)) + "wait 1.2\ndump @WORK@/second.json\n"
    t = run(args, "replace", script)
    first = find_node(visible_girl(load_dump(os.path.join(args.work, "first.json"))), "lips")
    second = find_node(visible_girl(load_dump(os.path.join(args.work, "second.json"))), "lips")
    check(first["picture"] == "MakeUp/1/2.png", "the first lipstick is on: %s" % first["picture"])
    check(second["picture"] == "MakeUp/1/6.png", "the second replaced it: %s" % second["picture"])
    check(not t.matching("effect", op="play", file="sounds/congratulation2.mp3"), "four categories do not complete")


def case_second_completion(args):
    """After a completion, five more categories complete again."""
    script = READY + apply_script(*[(c, 1) for c in range(5)]) + "wait 1.2\n"
    script += apply_script(*[(c, 1) for c in range(5)]) + "wait 1.2\n"
    t = run(args, "second-completion", script)
    check(len(t.matching("effect", op="play", file="sounds/congratulation2.mp3")) == 2, "two congratulations")
    check(len(t.matching("particle", op="burst", file="particles/endScene.plist")) == 2, "two completion bursts")


def case_tray(args):
    """"Down" takes the tray away and sends the grid off, "Up" brings the tray back; a tap on
    either during the intro leaves the intro to finish."""
    script = "wait 0.3\ntap @Down\n" + READY + "tap @item1\nwait 0.6\ntap @Down\nwait 0.8\n"
    script += "dump @WORK@/down.json\ntap @Up\nwait 0.8\ntap @item3\nwait 0.6\ndump @WORK@/up.json\n"
    t = run(args, "tray", script)
    check(t.matching("animation", node="MakeUp", name="itemIn"), "the intro still brought the tray up")
    check(t.matching("animation", node="MakeUp", name="move1") and t.matching("animation", node="MakeUp", name="move2"),
          "the tray went down and came back")
    down = load_dump(os.path.join(args.work, "down.json"))
    check(abs(find_node(down, "grid")["x"] - 730.44) < 0.01, "Down sent the grid away")
    up = load_dump(os.path.join(args.work, "up.json"))
    check(grid_pictures(up) == ["MakeUp/4/Small/%d.png" % n for n in (1, 2, 3)], "the tray's buttons work again")


def case_girls(args):
    """Each stored choice shows its girl, crosswise for 2 and 3, and the default is the second."""
    for girl, node in ((1, "Girl1"), (2, "Girl3"), (3, "Girl2"), (None, "Girl2")):
        name = "girl-%s" % girl
        script = READY + apply_script((3, 4)) + "dump @WORK@/%s.json\n" % name
        t = run(args, name, script, girl)
        shown = visible_girl(load_dump(os.path.join(args.work, name + ".json")))
        check(shown["name"] == node, "choice %s shows %s, not %s" % (girl, node, shown["name"]))
        check(find_node(shown, "lens")["picture"] == "MakeUp/4/4.png", "the lens landed on %s" % node)
        check(t.matching("animation", node=node, name="Breathing"), "%s breathes" % node)


def case_leave(args):
    """Next leads to the dress-up stage with the same girl, home to the selection stage."""
    run(args, "next", READY + "tap @next\nwait 1\nexpect scene GamePlaySceneDressUp\nexpect node Girl1 visible\n", 1)
    t = run(args, "home", READY + "tap @home\nwait 1\nexpect scene GamePlaySceneLevelSelection\n")
    check(t.matching("store", key="HandPointerPosition", value=1), "home marks the hand pointer")


def case_screenshots(args):
    """Each open category and the girl with all five applied, for the docs."""
    shots = args.shots or args.work
    os.makedirs(shots, exist_ok=True)
    script = READY
    for c, part in enumerate(CATEGORIES):
        script += "tap @item%d\nwait 0.7\nscreenshot %s\n" % (c, os.path.join(shots, "makeup-%s.png" % part))
    script += apply_script(*enumerate([3, 4, 2, 5, 6]))
    script += "wait 3.5\nscreenshot %s\n" % os.path.join(shots, "makeup-complete.png")
    run(args, "screenshots", script, 1)
    for name in CATEGORIES + ["complete"]:
        path = os.path.join(shots, "makeup-%s.png" % name)
        with open(path, "rb") as f:
            head = f.read(24)
        check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is a PNG" % path)
        width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
        check((width, height) == (640, 960), "%s is 640x960, found %dx%d" % (path, width, height))


def case_title_path(args):
    """As a player gets there: the title's Play, the card "g2", three next buttons, then every
    category applied, the reward, and on to the dress-up stage with the same girl."""
    check(args.salon, "--salon is needed for this case")
    script = "expect scene MainMenu\nwait 2\ntap @Play\nwait 1\nexpect scene GamePlaySceneLevelSelection\n"
    script += "wait 1\ntap @g2\nwait 1\nexpect store selecChar 2\n"
    for stage in ("GamePlaySceneHairSpa", "GamePlaySceneHairCut", "GamePlaySceneHairColor"):
        script += "expect scene %s\ntap @next\nwait 1\n" % stage
    script += "expect scene GamePlaySceneMakeUp\nexpect node Girl3 visible\n" + READY
    script += apply_script((0, 4), (1, 2), (2, 6), (3, 1), (4, 5)) + "wait 1.2\ndump @WORK@/title-path.json\n"
    script += "expect trace effect sounds/congratulation2.mp3\ntap @next\nwait 1\nexpect scene GamePlaySceneDressUp\n"
    script += "expect node Girl3 visible\n"
    t = run(args, "title-path", script, program=args.salon)
    girl = visible_girl(load_dump(os.path.join(args.work, "title-path.json")))
    check(girl["name"] == "Girl3", "the card g2 shows Girl3 on the make-up stage")
    for c, n in enumerate((4, 2, 6, 1, 5)):
        want = "MakeUp/%d/%d.png" % (c + 1, n)
        check(find_node(girl, CATEGORIES[c])["picture"] == want, "%s wears %s" % (CATEGORIES[c], want))
    makeup = [e for e in t.matching("scene", name="GamePlaySceneMakeUp", event="enter")]
    check(len(makeup) == 1, "the make-up stage entered once")
    shows = [e for e in t.matching("bridge", method="showAd") if e["f"] >= makeup[0]["f"] - 1]
    check(shows and shows[0]["args"] == [1], "the make-up set-up shows ad kind 1")


CASES = {
    "title-path": case_title_path,
    "categories": case_categories, "pages": case_pages, "apply-all": case_apply_all, "replace": case_replace,
    "second-completion": case_second_completion, "tray": case_tray, "girls": case_girls, "leave": case_leave,
    "screenshots": case_screenshots,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("runner", "assets"), optional=("salon", "shots")))
