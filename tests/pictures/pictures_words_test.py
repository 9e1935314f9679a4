#!/usr/bin/python3
"""The picture renderer's words: a picture that holds words is made once per language (English
also at its plain name), and the build fails, naming the picture and the language, when words do
not fit their span, when a table lacks words English has, when a table's font is missing, when
a placeholder or a highlight has nothing to draw with, and when a language's picture is missing.
A label names its language by the key "name", and keeps its start beside its icon in a
right-to-left language when it asks to.
Usage: pictures_words_test.py --tool tools/art/pictures.py --work DIR"""
import argparse
import json
import os
import shutil
import subprocess
import sys

SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100" viewBox="0 0 400 100">
  <style>.word { font-family: 'DejaVu Sans'; font-weight: bold; text-anchor: middle; }</style>
  <g id="sign">
    <rect x="10" y="10" width="380" height="80" rx="20" fill="#ff79b4"/>
    <g class="word" font-size="40">
      <text x="200" y="66" fill="#ffffff" data-words="sign.hello" data-fit="30 370">Hello</text>
    </g>
  </g>
  <g id="sum">
    <text class="word" x="200" y="166" font-size="30" fill="#8a4a6a" data-words="sum.ask" data-a="n.6"
          data-b="n.8" data-fit="0 400">six <tspan fill="#ff7ab8">times</tspan> eight</text>
  </g>
  <g id="plain"><circle cx="500" cy="50" r="40" fill="#8fd0ff"/></g>
</svg>
"""

RECIPE = {"sources": {"s": "sign.svg"}, "pictures": [
    {"out": "misc/sign.png", "layers": ["s#sign"], "box": [0, 0, 400, 100]},
    {"out": "misc/sum.png", "layers": ["s#sum"], "box": [0, 110, 400, 80]},
    {"out": "misc/plain.png", "layers": ["s#plain"], "box": [450, 0, 100, 100]}]}

ENGLISH = {"words": {"sign.hello": "Hello", "sum.ask": "{a} [times] {b}", "n.6": "six", "n.8": "eight"}}
SPANISH = {"words": {"sign.hello": "¡Hola!", "sum.ask": "{a} [por] {b}", "n.6": "seis", "n.8": "ocho"}}


def failure(message):
    print("FAILED: " + message)
    sys.exit(1)


def setup(work, spanish, svg=SVG):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "strings"))
    with open(os.path.join(work, "sign.svg"), "w", encoding="utf-8") as f:
        f.write(svg)
    with open(os.path.join(work, "sign.pics.json"), "w", encoding="utf-8") as f:
        json.dump(RECIPE, f)
    for code, table in (("en", ENGLISH), ("es", spanish)):
        with open(os.path.join(work, "strings", code + ".json"), "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False)


def tool(args, work, *words):
    command = ["/usr/bin/python3", os.path.abspath(args.tool)] + list(words) + ["--strings", os.path.join(work, "strings")]
    return subprocess.run(command, capture_output=True, text=True, cwd=work)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def renders_every_language(args):
    work = os.path.join(args.work, "every-language")
    setup(work, SPANISH)
    out = os.path.join(work, "out")
    done = tool(args, work, "render", os.path.join(work, "sign.pics.json"), "--out", out)
    if done.returncode != 0:
        failure("render failed: " + done.stderr)
    for name in ("misc/sign.png", "misc/sum.png"):
        english, spanish, root = (read(os.path.join(out, p)) for p in ("lang/en/" + name, "lang/es/" + name, name))
        if english != root:
            failure("%s: the plain name is not the English picture" % name)
        if english == spanish:
            failure("%s: Spanish drew the English words" % name)
    if os.path.exists(os.path.join(out, "lang/es/misc/plain.png")):
        failure("a picture without words was made per language")
    listing = tool(args, work, "list", os.path.join(work, "sign.pics.json")).stdout.split("\n")
    for line in ("out misc/sign.png", "out lang/en/misc/sign.png", "out lang/es/misc/sum.png", "out misc/plain.png"):
        if line not in listing:
            failure("list lacks '%s': %s" % (line, listing))
    if "out lang/es/misc/plain.png" in listing:
        failure("list names a language copy of a picture without words")
    # A language picture that is gone is named by the check.
    check = tool(args, work, "check-languages", os.path.join(work, "sign.pics.json"), "--out", out)
    if check.returncode != 0:
        failure("the check fails on a whole set: " + check.stderr)
    os.remove(os.path.join(out, "lang/es/misc/sum.png"))
    check = tool(args, work, "check-languages", os.path.join(work, "sign.pics.json"), "--out", out)
    if check.returncode == 0 or "lang/es/misc/sum.png" not in check.stderr:
        failure("a missing language picture passes the check: " + check.stderr)


def with_words(**changes):
    table = json.loads(json.dumps(SPANISH))
    for key, value in changes.items():
        if value is None:
            del table["words"][key]
        else:
            table["words"][key] = value
    return table


def refusals(args):
    # (case, Spanish table, SVG, the parts the message must hold)
    cases = [
        ("too wide", with_words(**{"sign.hello": "¡Hola, hola, hola, hola!"}), SVG,
         ["misc/sign.png", "(language es)", "do not fit", "¡Hola, hola, hola, hola!"]),
        ("a size that makes them too wide", with_words(**{"sign.hello": {"text": "¡Hola, hola, hola!", "size": 1.3}}), SVG,
         ["misc/sign.png", "(language es)", "do not fit"]),
        ("a smaller size fits", with_words(**{"sign.hello": {"text": "¡Hola, hola, hola, hola!", "size": 0.55}}), SVG,
         None),
        ("a key English has", with_words(**{"n.8": None}), SVG, ["es.json", "lacks the words 'n.8'"]),
        ("a key English lacks", with_words(**{"n.9": "nueve"}), SVG, ["es.json", "'n.9'", "en.json lacks"]),
        ("a missing font", dict(SPANISH, font="No Such Font Anywhere"), SVG, ["es.json", "No Such Font Anywhere", "not installed"]),
        ("a placeholder without its attribute", SPANISH, SVG.replace(' data-b="n.8"', ""),
         ["misc/sum.png", "(language en)", "{b}", "data-b"]),
        ("a highlight without a tspan", SPANISH, SVG.replace('six <tspan fill="#ff7ab8">times</tspan> eight', "six times eight"),
         ["misc/sum.png", "highlight", "<tspan>"]),
        ("a bad direction", dict(SPANISH, direction="up"), SVG, ["es.json", "direction is ltr or rtl"]),
    ]
    for name, table, svg, parts in cases:
        work = os.path.join(args.work, "refusal")
        setup(work, table, svg)
        done = tool(args, work, "render", os.path.join(work, "sign.pics.json"), "--out", os.path.join(work, "out"))
        if parts is None:
            if done.returncode != 0:
                failure("%s: refused: %s" % (name, done.stderr))
            continue
        if done.returncode == 0:
            failure("%s: rendered without a word" % name)
        missing = [p for p in parts if p not in done.stderr]
        if missing:
            failure("%s: the message lacks %s: %s" % (name, missing, done.stderr.strip()))
        print("%s: %s" % (name, done.stderr.strip().splitlines()[-1][:160]))

LABEL_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100" viewBox="0 0 400 100">
  <circle cx="10" cy="50" r="8" fill="#8fd0ff"/>
  <text id="label" x="30" y="62" font-size="30" font-family="DejaVu Sans" data-words="name" data-fit="30 390"ANCHOR>English</text>
</svg>
"""


