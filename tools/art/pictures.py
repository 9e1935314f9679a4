#!/usr/bin/python3
"""Renders the game's pictures from SVG recipes.

A recipe is a JSON file (``*.pics.json``) that names SVG sources and the pictures cut from them:

    {
      "sources": {"ui": "ui/buttons.svg"},          # name -> SVG file, relative to the recipe
      "style": {".ol": "stroke:#4a2c3a"},           # extra CSS for every picture (optional)
      "palettes": {"girl1": {".skin": "fill:#f9cfaa"}},   # named styles for variants (optional)
      "variants": [{"name": "1", "palette": "girl1", "style": {...}, "vars": {...}}],   # optional
      "pictures": [
        {"out": "misc/home.png", "layers": ["ui#home"], "box": [0, 0, 120, 120], "scale": 0.9},
        {"out": "Armatures/girl{name}/head.png", "forEach": true, "layers": ["{hair}#hair"], ...}
      ]
    }

``layers`` are ``source#id`` references; each element is copied (with the transforms of its
ancestors) into a fresh SVG whose view box is ``box`` (x, y, w, h in source units) and whose size is
``box * scale`` pixels, and that SVG is rendered with rsvg-convert. The sources keep their own
``<style>`` (so they open with their default colours in a vector editor); a recipe or variant
``style`` is appended after it and overrides those colours. Pictures with ``"forEach": true`` are
made once per variant, with ``{name}`` and ``{var}`` replaced in every string; a box may be given
as such strings (``["{x}", "{y}", "{w}", "{h}"]``), so that every variant cuts its own box.

Every output is checked: a picture must not touch its own edge unless it says ``"bleed": true``
(that catches a box cut too small), and PNG chunks other than the image data are dropped so the
same recipe always gives the same bytes.

Commands:
    pictures.py list   RECIPE              prints "out <file>" and "dep <file>" lines (for CMake)
    pictures.py render RECIPE --out DIR    renders every picture of the recipe into DIR
    pictures.py bbox   RECIPE --picture OUT  prints the box that the drawing of one picture needs
"""

import argparse
import io
import copy
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import cairo

SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"
ET.register_namespace("", SVG_NS)
ET.register_namespace("xlink", XLINK_NS)
# Editor namespaces are kept on parse but never needed in the output.
ET.register_namespace("inkscape", "http://www.inkscape.org/namespaces/inkscape")
ET.register_namespace("sodipodi", "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd")

RSVG = os.environ.get("SALON_RSVG", "rsvg-convert")
EDGE_ALPHA_LIMIT = 8  # alpha (0..255) a non-bleeding picture may show on its border


class RecipeError(Exception):
    """A broken recipe or source; the message names the file."""


def tag(name):
    return "{%s}%s" % (SVG_NS, name)


def substitute(value, names):
    """Replaces {key} in every string of a JSON value."""
    if isinstance(value, str):
        def repl(match):
            key = match.group(1)
            if key not in names:
                raise KeyError(key)
            return str(names[key])
        return re.sub(r"\{([A-Za-z_][A-Za-z0-9_]*)\}", repl, value)
    if isinstance(value, list):
        return [substitute(v, names) for v in value]
    if isinstance(value, dict):
        return {k: substitute(v, names) for k, v in value.items()}
    return value


