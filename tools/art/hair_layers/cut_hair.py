#!/usr/bin/python3
"""Writes assets-src/art/stages/haircut_hair.svg: the hair cut's rough ends, tangles, flyaway strands
and cut locks of each girl, in girl space. The rough ends follow her hair as she comes (its shapes
come from spa_hair.py); the tangles and strands lie on her new cut (the shapes below, copied from the
"hairCut" groups of girls/hairN.svg), which she has by the time she is combed: the strands stay
inside it and are drawn in her hair's own colours, so the faint trace the comb leaves of them
reads as her hair. Seeded:

    /usr/bin/python3 tools/art/hair_layers/cut_hair.py assets-src/art/stages/haircut_hair.svg
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svgpath import scatter  # noqa: E402
import spa_hair as S  # noqa: E402

COL = {1: ("#8b4a2b", "#65321c", "#c27a4e"), 2: ("#2e1f1b", "#140c0a", "#94705e"), 3: ("#f7c948", "#d08e22", "#fff0b0")}

# Her new cut (girls/hairN.svg, group "hairCut"): the back of the hair less the face, the fringe,
# and for girl 2 the circles of her top puff and of the curls beside her face.
CUT1_BACK = "M 200 92 C 292 92 350 150 352 240 C 354 310 354 362 366 402 Q 374 426 352 428 Q 330 430 312 416 Q 298 432 280 424 C 288 396 292 366 296 330 L 104 330 C 108 366 112 396 120 424 Q 102 432 88 416 Q 70 430 48 428 Q 26 426 34 402 C 46 362 46 310 48 240 C 50 150 108 92 200 92 Z"
CUT1_FRINGE = "M 80 226 C 76 148 130 104 200 104 C 270 104 324 148 320 226 C 314 204 304 190 292 190 C 284 178 272 174 260 180 C 250 170 236 168 226 176 C 214 168 198 168 188 176 C 176 168 162 170 152 180 C 140 174 126 178 116 190 C 100 190 86 204 80 226 Z"
CUT2_CAP = "M 66 262 C 54 150 124 96 200 96 C 276 96 346 150 334 262 C 328 240 318 226 306 218 C 304 204 294 194 280 194 C 274 180 258 174 246 180 C 238 166 218 164 208 174 C 198 164 178 166 170 178 C 156 172 140 178 134 192 C 118 192 104 202 100 218 C 86 226 72 242 66 262 Z"
CUT2_CIRCLES = [(200, 96, 44), (158, 92, 30), (242, 92, 30), (172, 64, 26), (228, 64, 26), (200, 62, 24),
                (72, 236, 22), (70, 274, 22), (80, 308, 18), (328, 236, 22), (330, 274, 22), (320, 308, 18)]
CUT3_BACK = "M 200 94 C 292 94 350 160 348 250 C 346 314 340 360 318 392 Q 302 408 284 398 C 292 374 296 352 298 330 L 102 330 C 104 352 108 374 116 398 Q 98 408 82 392 C 60 360 54 314 52 250 C 50 160 108 94 200 94 Z"
CUT_BOXES = {1: (36, 96, 364, 430), 2: (40, 36, 360, 330), 3: (50, 96, 350, 404)}


def cut_shapes():
    s1 = S.Shape().add('path', CUT1_BACK).hole('path', S.G1_HOLE)
    s1b = S.Shape().add('path', CUT1_FRINGE)
    s2 = S.Shape().add('path', CUT2_CAP)
    for x, y, r in CUT2_CIRCLES:
        s2.add('circle', x, y, r)
    s3 = S.Shape().add('path', CUT3_BACK).hole('path', S.G3_HOLE)
    s3b = S.Shape().add('path', S.G3_BANGS)
    return {1: (s1, s1b), 2: (s2, None), 3: (s3, s3b)}


def cut_mask_defs():
    circles = "".join('<circle cx="%d" cy="%d" r="%d"/>' % c for c in CUT2_CIRCLES)
    return "\n    ".join([
        '<mask id="newCut1" maskUnits="userSpaceOnUse" x="-40" y="0" width="480" height="640">'
        '<path d="%s" fill="#ffffff"/><path d="%s" fill="#000000"/><path d="%s" fill="#ffffff"/></mask>' % (CUT1_BACK, S.G1_HOLE, CUT1_FRINGE),
        '<mask id="newCut2" maskUnits="userSpaceOnUse" x="-40" y="0" width="480" height="640">'
        '<g fill="#ffffff">%s<path d="%s"/></g></mask>' % (circles, CUT2_CAP),
        '<mask id="newCut3" maskUnits="userSpaceOnUse" x="-40" y="0" width="480" height="640">'
        '<path d="%s" fill="#ffffff"/><path d="%s" fill="#000000"/><path d="%s" fill="#ffffff"/></mask>' % (CUT3_BACK, S.G3_HOLE, S.G3_BANGS)])


class OnBoth:
    """inside both her hair as she comes and her new cut: the layers lie on either"""
    def __init__(self, n): self.old, self.new = S.Both(S.shapes()[n]), S.Both(cut_shapes()[n])
    def inside(self, x, y): return self.old.inside(x, y) and self.new.inside(x, y)


def f(v): return ("%.1f" % v).rstrip('0').rstrip('.')

def arc(cx, cy, r, a0, a1, n):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / (n - 1))), cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / (n - 1))), math.radians(a0 + (a1 - a0) * i / (n - 1))) for i in range(n)]

def edges(n):
    """points on the hair's outer edge with their outward normal angle (svg coordinates, y down)"""
    pts = []
    if n == 1:
        for y in range(270, 545, 22):
            pts.append((44 - (y - 270) * 0.01, y, math.pi))
            pts.append((356 + (y - 270) * 0.01, y, 0.0))
        for x in (52, 72, 96, 116, 284, 304, 328, 348):
            pts.append((x, 556, math.pi / 2))
    elif n == 2:
        for x, y, a in arc(66, 128, 92, 120, 250, 9):
            pts.append((x, y, a))
            pts.append((400 - x, y, math.pi - a))
        for x, y, a in arc(200, 250, 156, 235, 305, 6):
            pts.append((x, y, a))
    else:
        braid = [(54, 338), (50, 376), (47, 414), (45, 452), (44, 488)]
        for x, y in braid:
            pts.append((x, y, math.pi)); pts.append((400 - x, y, 0.0))
        for x in (50, 62, 74):
            pts.append((x, 576, math.pi / 2)); pts.append((400 - x, 576, math.pi / 2))
    return pts

