#!/usr/bin/python3
"""End-to-end cases of the game's language, through `salon --headless`: which language a run takes
from --lang, the stored "language" and the environment's locale (and English when none names one
the game has), a bad --lang refused, and a run per language whose title, selection and exit
dialog show that language's own pictures. Usage:
    languages_e2e.py --salon BIN --assets DIR --work DIR --case NAME [--shots DIR]
--shots also keeps the screenshots there (docs/screenshots/languages/ holds them)."""
import os
import shutil
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Trace, check, fresh_folder, main  # noqa: E402

LANGUAGES = ["en", "es", "fr", "de", "pt", "it", "ar"]
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE")


def run(args, name, script, lang=None, locale=None, store=None, expect_exit=0):
    """One run on a fresh data folder: `locale` sets the locale variables (a dict, the others
    unset), `store` the stored "language" before the run. Returns the trace and the log."""
    work = os.path.join(args.work, name)
    fresh_folder(work)
    os.makedirs(work)
    data = os.path.join(work, "data")
    if store is not None:
        # The store the parents' corner writes: a first run makes the file, then the key is set.
        first = subprocess.run([args.salon, "--headless", "--data", data, "--assets", args.assets, "--frames", "1"],
                               env=environment({}), capture_output=True, text=True, timeout=60)
        check(first.returncode == 0, "the run that makes the store failed: %s" % first.stderr[-1000:])
        with sqlite3.connect(os.path.join(data, "salon-store.sqlite")) as db:
            db.execute("INSERT OR REPLACE INTO entries(key, type, value) VALUES ('language', 3, ?)", (store,))
    path = os.path.join(work, "run.salon")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script.replace("@WORK@", work))
    trace = os.path.join(work, "run.jsonl")
    command = [args.salon, "--headless", "--data", data, "--assets", args.assets, "--trace", trace, "--script", path]
    if lang is not None:
        command += ["--lang", lang]
    done = subprocess.run(command, env=environment(locale or {}), capture_output=True, text=True, timeout=120)
    check(done.returncode == expect_exit, "%s: exit %d, %d wanted: %s" % (name, done.returncode, expect_exit,
                                                                       done.stderr.strip()[-2000:]))
    return (Trace(trace) if expect_exit == 0 else None), done.stderr


def environment(locale):
    env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.update(locale)
    return env


def language_of(trace):
    lines = trace.matching("log", tag="language")
    check(len(lines) == 1, "one language line at launch, got %s" % [e["text"] for e in lines])
    return lines[0]["text"]


def precedence(args):
    # (name, --lang, stored, locale variables, the line the launch logs)
    cases = [
        ("lang-variable", None, None, {"LANG": "es_ES.UTF-8"}, "es (system)"),
        ("lc-all-first", None, None, {"LC_ALL": "fr_FR.UTF-8", "LC_MESSAGES": "de_DE", "LANG": "es_ES"}, "fr (system)"),
        ("lc-messages-before-lang", None, None, {"LC_MESSAGES": "de_DE.UTF-8", "LANG": "es_ES"}, "de (system)"),
        ("empty-lc-all-skipped", None, None, {"LC_ALL": "", "LANG": "it_IT.UTF-8"}, "it (system)"),
        ("posix-is-english", None, None, {"LANG": "POSIX"}, "en (fallback)"),
        ("c-utf8-is-english", None, None, {"LC_ALL": "C.UTF-8", "LANG": "es_ES"}, "en (fallback)"),
        ("unknown-locale", None, None, {"LANG": "ja_JP.UTF-8"}, "en (fallback)"),
        ("no-locale", None, None, {}, "en (fallback)"),
        ("store-beats-locale", None, "pt", {"LANG": "es_ES.UTF-8"}, "pt (store)"),
        ("empty-store-is-the-systems", None, "", {"LANG": "ar_EG.UTF-8"}, "ar (system)"),
        ("lang-beats-store", "de", "pt", {"LANG": "es_ES.UTF-8"}, "de (command line)"),
        ("unknown-lang", "zz", "pt", {"LANG": "es_ES.UTF-8"}, "en (fallback)"),
    ]
    for name, lang, stored, locale, line in cases:
        trace, _ = run(args, name, "frames 2\n", lang=lang, locale=locale, store=stored)
        got = language_of(trace)
        check(got == line, "%s: the launch took '%s', '%s' wanted" % (name, got, line))
        asked = trace.find("bridge", method="getLanguage")
        check(len(asked) == 1, "%s: the launch asks the Java side for its language once" % name)
        print("%s: %s" % (name, got))


