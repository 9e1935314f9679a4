#!/usr/bin/python3
"""Writes the salon's web site: the page, the page's program, the game's files in packs, the app
manifest with its icons and the service worker, into one folder (index.html at its root).

The packs follow the plan (--plan, written by asset_plan.py from a played-through run): one pack
per stage with the files that stage uses first, in the order the stages come, the words and
voices of each language in packs of their own; a file the plan does not name goes into the last
pack. Without a plan every file is in one pack. The title's packs are marked "first": the page
fetches them before the title's first frame, and the rest after it.

Every file's bytes decide the site's version, which names the offline copy's cache, so a site that
changed in any byte is a new version taken whole.

  make_site.py --program salon_web.js --page DIR --assets DIR --out DIR [--plan plan.json]
"""
import argparse
import gzip
import hashlib
import json
import os
import shutil
import sys

LANG = "lang/"
# Compressed copies beside these, for a server that sends them as they are (they are text or
# code; pictures and sounds are compressed already).
COMPRESSED = (".wasm", ".js", ".json", ".html", ".webmanifest")


def asset_files(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), root)
            files.append(path.replace(os.sep, "/"))
    return sorted(files)


def folders_of(files):
    folders = set()
    for path in files:
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]))
    return sorted(folders)


def language_of(path):
    if path.startswith(LANG):
        return path.split("/")[1]
    return None


def plan_packs(files, plan):
    """[(name, first, [paths])] in the order the page fetches them."""
    if not plan:
        return [("all", True, list(files))]
    stage_of = {}
    order = [stage["name"] for stage in plan["stages"]]
    for stage in plan["stages"]:
        for path in stage["files"]:
            stage_of.setdefault(path, stage["name"])
    # A folder's files go together, with the earliest stage that opened any of them: a random idle
    # pose, or a girl the runs did not dress that way, still finds her pictures in the pack of the
    # stage that shows the folder first.
    # (Pictures only: the runs name every sound they play, and a folder of sounds serves every stage.)
    earliest = {}
    for path, name in stage_of.items():
        if not path.endswith(".png"):
            continue
        folder = os.path.dirname(path)
        if folder not in earliest or order.index(name) < order.index(earliest[folder]):
            earliest[folder] = name
    for path in files:
        if path.endswith(".png") and os.path.dirname(path) in earliest:
            stage_of[path] = earliest[os.path.dirname(path)]
    languages = sorted({language_of(p) for p in files if language_of(p)})
    first_stage = plan["stages"][0]["name"]
    packs = []
    for stage in plan["stages"]:
        name = stage["name"]
        base = [p for p in files if stage_of.get(p) == name and not language_of(p)]
        packs.append((name, name == first_stage, base))
        # The words of the stage in every language: the title's in every language come first,
        # since the language is decided only once the game has read her settings.
        for code in languages:
            words = []
            for p in files:
                if language_of(p) != code:
                    continue
                plain = p[len(LANG) + len(code) + 1:]
                in_stage = stage_of.get(p) == name or stage_of.get(LANG + "en/" + plain) == name
                if in_stage:
                    words.append(p)
            if words:
                packs.append(("%s-%s" % (name, code), name == first_stage, words))
    placed = {p for _, _, paths in packs for p in paths}
    rest = [p for p in files if p not in placed]
    if rest:
        packs.append(("rest", False, rest))
    return [pack for pack in packs if pack[2]]