class Recipe:
    def __init__(self, path):
        self.path = os.path.abspath(path)
        self.dir = os.path.dirname(self.path)
        try:
            with open(self.path, encoding="utf-8") as f:
                self.data = json.load(f)
        except (OSError, json.JSONDecodeError) as e:
            raise RecipeError("%s: cannot read recipe: %s" % (path, e))
        self.sources = {k: os.path.join(self.dir, v) for k, v in self.data.get("sources", {}).items()}
        self.pictures = self._expand()

    def fail(self, what):
        raise RecipeError("%s: %s" % (self.path, what))

    def _expand(self):
        out = []
        variants = self.data.get("variants", [])
        base_style = self.data.get("style", {})
        palettes = self.data.get("palettes", {})
        for i, pic in enumerate(self.data.get("pictures", [])):
            if "out" not in pic or "layers" not in pic or "box" not in pic:
                self.fail("picture #%d needs out, layers and box" % i)
            if pic.get("forEach"):
                if not variants:
                    self.fail("picture %s is forEach but the recipe has no variants" % pic["out"])
                for v in variants:
                    names = dict(v.get("vars", {}))
                    names["name"] = v["name"]
                    try:
                        p = substitute({k: w for k, w in pic.items() if k != "forEach"}, names)
                    except KeyError as e:
                        self.fail("picture %s uses {%s}, which variant %s does not define"
                                  % (pic["out"], e.args[0], v["name"]))
                    palette = v.get("palette")
                    if palette is not None and palette not in palettes:
                        self.fail("variant %s names unknown palette '%s'" % (v["name"], palette))
                    p["_style"] = {**base_style, **palettes.get(palette, {}), **v.get("style", {}),
                                   **p.get("style", {})}
                    out.append(p)
            else:
                p = dict(pic)
                p["_style"] = {**base_style, **p.get("style", {})}
                out.append(p)
        seen = set()
        for p in out:
            if p["out"] in seen:
                self.fail("picture %s is made twice" % p["out"])
            seen.add(p["out"])
            for layer in p["layers"]:
                src = layer.split("#", 1)[0]
                if src not in self.sources:
                    self.fail("picture %s names unknown source '%s'" % (p["out"], src))
        return out

    def source_files(self):
        return sorted(set(self.sources.values()))


class SourceCache:
    """Parsed SVG sources with an id index and the chain of ancestors of every element."""

    def __init__(self):
        self.trees = {}

    def get(self, path):
        if path not in self.trees:
            try:
                root = ET.parse(path).getroot()
            except (OSError, ET.ParseError) as e:
                raise RecipeError("%s: cannot read SVG: %s" % (path, e))
            index = {}
            parents = {}
            for parent in root.iter():
                for child in parent:
                    parents[child] = parent
                if parent.get("id"):
                    index[parent.get("id")] = parent
            self.trees[path] = (root, index, parents)
        return self.trees[path]


def css_text(style):
    return "\n".join("%s{%s}" % (sel, decl) for sel, decl in style.items())


def box_of(recipe, pic):
    """The box as numbers; a variant may give its parts as "{var}" strings."""
    try:
        return [float(v) for v in pic["box"]]
    except (TypeError, ValueError):
        recipe.fail("picture %s has a bad box %s" % (pic["out"], pic["box"]))


def build_svg(recipe, cache, pic):
    box = box_of(recipe, pic)
    if len(box) != 4 or box[2] <= 0 or box[3] <= 0:
        recipe.fail("picture %s has a bad box %s" % (pic["out"], box))
    scale = float(pic.get("scale", 1.0))
    # Whole pixels, with the box grown evenly so its centre stays where the recipe put it.
    width = max(1, int(math.ceil(box[2] * scale - 1e-6)))
    height = max(1, int(math.ceil(box[3] * scale - 1e-6)))
    bw, bh = width / scale, height / scale
    bx = box[0] - (bw - box[2]) / 2
    by = box[1] - (bh - box[3]) / 2
    svg = ET.Element(tag("svg"), {
        "width": str(width), "height": str(height),
        "viewBox": "%.4f %.4f %.4f %.4f" % (bx, by, bw, bh),
    })
    used = []
    for layer in pic["layers"]:
        src, _, ident = layer.partition("#")
        path = recipe.sources[src]
        if path not in used:
            used.append(path)
    for path in used:
        root, _, _ = cache.get(path)
        for child in root:
            if child.tag in (tag("style"), tag("defs")):
                svg.append(copy.deepcopy(child))
    if pic["_style"]:
        style = ET.SubElement(svg, tag("style"))
        style.text = css_text(pic["_style"])
    for layer in pic["layers"]:
        src, _, ident = layer.partition("#")
        path = recipe.sources[src]
        root, index, parents = cache.get(path)
        if ident not in index:
            raise RecipeError("%s: no element with id '%s' (wanted by %s in %s)"
                              % (path, ident, pic["out"], recipe.path))
        element = copy.deepcopy(index[ident])
        element.attrib.pop("id", None)
        style = element.get("style", "")
        if "display:none" in style.replace(" ", ""):
            element.set("style", re.sub(r"display\s*:\s*none;?", "", style))
        # Keep the transforms of the ancestors (editor layers often carry one).
        node = index[ident]
        wrapped = element
        while node in parents and parents[node] is not root:
            node = parents[node]
            if node.get("transform"):
                g = ET.Element(tag("g"), {"transform": node.get("transform")})
                g.append(wrapped)
                wrapped = g
        svg.append(wrapped)
    return ET.tostring(svg, encoding="unicode"), width, height


