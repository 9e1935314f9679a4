#!/usr/bin/python3
"""Draws one still of every particle list, to see that each looks like what it is.

    preview.py --assets DIR --out sheet.png [--time 0.5] LIST.plist...

Each system is simulated from its own keys with a fixed seed (emitting from the centre of its tile
for its duration, or 1 s when it runs for ever) and drawn at `--time` seconds, its texture tinted
by each particle's colour.
"""

import argparse
import math
import os
import random
import sys
import xml.etree.ElementTree as ET

import cairo

TILE = 300


def read_plist(path):
    root = ET.parse(path).getroot()
    d = root.find("dict")
    values = {}
    items = list(d)
    for key, value in zip(items[0::2], items[1::2]):
        if value.tag == "string":
            text = value.text or ""
            parts = text.split()
            values[key.text] = [float(p) for p in parts] if key.text.endswith(("Color", "Variance")) and len(parts) == 4 else text
        else:
            values[key.text] = float(value.text)
    return values


def simulate(v, t_snap, rng):
    rate = v["emissionRate"] or v["maxParticles"] / max(v["life"], 1e-3)
    duration = v["duration"] if v["duration"] >= 0 else 1.0
    step = 1.0 / rate
    alive = []
    t = 0.0
    while t < min(duration, t_snap):
        life = max(0.05, v["life"] + v["lifeVariance"] * rng.uniform(-1, 1))
        angle = math.radians(v["angle"] + v["angleVariance"] * rng.uniform(-1, 1))
        speed = v["speed"] + v["speedVariance"] * rng.uniform(-1, 1)
        x0 = v.get("offsetX", 0) + v["positionVarianceX"] * rng.uniform(-1, 1)
        y0 = v.get("offsetY", 0) + v["positionVarianceY"] * rng.uniform(-1, 1)
        s0 = max(0, v["startSize"] + v["startSizeVariance"] * rng.uniform(-1, 1))
        s1 = s0 if v["endSize"] < 0 else max(0, v["endSize"] + v["endSizeVariance"] * rng.uniform(-1, 1))
        c0 = [min(1, max(0, a + b * rng.uniform(-1, 1))) for a, b in zip(v["startColor"], v["startColorVariance"])]
        c1 = [min(1, max(0, a + b * rng.uniform(-1, 1))) for a, b in zip(v["endColor"], v["endColorVariance"])]
        spin = v["spin"] + v["spinVariance"] * rng.uniform(-1, 1)
        age = t_snap - t
        if age < life and len(alive) < v["maxParticles"]:
            k = age / life
            x = x0 + speed * math.cos(angle) * age + 0.5 * v["gravityX"] * age * age
            y = y0 + speed * math.sin(angle) * age + 0.5 * v["gravityY"] * age * age
            alive.append((x, y, s0 + (s1 - s0) * k, [a + (b - a) * k for a, b in zip(c0, c1)], spin * age))
        t += step
    return alive


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--assets", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--time", type=float, default=0.5)
    parser.add_argument("lists", nargs="+")
    args = parser.parse_args(argv)
    cols = 4
    rows = int(math.ceil(len(args.lists) / cols))
    sheet = cairo.ImageSurface(cairo.FORMAT_RGB24, cols * TILE, rows * (TILE + 20))
    ctx = cairo.Context(sheet)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    for i, name in enumerate(args.lists):
        v = read_plist(os.path.join(args.assets, name))
        texture = cairo.ImageSurface.create_from_png(os.path.join(args.assets, v["texture"]))
        x0, y0 = (i % cols) * TILE, (i // cols) * (TILE + 20)
        ctx.save()
        ctx.rectangle(x0 + 2, y0 + 2, TILE - 4, TILE - 4)
        ctx.clip()
        ctx.set_source_rgb(0.42, 0.36, 0.5) if i % 2 else ctx.set_source_rgb(0.98, 0.85, 0.92)
        ctx.paint()
        ctx.set_operator(cairo.OPERATOR_ADD if v["blend"] == "additive" else cairo.OPERATOR_OVER)
        for px, py, size, colour, spin in simulate(v, args.time, random.Random(7)):
            if size <= 0:
                continue
            ctx.save()
            ctx.translate(x0 + TILE / 2 + px * 0.5, y0 + TILE / 2 - py * 0.5)
            ctx.rotate(math.radians(spin))
            k = size * 0.5 / texture.get_width()
            ctx.scale(k, k)
            ctx.set_source_rgba(*colour)
            ctx.mask_surface(texture, -texture.get_width() / 2, -texture.get_height() / 2)
            ctx.restore()
        ctx.restore()
        ctx.set_source_rgb(0.2, 0.1, 0.2)
        ctx.select_font_face("DejaVu Sans")
        ctx.set_font_size(12)
        ctx.move_to(x0 + 4, y0 + TILE + 14)
        ctx.show_text(name)
    sheet.write_to_png(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
