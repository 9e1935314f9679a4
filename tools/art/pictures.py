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

Words: a ``<text>`` element with ``data-words="key"`` shows the words of that key from the strings
table of each language (``--strings DIR``: one ``<code>.json`` per language, see docs/languages.md).
A picture that holds words is made once per language, into ``lang/<code>/<out>``, and the English
one also into ``<out>`` itself (what a name finds when no language folder holds it). In the words,
``{name}`` is replaced by the words of the key that the element's ``data-name`` attribute names, and
``[...]`` is drawn with the attributes of the element's first ``<tspan>`` (a highlight). The table's
``font`` replaces the font family of the words, ``direction`` sets their writing direction, and a
key given as ``{"text": ..., "size": 0.9}`` scales its font. ``data-fit="x0 x1"`` is the span (in
the element's own units) the drawn words must stay within: wider words fail the build, naming the
picture and the language. The key ``name`` is the table's own name of its language (unless its
words hold one), and ``data-rtl-anchor`` gives the ``text-anchor`` a text takes in a right-to-left
language (``end`` keeps a label's words starting where the left-to-right ones start). A picture
with ``"mirrorRtl": true`` is drawn mirrored in a right-to-left language, its words upright at their
mirrored places (their anchor on the other side) and any element with ``data-upright-about="X"``
(a tick) unmirrored about x = X. Texts of one
source that share a ``data-size-group="NAME"`` (the labels of one panel) are drawn at one size in
each language: the smallest ``size`` any of their keys has in that language's table.

Commands:
    pictures.py list   RECIPE              prints "out <file>" and "dep <file>" lines (for CMake)
    pictures.py render RECIPE --out DIR    renders every picture of the recipe into DIR
    pictures.py bbox   RECIPE --picture OUT  prints the box that the drawing of one picture needs
    pictures.py words  RECIPE              prints how wide every fitted text is in every language
    pictures.py check-languages RECIPE... --out DIR   fails naming every language picture missing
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


WORDS_ATTR = "data-words"
FIT_ATTR = "data-fit"
DEFAULT_LANGUAGE = "en"
LANGUAGE_CODE = re.compile(r"[a-z]{2}")


class Strings:
    """The strings tables of every language: ``<code>.json`` files in one folder.

    English is the reference: every other table must hold the same keys of words, so a word added
    to the English table and forgotten elsewhere fails the build instead of showing English.
    """

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.tables = {}
        self.files = []
        try:
            names = sorted(os.listdir(self.folder))
        except OSError as e:
            raise RecipeError("%s: cannot read the strings folder: %s" % (folder, e))
        for name in names:
            if not name.endswith(".json"):
                continue
            code = name[:-5]
            path = os.path.join(self.folder, name)
            if not LANGUAGE_CODE.fullmatch(code):
                raise RecipeError("%s: a strings table is named by a two-letter language code" % path)
            try:
                with open(path, encoding="utf-8") as f:
                    table = json.load(f)
            except (OSError, json.JSONDecodeError) as e:
                raise RecipeError("%s: cannot read strings table: %s" % (path, e))
            if not isinstance(table.get("words"), dict):
                raise RecipeError("%s: needs a \"words\" object" % path)
            if table.get("direction", "ltr") not in ("ltr", "rtl"):
                raise RecipeError("%s: direction is ltr or rtl" % path)
            table["_path"] = path
            self.tables[code] = table
            self.files.append(path)
        for code, table in self.tables.items():
            if table.get("font"):
                check_font(table["font"], table["_path"])
        if DEFAULT_LANGUAGE not in self.tables:
            raise RecipeError("%s: has no %s.json, the language every other falls back to"
                              % (folder, DEFAULT_LANGUAGE))
        reference = set(self.tables[DEFAULT_LANGUAGE]["words"])
        for code, table in self.tables.items():
            keys = set(table["words"])
            for key in sorted(reference - keys):
                raise RecipeError("%s: lacks the words '%s' (%s.json has them)"
                                  % (table["_path"], key, DEFAULT_LANGUAGE))
            for key in sorted(keys - reference):
                raise RecipeError("%s: has words '%s' that %s.json lacks"
                                  % (table["_path"], key, DEFAULT_LANGUAGE))

    def codes(self):
        """English first (it also fills the root), then the others in name order."""
        return [DEFAULT_LANGUAGE] + sorted(c for c in self.tables if c != DEFAULT_LANGUAGE)


def check_font(family, path):
    """A missing font would be replaced without a word by whatever fontconfig finds."""
    try:
        found = subprocess.run(["fc-match", "-f", "%{family}", family], capture_output=True, text=True).stdout
    except OSError as e:
        raise RecipeError("%s: cannot run fc-match to find the font '%s': %s" % (path, family, e))
    if family not in found.split(","):
        raise RecipeError("%s: the font '%s' is not installed (fontconfig offers '%s' instead): "
                          "run scripts/bootstrap" % (path, family, found))


def words_of(table, key, element, picture, code):
    """The words an element shows in one language, with its placeholders filled."""
    def lookup(k):
        # "name" is the table's own name of its language ("Español"): the language choice shows
        # each language in its own words.
        if k == "name" and k not in table["words"] and isinstance(table.get("name"), str):
            return table["name"], 1.0
        if k not in table["words"]:
            raise RecipeError("%s: no words '%s' (wanted by picture %s)" % (table["_path"], k, picture))
        value = table["words"][k]
        if isinstance(value, dict):
            return value.get("text", ""), float(value.get("size", 1.0))
        return value, 1.0
    text, size = lookup(key)

    def fill(match):
        ref = element.get("data-" + match.group(1))
        if ref is None:
            raise RecipeError("picture %s (language %s): words '%s' use {%s}, but the element has no "
                              "data-%s" % (picture, code, key, match.group(1), match.group(1)))
        return lookup(ref)[0]
    return re.sub(r"\{([a-z][a-z0-9]*)\}", fill, text), size


def font_size_of(element, parents):
    node = element
    while node is not None:
        size = node.get("font-size")
        if size:
            try:
                return float(size.replace("px", ""))
            except ValueError:
                return None
        node = parents.get(node)
    return None


SIZE_GROUP_ATTR = "data-size-group"


def group_size(root, group, table, picture, code):
    """The size the texts of a size group take in one language: the smallest of their keys'."""
    sizes = [words_of(table, e.get(WORDS_ATTR), e, picture, code)[1] for e in root.iter()
             if e.get(SIZE_GROUP_ATTR) == group and e.get(WORDS_ATTR) is not None]
    return min(sizes) if sizes else 1.0


def apply_words(original, copied, parents, table, code, picture, root=None):
    """Puts one language's words into a copied subtree (``original`` is its source, for the
    inherited font size; ``root`` the whole source, for the size groups). Returns the copied text
    elements that carry a fit span."""
    fitted = []
    for src, dst in zip(original.iter(), copied.iter()):
        key = src.get(WORDS_ATTR)
        if key is None:
            continue
        if src.tag != tag("text"):
            raise RecipeError("picture %s: data-words belongs on a <text>, not %s" % (picture, src.tag))
        text, size = words_of(table, key, src, picture, code)
        if src.get(SIZE_GROUP_ATTR) and root is not None:
            size = group_size(root, src.get(SIZE_GROUP_ATTR), table, picture, code)
        template = next((c for c in src if c.tag == tag("tspan")), None)
        for child in list(dst):
            dst.remove(child)
        dst.text = None
        parts = re.split(r"\[([^\]]*)\]", text)
        if len(parts) > 1 and template is None:
            raise RecipeError("picture %s (language %s): words '%s' mark a highlight but the <text> "
                              "has no <tspan> to draw it with" % (picture, code, key))
        dst.text = parts[0]
        for i in range(1, len(parts), 2):
            span = ET.SubElement(dst, tag("tspan"), dict(template.attrib))
            span.text = parts[i]
            span.tail = parts[i + 1]
        style = dst.get("style", "")
        extra = []
        if table.get("font"):
            extra.append("font-family:'%s','DejaVu Sans'" % table["font"])
        if table.get("direction") == "rtl":
            extra.append("direction:rtl")
            # A start-anchored text starts on its right in right-to-left words; data-rtl-anchor
            # keeps it where its left-to-right words begin (a label beside its icon).
            if src.get("data-rtl-anchor"):
                extra.append("text-anchor:%s" % src.get("data-rtl-anchor"))
        if size != 1.0:
            base = font_size_of(src, parents)
            if base is None:
                raise RecipeError("picture %s (language %s): words '%s' have a size but no font size "
                                  "to scale" % (picture, code, key))
            dst.set("font-size", "%.2f" % (base * size))
        if extra:
            dst.set("style", ";".join([x for x in [style.strip(";")] if x] + extra))
        if dst.get(FIT_ATTR):
            fitted.append((src, dst))
    for node in copied.iter():
        for attr in [a for a in node.attrib if a.startswith("data-")]:
            del node.attrib[attr]
    return fitted


def holds_words(recipe, cache, pic):
    for layer in pic["layers"]:
        src, _, ident = layer.partition("#")
        root, index, _ = cache.get(recipe.sources[src])
        if ident in index and any(e.get(WORDS_ATTR) is not None for e in index[ident].iter()):
            return True
    return False


class Recipe:
    def __init__(self, path, strings=None):
        self.path = os.path.abspath(path)
        self.strings = strings
        self.dir = os.path.dirname(self.path)
        try:
            with open(self.path, encoding="utf-8") as f:
                self.data = json.load(f)
        except (OSError, json.JSONDecodeError) as e:
            raise RecipeError("%s: cannot read recipe: %s" % (path, e))
        self.sources = {k: os.path.join(self.dir, v) for k, v in self.data.get("sources", {}).items()}
        self.pictures = self._expand()
        self._worded = None

    def worded(self, cache):
        """The outs of the pictures that hold words (none without strings tables)."""
        if self._worded is None:
            self._worded = set()
            if self.strings is not None:
                self._worded = {p["out"] for p in self.pictures if holds_words(self, cache, p)}
        return self._worded

    def outputs(self, cache):
        """Every file the recipe makes: each picture, and each worded one once per language."""
        worded = self.worded(cache)
        for pic in self.pictures:
            yield pic["out"]
            if pic["out"] in worded:
                for code in self.strings.codes():
                    yield language_out(code, pic["out"])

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


def language_out(code, out):
    return "lang/%s/%s" % (code, out)


def css_text(style):
    return "\n".join("%s{%s}" % (sel, decl) for sel, decl in style.items())


def box_of(recipe, pic):
    """The box as numbers; a variant may give its parts as "{var}" strings."""
    try:
        return [float(v) for v in pic["box"]]
    except (TypeError, ValueError):
        recipe.fail("picture %s has a bad box %s" % (pic["out"], pic["box"]))


def build_svg(recipe, cache, pic, table=None, code=None):
    """The SVG of one picture (in one language when ``table`` is given), its pixel size and the
    fitted texts it holds as (source element, copied element, source path)."""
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
    fitted = []
    # A picture marked "mirrorRtl" is drawn mirrored in a right-to-left language (an icon on the
    # right of its label, a switch's knob on the other side, an arrow pointing left), its words
    # upright at the mirrored places.
    mirror = table is not None and table.get("direction") == "rtl" and pic.get("mirrorRtl")
    mirror_at = 2 * (bx + bw / 2)
    holder = ET.SubElement(svg, tag("g"), {"transform": "matrix(-1 0 0 1 %.4f 0)" % mirror_at}) if mirror else svg
    for layer in pic["layers"]:
        src, _, ident = layer.partition("#")
        path = recipe.sources[src]
        root, index, parents = cache.get(path)
        if ident not in index:
            raise RecipeError("%s: no element with id '%s' (wanted by %s in %s)"
                              % (path, ident, pic["out"], recipe.path))
        element = copy.deepcopy(index[ident])
        if table is not None:
            fitted += [(a, b, path) for a, b in
                       apply_words(index[ident], element, parents, table, code, pic["out"], root)]
        element.attrib.pop("id", None)
        style = element.get("style", "")
        if "display:none" in style.replace(" ", ""):
            element.set("style", re.sub(r"display\s*:\s*none;?", "", style))
        if mirror:
            mirror_words(index[ident], element, mirror_at)
        # Keep the transforms of the ancestors (editor layers often carry one).
        node = index[ident]
        wrapped = element
        while node in parents and parents[node] is not root:
            node = parents[node]
            if node.get("transform"):
                g = ET.Element(tag("g"), {"transform": node.get("transform")})
                g.append(wrapped)
                wrapped = g
        holder.append(wrapped)
    drawn = copy.deepcopy(svg)
    for node in drawn.iter():
        node.attrib.pop(MIRROR_FIT_ATTR, None)
    return ET.tostring(drawn, encoding="unicode"), width, height, fitted


MIRROR_FIT_ATTR = "data-mirror-fit"


def mirror_words(original, copied, mirror_at):
    """In a subtree drawn mirrored about x = mirror_at / 2: each text goes to its mirrored place,
    upright (its own flip undoes the subtree's), anchored on its other side, and its fit span is
    mirrored with it."""
    for src, dst in zip(original.iter(), copied.iter()):
        if src.get("data-upright-about"):
            # A sign that must not turn (a tick): it goes along with the mirroring, unmirrored
            # about its own middle x.
            about = float(src.get("data-upright-about"))
            flip = "matrix(-1 0 0 1 %.4f 0)" % (2 * about)
            dst.set("transform", flip + (" " + dst.get("transform") if dst.get("transform") else ""))
            continue
        if dst.tag != tag("text"):
            continue
        x = float(dst.get("x", "0"))
        dst.set("x", "%.4f" % (mirror_at - x))
        flip = "matrix(-1 0 0 1 %.4f 0)" % mirror_at
        dst.set("transform", flip + (" " + dst.get("transform") if dst.get("transform") else ""))
        style = dst.get("style", "")
        anchor = re.search(r"text-anchor\s*:\s*(start|end)", style)
        if anchor:
            other = "end" if anchor.group(1) == "start" else "start"
            style = style[:anchor.start(1)] + other + style[anchor.end(1):]
        elif "mid" not in (dst.get("class") or "").split() and dst.get("text-anchor", "start") != "middle":
            style = ";".join([x for x in [style.strip(";")] if x] + ["text-anchor:end"])
        if style:
            dst.set("style", style)
        if src.get(FIT_ATTR):
            x0, x1 = (float(v) for v in src.get(FIT_ATTR).split())
            dst.set(MIRROR_FIT_ATTR, "%.4f %.4f" % (mirror_at - x1, mirror_at - x0))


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


def opaque_columns(data):
    """The first and last column (pixels) holding any drawing, or None when nothing is drawn."""
    surface = cairo.ImageSurface.create_from_png(io.BytesIO(data))
    width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    pixels = bytes(surface.get_data())
    solid = re.compile(rb"[\x%02x-\xff]" % (EDGE_ALPHA_LIMIT + 1))
    first, last = None, None
    for y in range(height):
        alpha = pixels[y * stride:y * stride + width * 4][3::4]
        hit = solid.search(alpha)
        if hit is None:
            continue
        end = width - 1 - solid.search(alpha[::-1]).start()
        first = hit.start() if first is None else min(first, hit.start())
        last = end if last is None else max(last, end)
    if first is None:
        return None
    return first, last + 1


def measure_words(recipe, cache, pic, src, dst, path):
    """Renders one text alone (with the presentation its ancestors give it, without their
    transforms) and returns the span it draws, in its own units."""
    root, _, parents = cache.get(path)
    fit = (dst.get(MIRROR_FIT_ATTR) or src.get(FIT_ATTR)).split()
    try:
        x0, x1 = float(fit[0]), float(fit[1])
    except (IndexError, ValueError):
        recipe.fail("picture %s has a bad %s '%s' (want \"x0 x1\")" % (pic["out"], FIT_ATTR, src.get(FIT_ATTR)))
    size = font_size_of(src, parents) or 40.0
    y = float(src.get("y", "0"))
    margin = max(200.0, x1 - x0)
    left, top, width, height = x0 - margin, y - 2.5 * size, (x1 - x0) + 2 * margin, 3.5 * size
    svg = ET.Element(tag("svg"), {"width": "%d" % math.ceil(width), "height": "%d" % math.ceil(height),
                                  "viewBox": "%.4f %.4f %.4f %.4f" % (left, top, math.ceil(width), math.ceil(height))})
    for child in root:
        if child.tag in (tag("style"), tag("defs")):
            svg.append(copy.deepcopy(child))
    if pic["_style"]:
        ET.SubElement(svg, tag("style")).text = css_text(pic["_style"])
    chain = []
    node = parents.get(src)
    while node is not None and node is not root:
        chain.append(node)
        node = parents.get(node)
    holder = svg
    for node in reversed(chain):
        attrs = {k: v for k, v in node.attrib.items()
                 if k not in ("transform", "id") and not k.startswith("data-")}
        holder = ET.SubElement(holder, node.tag, attrs)
    text = copy.deepcopy(dst)
    text.attrib.pop("transform", None)
    text.attrib.pop(MIRROR_FIT_ATTR, None)
    holder.append(text)
    result = subprocess.run([RSVG, "--format", "png"], input=ET.tostring(svg, encoding="unicode").encode("utf-8"),
                            capture_output=True)
    if result.returncode != 0:
        raise RecipeError("%s: picture %s: measuring words failed: %s"
                          % (recipe.path, pic["out"], result.stderr.decode(errors="replace").strip()))
    columns = opaque_columns(result.stdout)
    if columns is None:
        return (x0, x1), None
    return (x0, x1), (left + columns[0], left + columns[1])


def words_text(element):
    return "".join(element.itertext())


def check_fit(recipe, cache, pic, fitted, code):
    for src, dst, path in fitted:
        (x0, x1), drawn = measure_words(recipe, cache, pic, src, dst, path)
        if drawn is None:
            raise RecipeError("%s: picture %s (language %s): the words \"%s\" draw nothing: is the "
                              "font missing?" % (recipe.path, pic["out"], code, words_text(dst)))
        if drawn[0] < x0 - 0.5 or drawn[1] > x1 + 0.5:
            raise RecipeError("%s: picture %s (language %s): the words \"%s\" do not fit their box: "
                              "they take %.0f units (x %.0f..%.0f), the box %s allows %.0f (x %.0f..%.0f); "
                              "shorten them or give them a smaller \"size\" in %s.json"
                              % (recipe.path, pic["out"], code, words_text(dst), drawn[1] - drawn[0],
                                 drawn[0], drawn[1], FIT_ATTR, x1 - x0, x0, x1, code))


def words_report(recipe):
    """How wide each fitted text draws in each language, against its span."""
    cache = SourceCache()
    for pic in recipe.pictures:
        if pic["out"] not in recipe.worded(cache):
            continue
        for code in recipe.strings.codes():
            _, _, _, fitted = build_svg(recipe, cache, pic, recipe.strings.tables[code], code)
            for src, dst, path in fitted:
                (x0, x1), drawn = measure_words(recipe, cache, pic, src, dst, path)
                shown = "nothing drawn" if drawn is None else "%.0f..%.0f (%.0f)" % (drawn[0], drawn[1], drawn[1] - drawn[0])
                print("%s %s %-40s %s in %.0f..%.0f (%.0f)" % (pic["out"], code, "\"%s\"" % words_text(dst),
                                                             shown, x0, x1, x1 - x0))


def check_languages(recipes, out_dir):
    """Every worded picture exists in every language folder; returns the missing files."""
    missing = []
    for recipe in recipes:
        cache = SourceCache()
        for name in recipe.outputs(cache):
            if not os.path.isfile(os.path.join(out_dir, name)):
                missing.append("%s (from %s)" % (name, os.path.relpath(recipe.path)))
    return missing


def bbox(recipe, name):
    """Renders one picture with a wide margin and reports the box its drawing fills."""
    pic = next((p for p in recipe.pictures if p["out"] == name), None)
    if pic is None:
        recipe.fail("makes no picture %s" % name)
    x, y, w, h = box_of(recipe, pic)
    wide = dict(pic, box=[x - w, y - h, 3 * w, 3 * h], scale=1.0)
    text, width, height, _ = build_svg(recipe, SourceCache(), wide)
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
    worded = recipe.worded(cache)
    for pic in recipe.pictures:
        if pic["out"] not in worded:
            render_one(recipe, cache, pic, out_dir, [pic["out"]])
            continue
        for code in recipe.strings.codes():
            targets = [language_out(code, pic["out"])]
            if code == DEFAULT_LANGUAGE:
                targets.append(pic["out"])
            render_one(recipe, cache, pic, out_dir, targets, code)


def render_one(recipe, cache, pic, out_dir, targets, code=None):
    table = recipe.strings.tables[code] if code else None
    text, width, height, fitted = build_svg(recipe, cache, pic, table, code)
    if code:
        check_fit(recipe, cache, pic, fitted, code)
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
            where = " (language %s)" % code if code else ""
            raise RecipeError("%s: picture %s%s touches its edge (alpha %d): grow its box"
                              % (recipe.path, pic["out"], where, worst))
    for name in targets:
        target = os.path.join(out_dir, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Write through a temporary file so an interrupted build leaves no half picture.
        fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), suffix=".tmp")
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["list", "render", "bbox", "words", "check-languages"])
    parser.add_argument("recipe", nargs="+")
    parser.add_argument("--out", help="asset folder to render into (or to check)")
    parser.add_argument("--picture", help="bbox: the picture to measure")
    parser.add_argument("--strings", help="folder of the strings tables (<code>.json)")
    args = parser.parse_args(argv)
    if args.command != "check-languages" and len(args.recipe) != 1:
        parser.error("%s takes one recipe" % args.command)
    try:
        strings = Strings(args.strings) if args.strings else None
        if args.command == "check-languages":
            if not args.out or strings is None:
                parser.error("check-languages needs --out and --strings")
            missing = check_languages([Recipe(r, strings) for r in args.recipe], args.out)
            for name in missing:
                print("error: missing language picture %s" % name, file=sys.stderr)
            return 1 if missing else 0
        recipe = Recipe(args.recipe[0], strings)
        if args.command == "list":
            cache = SourceCache()
            for name in recipe.outputs(cache):
                print("out " + name)
            for src in recipe.source_files():
                print("dep " + src)
            if recipe.worded(cache):
                for path in strings.files:
                    print("dep " + path)
        elif args.command == "words":
            if strings is None:
                parser.error("words needs --strings")
            words_report(recipe)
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
