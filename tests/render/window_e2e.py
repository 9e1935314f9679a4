#!/usr/bin/env python3
"""A window draws what a headless run draws.

Headless runs (and every other end-to-end test) draw with the software renderer; a window with a
GL driver draws with SDL's GPU renderer, textures of its own (trimmed to their content), its own
batches. The same script is played both ways, and each screenshot of the window must show the
headless one's picture: a layer left out or misplaced differs over a large part of the frame,
whereas the two renderers' rounding and a window's real-time animation differ along edges only.

  window_e2e.py --salon PATH --work DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

import cairo

SCRIPT = """expect scene MainMenu
wait 2.5
screenshot {out}/title.png
tap @Play
wait 3
expect scene GamePlaySceneLevelSelection
screenshot {out}/selection.png
tap @g2
wait 4
expect scene GamePlaySceneHairSpa
screenshot {out}/spa.png
tap @next
wait 4
expect scene GamePlaySceneHairCut
screenshot {out}/cut.png
"""
SHOTS = ("title", "selection", "spa", "cut")
# The frames are compared by the mean colour of each 16 x 16 block: a block differs when a channel
# of its mean is more than FAR off, and at most MOST_DIFFERING of a frame's blocks may. (A window
# plays in real time, so pulses and sparkles are a little further on or behind than headless:
# 0 to 3 % of the blocks, measured; a frame missing some of its layers differed over 14 to 37 %.)
BLOCK = 16
FAR = 24
MOST_DIFFERING = 0.08


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def pixels(path):
    if not os.path.exists(path):
        fail("no screenshot at %s" % path)
    surface = cairo.ImageSurface.create_from_png(path)
    return surface.get_width(), surface.get_height(), surface.get_stride(), bytes(surface.get_data())


def play(salon, work, name, window):
    out = os.path.join(work, name)
    os.makedirs(out)
    script = os.path.join(out, "play.salon")
    with open(script, "w") as f:
        f.write(SCRIPT.format(out=out))
    command = [salon, "--script", script, "--data", os.path.join(out, "data"), "--trace", os.path.join(out, "trace.jsonl")]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    if window:
        env["SDL_VIDEODRIVER"] = "x11"
        command = ["xvfb-run", "-a", "-s", "-screen 0 800x1100x24 -noreset"] + command
    else:
        command.insert(1, "--headless")
    run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    if run.returncode != 0:
        print(run.stdout.decode(errors="replace")[-3000:])
        fail("%s run exited with %d" % (name, run.returncode))
    return out


def block_means(picture):
    width, height, stride, data = picture
    means = []
    for by in range(0, height - BLOCK + 1, BLOCK):
        for bx in range(0, width - BLOCK + 1, BLOCK):
            b = g = r = 0
            for y in range(by, by + BLOCK):
                row = data[y * stride + bx * 4 : y * stride + (bx + BLOCK) * 4]
                b, g, r = b + sum(row[0::4]), g + sum(row[1::4]), r + sum(row[2::4])
            means.append((r / BLOCK**2, g / BLOCK**2, b / BLOCK**2))
    return means


def differing_share(a, b):
    if a[:2] != b[:2]:
        fail("the window's screenshot is %dx%d, the headless one %dx%d" % (a[0], a[1], b[0], b[1]))
    ma, mb = block_means(a), block_means(b)
    far = sum(1 for p, q in zip(ma, mb) if max(abs(x - y) for x, y in zip(p, q)) > FAR)
    return far / float(len(ma))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--salon", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    headless = play(args.salon, args.work, "headless", False)
    window = play(args.salon, args.work, "window", True)
    worst = 0.0
    for shot in SHOTS:
        share = differing_share(pixels(os.path.join(window, shot + ".png")), pixels(os.path.join(headless, shot + ".png")))
        print("%s: %.2f %% of the blocks differ" % (shot, share * 100))
        if share > MOST_DIFFERING:
            fail("the window's %s differs from the headless one over %.1f %% of it (see %s)" % (shot, share * 100, args.work))
        worst = max(worst, share)
    print("PASS: the window draws what the headless run draws (at most %.2f %% of the blocks differ)" % (worst * 100))


if __name__ == "__main__":
    main()