def spike(x, y, a, length, width):
    nx, ny = math.cos(a), math.sin(a)
    tx, ty = -ny, nx
    bx, by = x - nx * 10, y - ny * 10
    b1 = (bx + tx * width / 2, by + ty * width / 2)
    b2 = (bx - tx * width / 2, by - ty * width / 2)
    bend = random.uniform(-0.35, 0.35)
    tip = (x + nx * length + tx * length * bend, y + ny * length + ty * length * bend)
    mid1 = (x + nx * length * 0.5 + tx * width * 0.3, y + ny * length * 0.5 + ty * width * 0.3)
    mid2 = (x + nx * length * 0.5 - tx * width * 0.2, y + ny * length * 0.5 - ty * width * 0.2)
    return "M %s %s Q %s %s %s %s Q %s %s %s %s Z" % (f(b1[0]), f(b1[1]), f(mid1[0]), f(mid1[1]), f(tip[0]), f(tip[1]), f(mid2[0]), f(mid2[1]), f(b2[0]), f(b2[1]))

def rough(n, rng):
    base, dark, light = COL[n]
    random.seed(n * 13)
    out = ['<g id="rough%d">' % n]
    spikes = []
    for x, y, a in edges(n):
        for k in range(2):
            aa = a + rng.uniform(-0.35, 0.35)
            spikes.append(spike(x + rng.uniform(-6, 6), y + rng.uniform(-6, 6), aa, rng.uniform(18, 40), rng.uniform(12, 20)))
    out.append('<g fill="%s" stroke="#4a2c3a" stroke-width="5" stroke-linejoin="round">' % base + "".join('<path d="%s"/>' % d for d in spikes) + '</g>')
    # cover the spikes' roots so they grow out of the hair without a seam
    roots = "".join('<circle cx="%s" cy="%s" r="9"/>' % (f(x - math.cos(a) * 9), f(y - math.sin(a) * 9)) for x, y, a in edges(n))
    out.append('<g fill="%s">%s</g>' % (base, roots))
    lines = []
    for x, y, a in edges(n)[::2]:
        nx, ny = math.cos(a), math.sin(a)
        lines.append("M %s %s q %s %s %s %s" % (f(x - nx * 4), f(y - ny * 4), f(nx * 10 + ny * 4), f(ny * 10 - nx * 4), f(nx * 20), f(ny * 20)))
    out.append('<path d="%s" fill="none" stroke="%s" stroke-width="3.5" stroke-linecap="round"/>' % (" ".join(lines), dark))
    out.append('</g>')
    return "\n    ".join(out)

