#!/usr/bin/python3
"""End-to-end cases of the parents' corner in every language, through `salon --headless`: its
pictures with words are drawn in each language (not copies of the English ones), the language row
chosen in one run is the language of the next run on the same data folder (and of the title at
once, when the corner closes), and a screenshot of the corner per language. Usage:
    corner_e2e.py --salon BIN --assets DIR --layouts DIR --work DIR --case NAME [--shots DIR]
--shots also keeps the screenshots there (docs/screenshots/languages/corner-<code>.png)."""
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Trace, check, fresh_folder, headless_env, main, run_script  # noqa: E402

LANGUAGES = ["en", "es", "fr", "de", "pt", "it", "ar"]
# The language row's round: the system's, then the asset set's languages, English first.
ROUND = ["en", "ar", "de", "es", "fr", "it", "pt"]
SEED = 5
OPEN_GATE = "wait 2.5\ntap @parentsButton\nwait 0.5\n"
# The grown-up check's panel before the corner, and what the code shows besides the layout's
# pictures: the switch turned on, the language row's choices and the language automatic gives.
GATE_PANEL = "gate/panel_parents.png"
CODE_PICTURES = ["parents/switchOn.png", "parents/languageName.png", "parents/languageAuto.png",
                 "parents/languageOwn.png"]


def logs(trace, pattern):
    return [m for m in (re.search(pattern, e.get("text", "")) for e in trace.events if e.get("kind") == "log") if m]


def lang_run(args, name, script, data, lang=None):
    """A run with --seed SEED (and --lang when given) on `data`; returns its trace."""
    work = os.path.join(args.work, name)
    fresh_folder(work)
    os.makedirs(work)
    path = os.path.join(work, "run.salon")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script.replace("@WORK@", work))
    trace = os.path.join(work, "run.jsonl")
    command = [args.salon, "--headless", "--seed", str(SEED), "--data", data, "--assets", args.assets,
               "--trace", trace, "--script", path]
    if lang:
        command += ["--lang", lang]
    done = subprocess.run(command, env=headless_env(), capture_output=True, text=True, timeout=120)
    check(done.returncode == 0, "%s: exit %d: %s" % (name, done.returncode, done.stderr.strip()[-2000:]))
    return Trace(trace)


def answer(args, name, lang=None):
    """The grown-up check's answer at the first opening in a run of SEED."""
    probe = lang_run(args, name + "-probe", OPEN_GATE, fresh_folder(os.path.join(args.work, name + "-probe-data")),
                     lang)
    asks = logs(probe, r"grown-up check: asks (\d) x (\d)")
    check(len(asks) == 1, "%s: the cog opens the grown-up check, which asks one question" % name)
    return int(asks[0].group(1)) * int(asks[0].group(2))