def clean_png(data, name):
    """Keeps only the chunks that carry the image, so the bytes depend on the pixels alone."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise RecipeError("%s: renderer gave no PNG" % name)
    out = [data[:8]]
    i = 8
    while i < len(data):
        (length,) = struct.unpack(">I", data[i:i + 4])
        kind = data[i + 4:i + 8]
        if kind in (b"IHDR", b"PLTE", b"tRNS", b"IDAT", b"IEND"):
            out.append(data[i:i + 12 + length])
        i += 12 + length
    return b"".join(out)


def edge_alpha(data):
    """Highest alpha (0..255) on the border of a PNG."""
    surface = cairo.ImageSurface.create_from_png(io.BytesIO(data))
    width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    pixels = bytes(surface.get_data())  # ARGB32 in native (little-endian) order: alpha is byte 3
    worst = 0
    for y in (0, height - 1):
        row = pixels[y * stride:y * stride + width * 4]
        worst = max(worst, max(row[3::4]))
    for y in range(height):
        worst = max(worst, pixels[y * stride + 3], pixels[y * stride + (width - 1) * 4 + 3])
    return worst


def opaque_bounds(data):
    surface = cairo.ImageSurface.create_from_png(io.BytesIO(data))
    width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    pixels = bytes(surface.get_data())
    xs, ys = [], []
    for y in range(height):
        row = pixels[y * stride:y * stride + width * 4][3::4]
        hits = [x for x, a in enumerate(row) if a > EDGE_ALPHA_LIMIT]
        if hits:
            xs += [hits[0], hits[-1]]
            ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def bbox(recipe, name):
    """Renders one picture with a wide margin and reports the box its drawing fills."""
    pic = next((p for p in recipe.pictures if p["out"] == name), None)
    if pic is None:
        recipe.fail("makes no picture %s" % name)
    x, y, w, h = box_of(recipe, pic)
    wide = dict(pic, box=[x - w, y - h, 3 * w, 3 * h], scale=1.0)
    text, width, height = build_svg(recipe, SourceCache(), wide)
    result = subprocess.run([RSVG, "--format", "png"], input=text.encode("utf-8"), capture_output=True)
    bounds = opaque_bounds(result.stdout)
    if bounds is None:
        print("%s: nothing drawn" % name)
        return
    x0, y0, x1, y1 = bounds
    print("%s: drawing fills [%g, %g, %g, %g] (recipe box %s)"
          % (name, x - w + x0, y - h + y0, x1 - x0, y1 - y0, pic["box"]))


def render(recipe, out_dir):
    cache = SourceCache()
    for pic in recipe.pictures:
        text, width, height = build_svg(recipe, cache, pic)
        try:
            result = subprocess.run([RSVG, "--format", "png"], input=text.encode("utf-8"),
                                    capture_output=True, check=False)
        except OSError as e:
            raise RecipeError("%s: cannot run %s: %s" % (recipe.path, RSVG, e))
        if result.returncode != 0:
            raise RecipeError("%s: picture %s failed to render: %s"
                              % (recipe.path, pic["out"], result.stderr.decode(errors="replace").strip()))
        data = clean_png(result.stdout, pic["out"])
        if not pic.get("bleed"):
            worst = edge_alpha(data)
            if worst > EDGE_ALPHA_LIMIT:
                raise RecipeError("%s: picture %s touches its edge (alpha %d): grow its box"
                                  % (recipe.path, pic["out"], worst))
        target = os.path.join(out_dir, pic["out"])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Write through a temporary file so an interrupted build leaves no half picture.
        fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), suffix=".tmp")
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["list", "render", "bbox"])
    parser.add_argument("recipe")
    parser.add_argument("--out", help="asset folder to render into")
    parser.add_argument("--picture", help="bbox: the picture to measure")
    args = parser.parse_args(argv)
    try:
        recipe = Recipe(args.recipe)
        if args.command == "list":
            for pic in recipe.pictures:
                print("out " + pic["out"])
            for src in recipe.source_files():
                print("dep " + src)
        elif args.command == "bbox":
            bbox(recipe, args.picture)
        else:
            if not args.out:
                parser.error("render needs --out")
            render(recipe, args.out)
    except RecipeError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