def squiggle(x, y, r, rng):
    """a tangle: a coil of three loops along a short line (a trochoid), as one smooth path"""
    pts = []
    loops = 3
    for i in range(0, 61):
        t = i / 60.0 * loops * 2 * math.pi
        px = x - r * 1.2 + r * 0.8 * t / math.pi * 0.5 - r * 0.55 * math.sin(t)
        py = y - r * 0.55 * math.cos(t) + r * 0.55
        pts.append((px, py))
    return "M " + " L ".join("%s %s" % (f(a), f(b)) for a, b in pts)

def mess(n, rng):
    base, dark, light = COL[n]
    out = ['<g id="mess%d">' % n, '<g mask="url(#cutHair%d)">' % n, '<g mask="url(#newCut%d)">' % n]
    pts = scatter(OnBoth(n), 16, CUT_BOXES[n], rng, mind=46)
    for i, (x, y) in enumerate(pts):
        r = rng.uniform(14, 22)
        d = squiggle(x, y, r, rng)
        out.append('<path d="%s" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" transform="rotate(%d %s %s)"/>' % (d, dark, rng.randint(-60, 60), f(x), f(y)))
        out.append('<path d="%s" fill="none" stroke="%s" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round" transform="translate(2 -2) rotate(%d %s %s)"/>' % (d, light, rng.randint(-60, 60), f(x), f(y)))
    out.append('</g></g>')
    # knots: tangled balls on the hair
    for x, y in pts[::4]:
        out.append('<g><circle cx="%s" cy="%s" r="13" fill="%s" stroke="#4a2c3a" stroke-width="4"/>'
                   '<path d="M %s %s c 8 -8 14 2 6 8 c -8 6 -14 -4 -4 -10" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round"/></g>'
                   % (f(x), f(y), base, f(x - 6), f(y + 2), light))
    out.append('</g>')
    return "\n    ".join(out)

def frizz(n, rng):
    """strands lying every which way on her new cut: dark strokes with light ones beside them, in
    her hair's colours and inside it, so the trace the comb leaves blends into the hair"""
    base, dark, light = COL[n]
    sh = OnBoth(n)
    out = ['<g id="frizz%d">' % n, '<g mask="url(#cutHair%d)">' % n, '<g mask="url(#newCut%d)">' % n]
    strands = []
    for x, y in scatter(sh, 26, CUT_BOXES[n], rng, mind=30):
        a = rng.uniform(0, 2 * math.pi)
        nx, ny = math.cos(a), math.sin(a)
        L = rng.uniform(26, 48)
        w = rng.uniform(6, 12) * (1 if rng.random() < 0.5 else -1)
        c1 = (x + nx * L * 0.35 - ny * w, y + ny * L * 0.35 + nx * w)
        m = (x + nx * L * 0.6, y + ny * L * 0.6)
        c2 = (x + nx * L * 0.8 + ny * w, y + ny * L * 0.8 - nx * w)
        e = (x + nx * L - ny * w * 0.5, y + ny * L + nx * w * 0.5)
        strands.append("M %s %s Q %s %s %s %s Q %s %s %s %s" % (f(x), f(y), f(c1[0]), f(c1[1]), f(m[0]), f(m[1]),
                                                             f(c2[0]), f(c2[1]), f(e[0]), f(e[1])))
    d = " ".join(strands)
    out.append('<path d="%s" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round"/>' % (d, dark))
    out.append('<path d="%s" fill="none" stroke="%s" stroke-width="2.5" stroke-linecap="round" transform="translate(3 -3)"/>' % (d, light))
    out.append('</g></g>')
    out.append('</g>')
    return "\n    ".join(out)

