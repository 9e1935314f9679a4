#!/usr/bin/python3
"""Writes the particle lists (.plist) from one JSON recipe of particle systems.

The recipe (assets-src/particles/systems.json) holds "defaults" and a list of "systems"; each system
names its output "file" (as the game names it, e.g. "particles/playHeart.plist") and any keys of the
particle list format (docs/particle-format.md) that differ from the defaults. Unknown keys, wrong
types and textures that the texture recipe does not make are errors naming the recipe.

    plists.py list   RECIPE                 prints "out <file>" lines (for CMake)
    plists.py write  RECIPE --out DIR [--textures TEXTURE_RECIPE]
"""

import argparse
import json
import os
import sys
import tempfile

# Key -> kind, in the order the lists are written.
KEYS = [
    ("texture", "string"), ("duration", "real"), ("maxParticles", "integer"), ("emissionRate", "real"),
    ("life", "real"), ("lifeVariance", "real"), ("speed", "real"), ("speedVariance", "real"),
    ("angle", "real"), ("angleVariance", "real"), ("gravityX", "real"), ("gravityY", "real"),
    ("positionVarianceX", "real"), ("positionVarianceY", "real"), ("offsetX", "real"), ("offsetY", "real"),
    ("startSize", "real"), ("startSizeVariance", "real"), ("endSize", "real"), ("endSizeVariance", "real"),
    ("startColor", "color"), ("startColorVariance", "color"), ("endColor", "color"), ("endColorVariance", "color"),
    ("spin", "real"), ("spinVariance", "real"), ("blend", "blend"),
]
KIND = dict(KEYS)
# Keys a system may leave out (and the list then leaves out too): the reader's default is right.
OPTIONAL = {"offsetX", "offsetY"}


class RecipeError(Exception):
    pass


def number(value):
    text = ("%.6f" % float(value)).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def check_value(where, key, value):
    kind = KIND.get(key)
    if kind is None:
        raise RecipeError("%s: unknown key '%s'" % (where, key))
    if kind == "string" and not isinstance(value, str):
        raise RecipeError("%s: %s must be a file name" % (where, key))
    if kind in ("real", "integer") and (isinstance(value, bool) or not isinstance(value, (int, float))):
        raise RecipeError("%s: %s must be a number" % (where, key))
    if kind == "integer" and int(value) != value:
        raise RecipeError("%s: %s must be a whole number" % (where, key))
    if kind == "color":
        if not (isinstance(value, list) and len(value) == 4 and
                all(isinstance(c, (int, float)) and not isinstance(c, bool) and 0 <= c <= 1 for c in value)):
            raise RecipeError("%s: %s must be [r, g, b, a] with each in 0..1" % (where, key))
    if kind == "blend" and value not in ("additive", "normal"):
        raise RecipeError("%s: blend must be 'additive' or 'normal'" % where)


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise RecipeError("%s: cannot read recipe: %s" % (path, e))
    defaults = data.get("defaults", {})
    systems = []
    seen = set()
    for i, system in enumerate(data.get("systems", [])):
        name = system.get("file")
        if not name or not name.endswith(".plist"):
            raise RecipeError("%s: system #%d needs a 'file' ending in .plist" % (path, i))
        if name in seen:
            raise RecipeError("%s: %s is made twice" % (path, name))
        seen.add(name)
        values = dict(defaults)
        values.update({k: v for k, v in system.items() if k not in ("file", "comment")})
        for key, value in values.items():
            check_value("%s: %s" % (path, name), key, value)
        missing = [k for k, _ in KEYS if k not in values and k not in OPTIONAL]
        if missing:
            raise RecipeError("%s: %s lacks %s" % (path, name, ", ".join(missing)))
        systems.append((name, values))
    return systems


def plist_text(values):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<dict>"]
    for key, kind in KEYS:
        if key not in values:
            continue
        value = values[key]
        if kind in ("string", "blend"):
            body = "<string>%s</string>" % value
        elif kind == "integer":
            body = "<integer>%d</integer>" % int(value)
        elif kind == "color":
            body = "<string>%s</string>" % " ".join(number(c) for c in value)
        else:
            body = "<real>%s</real>" % number(value)
        lines.append("  <key>%s</key>%s" % (key, body))
    lines += ["</dict>", "</plist>", ""]
    return "\n".join(lines)


def texture_outputs(path):
    with open(path, encoding="utf-8") as f:
        return {p["out"] for p in json.load(f).get("pictures", [])}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["list", "write"])
    parser.add_argument("recipe")
    parser.add_argument("--out")
    parser.add_argument("--textures")
    args = parser.parse_args(argv)
    try:
        systems = load(args.recipe)
        if args.command == "list":
            for name, _ in systems:
                print("out " + name)
            return 0
        if not args.out:
            parser.error("write needs --out")
        made = texture_outputs(args.textures) if args.textures else None
        for name, values in systems:
            if made is not None and values["texture"] not in made:
                raise RecipeError("%s: %s uses texture %s, which %s does not make"
                                  % (args.recipe, name, values["texture"], args.textures))
            target = os.path.join(args.out, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), suffix=".tmp")
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write(plist_text(values))
            os.chmod(tmp, 0o644)
            os.replace(tmp, target)
    except RecipeError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