def bad_lang(args):
    for word in ("spa", "e", "es_ES", "1a"):
        _, log = run(args, "bad-" + word, "frames 1\n", lang=word, expect_exit=2)
        check("'%s'" % word in log, "the refusal names '%s': %s" % (word, log.strip()[-500:]))


SHOTS = """wait 3
screenshot @WORK@/title.png
tap @Play
wait 3
screenshot @WORK@/selection.png
key back
wait 1.5
expect node dim visible
screenshot @WORK@/exit.png
"""


def pixels(path):
    import cairo
    surface = cairo.ImageSurface.create_from_png(path)
    return surface.get_width(), surface.get_height(), bytes(surface.get_data()), surface.get_stride()


def region(path, box):
    """The bytes of a box (x, y, w, h in pixels from the top left) of a screenshot."""
    width, height, data, stride = pixels(path)
    x, y, w, h = box
    check(x + w <= width and y + h <= height, "%s is %dx%d, too small for %s" % (path, width, height, box))
    return b"".join(data[row * stride + x * 4:row * stride + (x + w) * 4] for row in range(y, y + h))


# Where each scene shows its words on a 640 x 960 screenshot, and where it shows none.
WORDS = {"title": (80, 20, 480, 240), "selection": (150, 20, 340, 100), "exit": (150, 300, 340, 80)}
NO_WORDS = {"title": (0, 560, 200, 200), "selection": (40, 300, 180, 300)}


def screenshots(args):
    seen = {scene: {} for scene in WORDS}
    for code in LANGUAGES:
        trace, _ = run(args, "shots-" + code, SHOTS, lang=code)
        check(language_of(trace) == "%s (command line)" % code, "%s: the run took %s" % (code, language_of(trace)))
        work = os.path.join(args.work, "shots-" + code)
        for scene, box in WORDS.items():
            shot = os.path.join(work, scene + ".png")
            words = region(shot, box)
            for other, theirs in seen[scene].items():
                check(words != theirs, "the %s shows the same words in %s and %s" % (scene, code, other))
            seen[scene][code] = words
            if scene in NO_WORDS and code != "en":
                english = os.path.join(args.work, "shots-en", scene + ".png")
                check(region(shot, NO_WORDS[scene]) == region(english, NO_WORDS[scene]),
                      "the %s in %s differs from English where it has no words" % (scene, code))
            if args.shots:
                os.makedirs(args.shots, exist_ok=True)
                shutil.copyfile(shot, os.path.join(args.shots, "%s-%s.png" % (scene, code)))
        print("%s: title, selection and exit dialog show their own words" % code)
    if args.shots:
        overview(args.shots, os.path.join(args.shots, "overview.png"))


def overview(folder, out, scale=0.3):
    """One picture of every language (columns) and scene (rows), for the docs."""
    import cairo
    scenes = list(WORDS)
    width, height = int(640 * scale), int(960 * scale)
    sheet = cairo.ImageSurface(cairo.FORMAT_RGB24, width * len(LANGUAGES), height * len(scenes))
    context = cairo.Context(sheet)
    for column, code in enumerate(LANGUAGES):
        for row, scene in enumerate(scenes):
            shot = cairo.ImageSurface.create_from_png(os.path.join(folder, "%s-%s.png" % (scene, code)))
            context.save()
            context.translate(column * width, row * height)
            context.scale(width / shot.get_width(), height / shot.get_height())
            context.set_source_surface(shot, 0, 0)
            context.paint()
            context.restore()
    sheet.write_to_png(out)


CASES = {"precedence": precedence, "bad-lang": bad_lang, "screenshots": screenshots}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "assets"), optional=("shots",), description=__doc__.split("\n")[0]))