def write_pack(assets, out_folder, name, paths):
    """Writes packs/NAME.pack (the files' bytes one after another) and returns its index entry."""
    entries, blob = [], bytearray()
    for path in paths:
        with open(os.path.join(assets, path), "rb") as f:
            data = f.read()
        entries.append({"path": path, "offset": len(blob), "size": len(data)})
        blob += data
    digest = hashlib.sha256(blob).hexdigest()[:16]
    file_name = "packs/%s-%s.pack" % (name, digest)
    with open(os.path.join(out_folder, file_name), "wb") as f:
        f.write(blob)
    return {"name": name, "file": file_name, "bytes": len(blob), "files": entries}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="salon_web.js (its .wasm beside it)")
    parser.add_argument("--page", required=True, help="the page's files (index.html, salon.js, sw.js)")
    parser.add_argument("--assets", required=True, help="the game's asset folder")
    parser.add_argument("--plan", help="the packs' plan (asset_plan.py)")
    parser.add_argument("--out", required=True, help="the site's folder (emptied first)")
    args = parser.parse_args()

    out = os.path.abspath(args.out)
    if os.path.isdir(out):
        for name in os.listdir(out):
            full = os.path.join(out, name)
            if os.path.isdir(full) and not os.path.islink(full):
                shutil.rmtree(full)
            else:
                os.remove(full)
    os.makedirs(os.path.join(out, "packs"), exist_ok=True)
    os.makedirs(os.path.join(out, "icons"), exist_ok=True)

    plan = None
    if args.plan:
        with open(args.plan, encoding="utf-8") as f:
            plan = json.load(f)
    files = asset_files(args.assets)
    index = {"packs": [], "folders": folders_of(files), "stages": []}
    if plan:
        index["stages"] = [{"name": st["name"], "scene": st.get("scene"), "leads_to": st.get("leads_to", [])}
                           for st in plan["stages"]]
    for name, first, paths in plan_packs(files, plan):
        entry = write_pack(args.assets, out, name, paths)
        entry["first"] = first
        entry["stage"] = name.split("-")[0]
        entry["language"] = name.split("-")[1] if "-" in name else None
        index["packs"].append(entry)

    program = os.path.abspath(args.program)
    shutil.copyfile(program, os.path.join(out, "salon_web.js"))
    shutil.copyfile(os.path.splitext(program)[0] + ".wasm", os.path.join(out, "salon_web.wasm"))
    for name in ("index.html", "salon.js"):
        shutil.copyfile(os.path.join(args.page, name), os.path.join(out, name))
    for size in (192, 512):
        shutil.copyfile(os.path.join(args.assets, "icon", "web-%d.png" % size),
                        os.path.join(out, "icons", "icon-%d.png" % size))
    manifest = {
        "name": "Makeover Salon",
        "short_name": "Salon",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "portrait",
        "background_color": "#f7b6d2",
        "theme_color": "#f7b6d2",
        "icons": [{"src": "icons/icon-%d.png" % s, "sizes": "%dx%d" % (s, s), "type": "image/png",
                   "purpose": "any"} for s in (192, 512)],
    }
    with open(os.path.join(out, "manifest.webmanifest"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)

    # The version: every byte of the site but the index and the worker, which name it.
    site_files = sorted(os.path.relpath(os.path.join(d, n), out).replace(os.sep, "/")
                        for d, _, names in os.walk(out) for n in names)
    digest = hashlib.sha256()
    for path in site_files:
        digest.update(path.encode())
        with open(os.path.join(out, path), "rb") as f:
            digest.update(f.read())
    version = digest.hexdigest()[:16]
    index["version"] = version
    with open(os.path.join(out, "packs.json"), "w", encoding="utf-8") as f:
        json.dump(index, f, separators=(",", ":"))
    offline = sorted(site_files + ["packs.json"])
    with open(os.path.join(args.page, "sw.js"), encoding="utf-8") as f:
        worker = f.read().replace("@VERSION@", version).replace("@FILES@", json.dumps(offline))
    with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)

    for d, _, names in os.walk(out):
        for n in names:
            if n.endswith(COMPRESSED):
                path = os.path.join(d, n)
                with open(path, "rb") as f:
                    packed = gzip.compress(f.read(), compresslevel=9, mtime=0)
                with open(path + ".gz", "wb") as g:
                    g.write(packed)
    first = sum(p["bytes"] for p in index["packs"] if p["first"])
    total = sum(p["bytes"] for p in index["packs"])
    print("site: %s, version %s, %d packs, %.2f MB of files (%.2f MB before the title)" %
          (out, version, len(index["packs"]), total / 1e6, first / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
