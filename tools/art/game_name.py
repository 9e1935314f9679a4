#!/usr/bin/python3
"""Writes the game's name in every language, as its title scene shows it, into
<out>/lang/<code>/name.txt (one line): the window's title in the player's language. The name is
the words "title.line1" and "title.line2" of each strings table, joined by a space (none after a
hyphen: "Beauty-" "Salon" gives "Beauty-Salon").

Usage: game_name.py --strings assets-src/strings --out ASSET_DIR"""
import argparse
import json
import os
import sys


def words(table, key, path):
    value = table.get("words", {}).get(key)
    if isinstance(value, dict):
        value = value.get("text")
    if not isinstance(value, str) or not value.strip():
        raise ValueError("%s: no words '%s' for the game's name" % (path, key))
    return value.strip()


def name_of(table, path):
    first, second = words(table, "title.line1", path), words(table, "title.line2", path)
    return first + second if first.endswith("-") else first + " " + second


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--strings", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    try:
        for name in sorted(os.listdir(args.strings)):
            if not name.endswith(".json"):
                continue
            path = os.path.join(args.strings, name)
            with open(path, encoding="utf-8") as f:
                table = json.load(f)
            folder = os.path.join(args.out, "lang", name[:-5])
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "name.txt"), "w", encoding="utf-8") as f:
                f.write(name_of(table, path) + "\n")
    except (OSError, ValueError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