def open_corner(number):
    return OPEN_GATE + "tap @key%d\ntap @key%d\nwait 0.5\nexpect node parentsCorner visible\n" % (
        number // 10, number % 10)


def corner_pictures(args):
    """The pictures of the corner's layout, the row's choices and the check's panel."""
    with open(os.path.join(args.layouts, "scenes", "Parents.json"), encoding="utf-8") as f:
        layout = json.load(f)
    found = []

    def walk(node):
        if node.get("picture"):
            found.append(node["picture"])
        for child in node.get("children", []):
            walk(child)
    walk(layout["root"])
    return sorted(set(found + CODE_PICTURES + [GATE_PANEL]))


def pictures(args):
    # Every picture of the corner that holds words is in every language folder, and drawn in that
    # language: its bytes differ from the English one's (the name pill shows each language's own).
    worded = [p for p in corner_pictures(args) if os.path.exists(os.path.join(args.assets, "lang", "en", p))]
    wordless = [p for p in corner_pictures(args) if p not in worded]
    check(len(worded) == 12, "the corner's worded pictures are in lang/en: %s" % worded)
    check(wordless == ["parents/close.png"], "only the close button holds no words: %s" % wordless)
    for code in LANGUAGES:
        for picture in worded:
            path = os.path.join(args.assets, "lang", code, picture)
            check(os.path.exists(path), "%s lacks %s" % (code, picture))
            if code == "en":
                continue
            with open(path, "rb") as mine, open(os.path.join(args.assets, "lang", "en", picture), "rb") as english:
                check(mine.read() != english.read(), "lang/%s/%s is the English picture" % (code, picture))
        print("%s: %d pictures of the corner in its own words" % (code, len(worded)))


def relaunch(args):
    # (code, taps on the language row from the system's)
    for code in ("ar", "pt"):
        taps = ROUND.index(code) + 1
        number = answer(args, "relaunch-" + code)
        data = fresh_folder(os.path.join(args.work, "relaunch-%s-data" % code))
        first = run_script(args.salon, args.work, "relaunch-%s-1" % code,
                           open_corner(number) + "tap @rowLanguage\nwait 0.2\n" * taps
                           + "tap @close\nwait 2\nexpect scene MainMenu\n", data, assets=args.assets, seed=SEED)
        check(first.writes("language") == ROUND[:taps], "%s: the row stored %s" % (code, first.writes("language")))
        launched = [e["text"] for e in first.matching("log", tag="language")]
        check(launched == ["en (fallback)", "%s (store)" % code],
              "%s: English at launch, then the stored choice once the corner closed: %s" % (code, launched))
        closed = first.first("log", text="parents' corner: closed")
        check(closed >= 0 and first.first("log", closed, tag="language") > closed, "%s: switched on closing" % code)

        second = run_script(args.salon, args.work, "relaunch-%s-2" % code,
                            open_corner(number) + "dump @WORK@/corner-%s.json\n" % code, data, assets=args.assets,
                            seed=SEED)
        launched = [e["text"] for e in second.matching("log", tag="language")]
        check(launched == ["%s (store)" % code], "%s: the relaunch takes the stored language: %s" % (code, launched))
        check(second.writes("language") == [], "%s: nothing rewritten" % code)
        with open(os.path.join(args.work, "corner-%s.json" % code), encoding="utf-8") as f:
            tree = json.load(f)
        shown = {}

        def walk(node, row=None):
            row = node.get("name") if node.get("name", "").startswith("row") else row
            if node.get("picture"):
                shown[(row, node.get("name"))] = node["picture"]
            for child in node.get("children", []):
                walk(child, row)
        walk(tree)
        want = "lang/%s/parents/languageName.png" % code
        check(shown.get(("rowLanguage", "choice")) == want,
              "%s: the row shows %s, %s wanted" % (code, shown.get(("rowLanguage", "choice")), want))
        print("%s: stored by %d taps, shown at once and after the relaunch" % (code, taps))


def screenshots(args):
    seen = {}
    for code in LANGUAGES:
        number = answer(args, "shot-" + code, code)
        lang_run(args, "shot-" + code, open_corner(number) + "screenshot @WORK@/corner.png\n",
                 fresh_folder(os.path.join(args.work, "shot-%s-data" % code)), code)
        shot = os.path.join(args.work, "shot-" + code, "corner.png")
        banner = region(shot, (100, 90, 440, 90))
        for other, theirs in seen.items():
            check(banner != theirs, "the corner's title reads the same in %s and %s" % (code, other))
        seen[code] = banner
        if code == "ar":
            # Right to left the rows are mirrored: the icons stand on the right, drawn mirrored.
            english = os.path.join(args.work, "shot-en", "corner.png")
            x, y, w, h = ICONS
            mine = region(shot, (640 - x - w, y, w, h))
            theirs = flipped(region(english, ICONS), w)
            off = sum(abs(a - b) for a, b in zip(mine, theirs)) / float(len(mine))
            check(off < 2, "the row icons of %s are not the English ones mirrored (%.1f off)" % (code, off))
        elif code != "en":
            english = os.path.join(args.work, "shot-en", "corner.png")
            check(region(shot, ICONS) == region(english, ICONS), "the row icons of %s differ from English" % code)
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            shutil.copyfile(shot, os.path.join(args.shots, "corner-%s.png" % code))
        print("%s: the corner in its own words" % code)


# The rows' round icons on a 640 x 960 screenshot: the same in every language.
ICONS = (42, 220, 80, 560)


def flipped(pixels, width):
    """Rows of `width` four-byte pixels, each row reversed (a horizontal mirror)."""
    row = width * 4
    out = bytearray()
    for start in range(0, len(pixels), row):
        line = pixels[start:start + row]
        for x in range(width - 1, -1, -1):
            out += line[x * 4:x * 4 + 4]
    return bytes(out)


def region(path, box):
    import cairo
    surface = cairo.ImageSurface.create_from_png(path)
    data, stride = bytes(surface.get_data()), surface.get_stride()
    x, y, w, h = box
    check(x + w <= surface.get_width() and y + h <= surface.get_height(), "%s is too small for %s" % (path, box))
    return b"".join(data[row * stride + x * 4:row * stride + (x + w) * 4] for row in range(y, y + h))


def side_counts(path, colour, tolerance=24):
    """How many pixels near `colour` (r, g, b) lie in the left and in the right third of a PNG."""
    import cairo
    surface = cairo.ImageSurface.create_from_png(path)
    width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = bytes(surface.get_data())
    left = right = 0
    for y in range(height):
        for x in list(range(width // 3)) + list(range(width - width // 3, width)):
            i = y * stride + x * 4
            b, g, r, a = data[i], data[i + 1], data[i + 2], data[i + 3]
            if a > 200 and all(abs(p - q) <= tolerance for p, q in zip((r, g, b), colour)):
                if x < width // 3:
                    left += 1
                else:
                    right += 1
    return left, right


# Pictures of the corner drawn mirrored in a right-to-left language, each with a colour that shows
# on one side only: the icon's disc beside a label, the switch's white knob.
MIRRORED = [("parents/labelMusic.png", (0x8f, 0xd0, 0xff), "left"),
            ("parents/labelLanguage.png", (0xa9, 0x8b, 0xe8), "left"),
            ("parents/switchOn.png", (0xff, 0xff, 0xff), "right"),
            ("parents/switchOff.png", (0xff, 0xff, 0xff), "left")]


def mirrored(args):
    # Arabic lays the corner out right to left: its labels carry their icon on the right, the
    # switches their knob on the other side; the left-to-right
    # languages keep the drawing as it is.
    for picture, colour, ltr_side in MIRRORED:
        for code in LANGUAGES:
            left, right = side_counts(os.path.join(args.assets, "lang", code, picture), colour)
            side = "left" if left > right else "right"
            wanted = ltr_side if code != "ar" else ("right" if ltr_side == "left" else "left")
            check(side == wanted, "lang/%s/%s: its mark lies on the %s (%d left, %d right), not the %s"
                  % (code, picture, side, left, right, wanted))
    print("%d pictures mirrored in Arabic only" % len(MIRRORED))


CASES = {"pictures": pictures, "relaunch": relaunch, "screenshots": screenshots, "mirrored": mirrored}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "assets", "layouts"), optional=("shots",),
                  description=__doc__.split("\n")[0]))
