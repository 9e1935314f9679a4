#!/usr/bin/python3
"""Writes the web site's pack plan: which of the game's files each stage opens first.

The desktop program plays the salon headless, a run per step of the way (the title, the picture
book and the parents' corner from it, then each stage in turn, for every girl), under strace; a
file a step opens that the steps before it did not open belongs to that step. The site's packs
follow the plan (make_site.py): the title's files come before its first frame, each later stage's
follow in the order the child meets them.

  asset_plan.py --salon BIN --assets DIR --out plan.json
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tests", "makeover"))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tests", "common"))
import makeover_e2e as salon  # noqa: E402  (the scripted way through the salon)

SEED = 7
# Every music track the runs played.
MUSIC = set()
# The path of every openat call. Its result is not read here: where two threads make calls at
# once, strace splits a call into "<unfinished ...>" and "<... openat resumed>" lines, and the
# result stands on the second line, apart from the path (a title run missed a girl's layout
# that way). A path that names an asset file is one the game reads (it never writes there).
OPENED = re.compile(r'openat\(AT_FDCWD, "([^"]+)"')
# The title at rest long enough for its idle poses, its exit dialog opened and closed with the back key.
TITLE = "wait 12\nkey back\nwait 1\nkey back\nwait 1\n"
BOOK = "tap @book\nwait 2\ntap @home\nwait 1.5\n"
CORNER_GATE = "tap @parentsButton\nwait 0.5\n"
CORNER_ROWS = ["rowMusic", "rowVoice", "rowEasyTouch", "rowReducedMotion", "rowLanguage"]
# Each step's scene (its layer class; the corner is a panel over the title) and the steps a child
# can go to from it: the page holds her touches in a scene until the files of those have arrived.
SCENES = {"title": "MainMenu", "music": None, "selection": "GamePlaySceneLevelSelection", "book": "PictureBookScene",
          "corner": None, "spa": "GamePlaySceneHairSpa", "cut": "GamePlaySceneHairCut",
          "colour": "GamePlaySceneHairColor", "makeup": "GamePlaySceneMakeUp", "dress": "GamePlaySceneDressUp"}
LEADS_TO = {"title": ["selection", "book", "corner"], "selection": ["spa"], "book": ["dress"], "spa": ["cut"],
            "cut": ["colour"], "colour": ["makeup"], "makeup": ["dress"], "dress": ["book"]}


def opened_files(salon_bin, assets, script, work, name):
    """The asset files (relative to the asset root) a run of the script opens."""
    script_path = os.path.join(work, name + ".salon")
    with open(script_path, "w", encoding="utf-8") as f:
        f.write(script.replace("@WORK@", work))
    data = os.path.join(work, name + "-data")
    shutil.rmtree(data, ignore_errors=True)
    log = os.path.join(work, name + ".strace")
    trace = os.path.join(work, name + ".jsonl")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", LANG="en_US.UTF-8")
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", log, salon_bin, "--headless",
                             "--assets", assets, "--data", data, "--seed", str(SEED), "--script", script_path,
                             "--trace", trace],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit("asset_plan: the %s run failed (%d): %s" % (name, result.returncode, result.stderr[-2000:]))
    root = os.path.realpath(assets) + "/"
    files = set()
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = OPENED.search(line)
            if m:
                path = os.path.realpath(m.group(1))
                if path.startswith(root) and os.path.isfile(path):
                    files.add(path[len(root):])
    # A headless run plays no sound, so it opens no sound file: the trace names each one the game
    # played (as the game named it: the language's folder first, as the game looks it up). The
    # music goes apart: no sound plays before the first tap, so it need not come before the title.
    with open(trace, encoding="utf-8") as f:
        for line in f:
            event = json.loads(line)
            if event.get("kind") in ("music", "effect") and event.get("op") == "play" and event.get("file"):
                for candidate in ("lang/en/" + event["file"], event["file"]):
                    if os.path.isfile(os.path.join(assets, candidate)):
                        (MUSIC if event["kind"] == "music" else files).add(candidate)
                        break
    return files, result.stderr


def corner_script(salon_bin, assets, work):
    """The corner from the title: the grown-up check's question is the same for the same seed, so
    a first run reads it and the second answers it."""
    _, said = opened_files(salon_bin, assets, TITLE + CORNER_GATE, work, "corner-probe")
    asks = re.findall(r"grown-up check: asks (\d) x (\d)", said)
    if len(asks) != 1:
        raise SystemExit("asset_plan: the cog did not open the grown-up check once")
    answer = int(asks[0][0]) * int(asks[0][1])
    rows = "".join("tap @%s\nwait 0.3\n" % row for row in CORNER_ROWS)
    return TITLE + CORNER_GATE + "tap @key%d\ntap @key%d\nwait 0.5\n" % (answer // 10, answer % 10) + rows + \
        "tap @close\nwait 1.5\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--salon", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    if not shutil.which("strace"):
        raise SystemExit("asset_plan: needs strace (scripts/web-deps installs it)")

    work = tempfile.mkdtemp(prefix="salon-plan-")
    try:
        seen = set()
        stages = []

        def step(name, files):
            new = sorted(files - seen)
            seen.update(files)
            for stage in stages:
                if stage["name"] == name:
                    stage["files"] = sorted(set(stage["files"]) | set(new))
                    return
            stages.append({"name": name, "scene": SCENES[name], "leads_to": LEADS_TO.get(name, []), "files": new})

        title, _ = opened_files(args.salon, args.assets, TITLE, work, "title")
        step("title", title - MUSIC)
        title_music = set(MUSIC)
        book, _ = opened_files(args.salon, args.assets, TITLE + BOOK, work, "book")
        corner, _ = opened_files(args.salon, args.assets, corner_script(args.salon, args.assets, work), work, "corner")
        chain = [("selection", lambda g: TITLE + salon.choose(g)),
                 ("spa", lambda g: TITLE + salon.choose(g) + salon.SPA),
                 ("cut", lambda g: TITLE + salon.choose(g) + salon.SPA + salon.CUT),
                 ("colour", lambda g: TITLE + salon.choose(g) + salon.SPA + salon.CUT + salon.colour_stage(g + 1)),
                 ("makeup", lambda g: TITLE + salon.choose(g) + salon.SPA + salon.CUT + salon.colour_stage(g + 1) +
                  salon.makeup_stage([g, g + 1, g, g + 2, g])),
                 ("dress", lambda g: TITLE + salon.choose(g) + salon.SPA + salon.CUT + salon.colour_stage(g + 1) +
                  salon.makeup_stage([g, g + 1, g, g + 2, g]) + salon.dress_stage([g, g + 1, g + 2, g, g + 1, g]))]
        runs = {}
        for girl in (1, 2, 3):
            for name, script in chain:
                runs[(name, girl)], _ = opened_files(args.salon, args.assets, script(girl), work, "%s-%d" % (name, girl))
        # The title's music right after it, then what the title leads to straight away: the
        # selection, the book, the corner; each later stage's music with its stage.
        step("music", title_music)
        step("selection", set().union(*(runs[("selection", g)] for g in (1, 2, 3))))
        step("book", book)
        step("corner", corner)
        for name, _ in chain[1:]:
            step(name, set().union(*(runs[(name, g)] for g in (1, 2, 3))))
        step("dress", MUSIC - seen)
        plan = {"comment": "written by tools/web/asset_plan.py", "stages": stages}
        with open(args.out, "w", encoding="utf-8") as f:
            json.dump(plan, f, indent=1)
            f.write("\n")
        for stage in stages:
            size = sum(os.path.getsize(os.path.join(args.assets, p)) for p in stage["files"])
            print("plan: %-10s %4d files %8.2f MB" % (stage["name"], len(stage["files"]), size / 1e6))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
