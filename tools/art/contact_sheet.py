#!/usr/bin/python3
"""Lays pictures out on one sheet, each on a checkerboard with its file name under it.

    contact_sheet.py --assets DIR --out sheet.png [--width 1600] [--max-cell 240] FILE...

FILE names are relative to DIR (a name ending in "/" takes every PNG below that folder). Used to
look at the whole picture set at once; the build makes one in <build>/art-docs (target art_docs).
"""

import argparse
import math
import os
import sys

import cairo


def collect(assets, names):
    files = []
    for name in names:
        path = os.path.join(assets, name)
        if name.endswith("/"):
            for folder, _, entries in sorted(os.walk(path)):
                for entry in sorted(entries):
                    if entry.endswith(".png"):
                        files.append(os.path.relpath(os.path.join(folder, entry), assets))
        else:
            files.append(name)
    return files


def checker(ctx, x, y, w, h, step=8):
    ctx.set_source_rgb(0.93, 0.93, 0.95)
    ctx.rectangle(x, y, w, h)
    ctx.fill()
    ctx.set_source_rgb(0.84, 0.84, 0.88)
    for j in range(int(math.ceil(h / step))):
        for i in range(int(math.ceil(w / step))):
            if (i + j) % 2:
                ctx.rectangle(x + i * step, y + j * step, min(step, w - i * step), min(step, h - j * step))
    ctx.fill()


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--assets", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--width", type=int, default=1600)
    parser.add_argument("--max-cell", type=int, default=240)
    parser.add_argument("--title", default="")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)

    files = collect(args.assets, args.files)
    images = []
    for name in files:
        path = os.path.join(args.assets, name)
        try:
            images.append((name, cairo.ImageSurface.create_from_png(path)))
        except (OSError, cairo.Error) as e:
            print("error: %s: cannot read picture: %s" % (path, e), file=sys.stderr)
            return 1
    cell = args.max_cell
    label = 28
    pad = 10
    cols = max(1, (args.width - pad) // (cell + pad))
    rows = int(math.ceil(len(images) / cols))
    head = 40 if args.title else 0
    height = head + pad + rows * (cell + label + pad)
    sheet = cairo.ImageSurface(cairo.FORMAT_RGB24, args.width, height)
    ctx = cairo.Context(sheet)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    if args.title:
        ctx.set_font_size(22)
        ctx.set_source_rgb(0.2, 0.1, 0.2)
        ctx.move_to(pad, 28)
        ctx.show_text(args.title)
    for i, (name, img) in enumerate(images):
        x = pad + (i % cols) * (cell + pad)
        y = head + pad + (i // cols) * (cell + label + pad)
        checker(ctx, x, y, cell, cell)
        w, h = img.get_width(), img.get_height()
        k = min(1.0, cell / max(w, h))
        ctx.save()
        ctx.translate(x + (cell - w * k) / 2, y + (cell - h * k) / 2)
        ctx.scale(k, k)
        ctx.set_source_surface(img, 0, 0)
        ctx.get_source().set_filter(cairo.FILTER_GOOD)
        ctx.paint()
        ctx.restore()
        ctx.set_source_rgb(0.2, 0.1, 0.2)
        ctx.set_font_size(10.5)
        text = name if len(name) <= 38 else "…" + name[-37:]
        ctx.move_to(x, y + cell + 12)
        ctx.show_text(text)
        ctx.set_font_size(9.5)
        ctx.set_source_rgb(0.45, 0.4, 0.45)
        ctx.move_to(x, y + cell + 24)
        ctx.show_text("%d x %d" % (w, h))
    sheet.write_to_png(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