def labels(args):
    # (case, the text's extra attribute, whether it renders, the words and where they start, by language)
    cases = [
        ("a right-to-left label keeps its start", ' data-rtl-anchor="end"', True,
         {"en": ("English", 30), "ar": ("العربية", 30)}),
        # Anchored at its start, Arabic runs from x = 30 to the left, off its span.
        ("a right-to-left label without it", "", False, None),
    ]
    for name, attribute, renders, starts in cases:
        work = os.path.join(args.work, "labels")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "strings"))
        with open(os.path.join(work, "label.svg"), "w", encoding="utf-8") as f:
            f.write(LABEL_SVG.replace("ANCHOR", attribute))
        recipe = os.path.join(work, "label.pics.json")
        with open(recipe, "w", encoding="utf-8") as f:
            json.dump({"sources": {"l": "label.svg"},
                       "pictures": [{"out": "misc/label.png", "layers": ["l#label"], "box": [0, 0, 400, 100]}]}, f)
        for code, table in (("en", {"name": "English", "words": {}}),
                            ("ar", {"name": "العربية", "direction": "rtl", "font": "Noto Sans Arabic UI", "words": {}})):
            with open(os.path.join(work, "strings", code + ".json"), "w", encoding="utf-8") as f:
                json.dump(table, f, ensure_ascii=False)
        done = tool(args, work, "render", recipe, "--out", os.path.join(work, "out"))
        if (done.returncode == 0) != renders:
            failure("%s: %s: %s" % (name, "refused" if renders else "rendered", done.stderr.strip()))
        if not renders:
            if "(language ar)" not in done.stderr or "do not fit" not in done.stderr:
                failure("%s: the message does not name the language and the fit: %s" % (name, done.stderr))
            continue
        report = tool(args, work, "words", recipe).stdout
        for code, (words, start) in starts.items():
            line = next((l for l in report.splitlines() if " %s " % code in l), "")
            if '"%s"' % words not in line:
                failure("%s: %s draws %s, not \"%s\"" % (name, code, line, words))
            drawn = int(line.split(" in ")[0].split()[-2].split("..")[0])
            if abs(drawn - start) > 3:
                failure("%s: %s starts at %d, not beside the icon at %d: %s" % (name, code, drawn, start, line))
        print("%s: %s" % (name, report.strip().replace("\n", "; ")))