def S_TOP(n):
    """edge points over the top and upper sides of the head (all girls' crowns are alike)"""
    pts = []
    for i in range(22):
        a = math.radians(190 + 160 * i / 21.0)
        r = 152 if n != 2 else 156
        pts.append((200 + r * math.cos(a) * 0.98, 248 + r * math.sin(a), a))
    if n == 2:
        for x, y, a in arc(66, 128, 92, 140, 240, 5):
            pts.append((x, y, a)); pts.append((400 - x, y, math.pi - a))
    else:
        for y in (300, 380, 460):
            pts.append((44 if n == 1 else 52, y, math.pi)); pts.append((356 if n == 1 else 348, y, 0.0))
    return pts

LOCKS = {1: [(44, 470), (356, 470), (96, 566)], 2: [(10, 110), (390, 120), (200, 96)], 3: [(48, 420), (352, 420), (62, 584)]}

def lock(n, k, rng):
    """a cut lock: a small clump of three tapered strands, drawn in the cell (500 + 90k, 0), the same for each girl"""
    base, dark, light = COL[n]
    ox, oy = 500 + 90 * k, 0
    d = ("M %d %d C %d %d %d %d %d %d C %d %d %d %d %d %d C %d %d %d %d %d %d C %d %d %d %d %d %d Z"
         % (ox + 10, oy + 20, ox + 30, oy + 6, ox + 60, oy + 8, ox + 74, oy + 16,
            ox + 62, oy + 22, ox + 70, oy + 30, ox + 66, oy + 40,
            ox + 52, oy + 32, ox + 40, oy + 44, ox + 30, oy + 52,
            ox + 26, oy + 40, ox + 16, oy + 34, ox + 10, oy + 20))
    return ('<g id="lock%d_%d"><path d="%s" fill="%s" stroke="#4a2c3a" stroke-width="5" stroke-linejoin="round"/>'
            '<path d="M %d %d C %d %d %d %d %d %d M %d %d C %d %d %d %d %d %d" fill="none" stroke="%s" stroke-width="3.5" stroke-linecap="round"/></g>'
            % (n, k + 1, d, base, ox + 20, oy + 22, ox + 34, oy + 16, ox + 50, oy + 16, ox + 62, oy + 20,
               ox + 22, oy + 30, ox + 30, oy + 30, ox + 40, oy + 28, ox + 50, oy + 30, dark))

def main():
    rng = random.Random(11)
    body = []
    for n in (1, 2, 3):
        body.append(rough(n, rng))
        body.append(mess(n, rng))
        body.append(frizz(n, rng))
        for k in range(3):
            body.append(lock(n, k, rng))
    masks = S.mask_defs().replace('spaHair', 'cutHair') + "\n    " + cut_mask_defs()
    svg = '''<?xml version="1.0" encoding="UTF-8"?>
<!-- The hair cut's layers over each girl's hair, drawn in girl space (see girls/body.svg) so they
     are cut with the box of the hair picture and land on it: rough (ragged spikes along the hair's
     edge and ends, what the scissors cut away), mess (tangles and knots on her new cut) and frizz
     (strands lying every which way on her new cut, in her hair's colours), and three cut locks per girl (cells at x 500 + 90k, y 0, one set over the other)
     that fall in the cutting animation. The masks are each girl's hair shape, copied from
     girls/hairN.svg. Written by tools/art/hair_layers/cut_hair.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="800" height="620" viewBox="-20 0 820 620">
  <defs>
    %s
  </defs>

    %s
</svg>
''' % (masks, "\n\n    ".join(body))
    open(sys.argv[1], 'w').write(svg)

if __name__ == "__main__":
    main()
