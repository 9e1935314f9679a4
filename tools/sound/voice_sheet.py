#!/usr/bin/python3
"""Contact sheet of spoken lines: for every sound given, its waveform and its spectrogram side by
side, optionally next to an older version of the same file, with its levels printed below (the
loudest 100 ms, RMS and peak, in dBFS). What an ear would check first, made visible: the voice
fills the band a child's voice does, the lines sit at one loudness, nothing clips.

Usage: voice_sheet.py OUT.png [--before DIR] ASSET_DIR NAME...
  NAME is a sound under ASSET_DIR ("sounds/choose_girl.mp3"); with --before, the same name under
  DIR is shown in a first column.
The levels also go to standard output, one line per file.
"""

import array
import math
import os
import subprocess
import sys
import tempfile

import cairo

RATE = 22050
WAVE_W, WAVE_H = 360, 150
SPEC_W, SPEC_H = 360, 150
LABEL_H = 44
HEAD_H = 40
GAP = 12


def decode(path):
    """Mono float samples at RATE."""
    raw = subprocess.run(["sox", "-R", "-V1", path, "-t", "f32", "-e", "floating-point", "-b", "32",
                          "-L", "-c", "1", "-r", str(RATE), "-"], check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def dbfs(value):
    return 20 * math.log10(value) if value > 1e-9 else -120.0


def levels(samples):
    """(loudest 100 ms RMS, whole-file RMS, peak), all in dBFS."""
    window = int(0.1 * RATE)
    loudest = 0.0
    for start in range(0, max(1, len(samples) - window + 1), window // 2):
        chunk = samples[start:start + window]
        if chunk:
            loudest = max(loudest, math.sqrt(sum(s * s for s in chunk) / len(chunk)))
    rms = math.sqrt(sum(s * s for s in samples) / max(1, len(samples)))
    peak = max((abs(s) for s in samples), default=0.0)
    return dbfs(loudest), dbfs(rms), dbfs(peak)


def spectrogram(path, folder):
    out = os.path.join(folder, f"spec{abs(hash(path))}.png")
    subprocess.run(["sox", "-R", "-V1", path, "-n", "rate", str(RATE), "spectrogram", "-r", "-m",
                    "-x", str(SPEC_W), "-y", str(SPEC_H), "-z", "80", "-o", out], check=True)
    return cairo.ImageSurface.create_from_png(out)


def drawWave(ctx, samples, x, y, seconds):
    ctx.set_source_rgb(0.97, 0.95, 0.97)
    ctx.rectangle(x, y, WAVE_W, WAVE_H)
    ctx.fill()
    ctx.set_source_rgb(0.8, 0.75, 0.8)
    ctx.set_line_width(1)
    for db in (-6, -20):  # guide lines at -6 and -20 dBFS
        a = 10 ** (db / 20) * WAVE_H / 2
        for sign in (-1, 1):
            ctx.move_to(x, y + WAVE_H / 2 + sign * a)
            ctx.line_to(x + WAVE_W, y + WAVE_H / 2 + sign * a)
    ctx.stroke()
    span = int(seconds * RATE)
    ctx.set_source_rgb(0.55, 0.2, 0.4)
    for column in range(WAVE_W):
        chunk = samples[column * span // WAVE_W:(column + 1) * span // WAVE_W]
        if not chunk:
            continue
        high, low = max(chunk), min(chunk)
        ctx.move_to(x + column + 0.5, y + WAVE_H / 2 - high * WAVE_H / 2)
        ctx.line_to(x + column + 0.5, y + WAVE_H / 2 - low * WAVE_H / 2 + 0.5)
    ctx.stroke()


def text(ctx, words, x, y, size=14, bold=False):
    ctx.set_source_rgb(0.2, 0.12, 0.18)
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ctx.move_to(x, y)
    ctx.show_text(words)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out, rest = argv[0], argv[1:]
    before = None
    if rest[0] == "--before":
        before, rest = rest[1], rest[2:]
    assets, names = rest[0], rest[1:]
    columns = [("before", before)] if before else []
    columns.append(("now", assets))
    cell_w = WAVE_W + SPEC_W + GAP
    width = GAP + len(columns) * (cell_w + GAP)
    row_h = max(WAVE_H, SPEC_H) + LABEL_H + GAP
    height = HEAD_H + len(names) * row_h + GAP
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    for c, (title, _) in enumerate(columns):
        text(ctx, f"{title}: waveform (guides at -6 and -20 dBFS) | spectrogram 0-11 kHz",
             GAP + c * (cell_w + GAP), 26, 15, True)
    with tempfile.TemporaryDirectory() as folder:
        for r, name in enumerate(names):
            y = HEAD_H + r * row_h
            # One time scale per row, so both versions of a line compare at a glance.
            decoded = [decode(os.path.join(d, name)) for _, d in columns]
            seconds = max(len(s) for s in decoded) / RATE
            for c, ((title, folderOf), samples) in enumerate(zip(columns, decoded)):
                x = GAP + c * (cell_w + GAP)
                path = os.path.join(folderOf, name)
                drawWave(ctx, samples, x, y, seconds)
                spec = spectrogram(path, folder)
                ctx.set_source_surface(spec, x + WAVE_W + GAP, y)
                ctx.paint()
                loudest, rms, peak = levels(samples)
                length = len(samples) / RATE
                text(ctx, f"{name}  {length:.2f} s", x, y + WAVE_H + 18, 13, True)
                text(ctx, f"loudest 100 ms {loudest:.1f} dBFS, RMS {rms:.1f}, peak {peak:.1f}",
                     x, y + WAVE_H + 36, 13)
                print(f"{title:6} {name:32} {length:5.2f} s  loudest100ms {loudest:6.1f}  "
                      f"rms {rms:6.1f}  peak {peak:6.1f} dBFS")
    surface.write_to_png(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