GROUP_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">
  <g id="first"><text x="10" y="60" font-size="40" font-family="DejaVu Sans" data-words="first" data-fit="0 400"GROUP>Hello</text></g>
  <g id="second"><text x="10" y="160" font-size="40" font-family="DejaVu Sans" data-words="second" data-fit="0 400"GROUP>Hello</text></g>
</svg>
"""


def drawn_widths(report):
    """{words: drawn width} from the words report's lines."""
    widths = {}
    for line in report.splitlines():
        span = line.split(" in ")[0].split()[-2]
        first, last = (int(v) for v in span.split(".."))
        widths[line.split()[0]] = last - first
    return widths


def size_groups(args):
    # Two labels of one panel, one of them given a smaller size: in a size group both take it;
    # apart, each keeps its own.
    for name, attribute, same in (("a size group", ' data-size-group="labels"', True), ("no group", "", False)):
        work = os.path.join(args.work, "groups")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "strings"))
        with open(os.path.join(work, "group.svg"), "w", encoding="utf-8") as f:
            f.write(GROUP_SVG.replace("GROUP", attribute))
        recipe = os.path.join(work, "group.pics.json")
        with open(recipe, "w", encoding="utf-8") as f:
            json.dump({"sources": {"g": "group.svg"},
                       "pictures": [{"out": "misc/first.png", "layers": ["g#first"], "box": [0, 0, 400, 100]},
                                    {"out": "misc/second.png", "layers": ["g#second"], "box": [0, 100, 400, 100]}]}, f)
        with open(os.path.join(work, "strings", "en.json"), "w", encoding="utf-8") as f:
            json.dump({"words": {"first": {"text": "Hello", "size": 0.5}, "second": "Hello"}}, f)
        report = tool(args, work, "words", recipe)
        if report.returncode != 0:
            failure("%s: %s" % (name, report.stderr))
        widths = drawn_widths(report.stdout)
        first, second = widths["misc/first.png"], widths["misc/second.png"]
        if (abs(first - second) <= 2) != same:
            failure("%s: the two labels draw %d and %d wide" % (name, first, second))
        print("%s: %d and %d wide" % (name, first, second))


MIRROR_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100" viewBox="0 0 400 100">
  <g id="label">
    <circle cx="14" cy="50" r="10" fill="#8fd0ff"/>
    <text x="30" y="62" font-size="30" font-family="DejaVu Sans" data-words="name" data-fit="30 390" data-rtl-anchor="end">English</text>
  </g>
</svg>
"""


def mirrored(args):
    # A picture marked mirrorRtl: in Arabic its icon goes to the right and its words end beside
    # it, upright; in English it stays as drawn.
    work = os.path.join(args.work, "mirror")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "strings"))
    with open(os.path.join(work, "label.svg"), "w", encoding="utf-8") as f:
        f.write(MIRROR_SVG)
    recipe = os.path.join(work, "label.pics.json")
    with open(recipe, "w", encoding="utf-8") as f:
        json.dump({"sources": {"l": "label.svg"}, "pictures": [
            {"out": "misc/label.png", "layers": ["l#label"], "box": [0, 0, 400, 100], "mirrorRtl": True}]}, f)
    for code, table in (("en", {"name": "English", "words": {}}),
                        ("ar", {"name": "العربية", "direction": "rtl", "font": "Noto Sans Arabic UI", "words": {}})):
        with open(os.path.join(work, "strings", code + ".json"), "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False)
    done = tool(args, work, "render", recipe, "--out", os.path.join(work, "out"))
    if done.returncode != 0:
        failure("mirrored: refused: " + done.stderr)
    report = tool(args, work, "words", recipe).stdout
    for code, start, end in (("en", 30, None), ("ar", None, 370)):
        line = next((l for l in report.splitlines() if " %s " % code in l), "")
        first, last = (int(v) for v in line.split(" in ")[0].split()[-2].split(".."))
        if start is not None and abs(first - start) > 3:
            failure("mirrored: %s starts at %d, not at %d: %s" % (code, first, start, line))
        if end is not None and abs(last - end) > 3:
            failure("mirrored: %s ends at %d, not beside the mirrored icon at %d: %s" % (code, last, end, line))
    import cairo
    for code, icon_x in (("en", 14), ("ar", 386)):
        surface = cairo.ImageSurface.create_from_png(os.path.join(work, "out", "lang", code, "misc", "label.png"))
        data, stride = bytes(surface.get_data()), surface.get_stride()
        i = 50 * stride + icon_x * 4
        if (data[i + 2], data[i + 1], data[i]) != (0x8f, 0xd0, 0xff):
            failure("mirrored: lang/%s has no icon at x %d" % (code, icon_x))
    print("mirrored: " + report.strip().replace("\n", "; "))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    renders_every_language(args)
    refusals(args)
    labels(args)
    size_groups(args)
    mirrored(args)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
