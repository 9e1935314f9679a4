#!/usr/bin/python3
"""Writes assets-src/art/stages/spa_hair.svg: the hair spa's dust, foam and bubble layers over each
girl's hair, in girl space, masked by her hair shape (copied from girls/hairN.svg). Seeded, so the
same drawing comes out every time:

    /usr/bin/python3 tools/art/hair_layers/spa_hair.py assets-src/art/stages/spa_hair.svg
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svgpath import Shape, scatter  # noqa: E402

G1_BACK = "M 200 92 C 292 92 354 150 356 244 C 358 340 362 450 360 548 Q 340 566 318 554 Q 296 570 272 552 C 268 500 266 440 276 400 C 284 372 296 350 300 330 L 100 330 C 104 350 116 372 124 400 C 134 440 132 500 128 552 Q 104 570 82 554 Q 60 566 40 548 C 38 450 42 340 44 244 C 46 150 108 92 200 92 Z"
G1_HOLE = "M 200 125 C 275 125 322 175 322 245 C 322 320 270 385 200 385 C 130 385 78 320 78 245 C 78 175 125 125 200 125 Z"
G1_BANGS = "M 80 224 C 76 148 130 104 200 104 C 270 104 324 148 320 224 C 306 198 288 186 268 192 C 254 170 232 162 212 174 C 196 160 172 162 160 180 C 140 170 116 180 106 200 C 94 202 86 212 80 224 Z"
G2_CAP = "M 68 264 C 56 150 124 92 200 92 C 276 92 344 150 332 264 C 326 244 318 230 306 220 C 300 208 290 200 280 198 C 270 186 256 180 244 182 C 232 172 216 170 204 176 C 190 168 172 170 160 180 C 146 176 130 182 122 194 C 108 196 98 206 94 218 C 82 228 72 244 68 264 Z"
G2_PUFFS = [(70,130,58),(32,108,32),(52,70,32),(96,74,30),(120,112,28),(110,160,30),(70,186,30),(30,160,30)]
G3_BACK = "M 200 94 C 290 94 348 160 344 250 C 342 282 332 300 318 314 L 82 314 C 68 300 58 282 56 250 C 52 160 110 94 200 94 Z"
G3_HOLE = "M 200 124 C 280 124 326 170 326 238 C 326 298 284 346 238 372 C 222 381 211 388 200 388 C 189 388 178 381 162 372 C 116 346 74 298 74 238 C 74 170 120 124 200 124 Z"
G3_BANGS = "M 78 242 C 72 150 132 104 206 104 C 280 104 328 150 322 234 C 312 206 296 188 276 178 C 262 190 250 200 238 198 C 218 190 192 188 166 198 C 128 210 100 226 78 242 Z"
G3_BRAID = [(62,520,17,19),(64,488,20,21),(67,452,22,22),(70,414,23,23),(74,376,24,23),(78,338,24,23)]

def f(v): return ("%.1f" % v).rstrip('0').rstrip('.')

def shapes():
    s1 = Shape().add('path', G1_BACK).hole('path', G1_HOLE)
    s1b = Shape().add('path', G1_BANGS)
    s2 = Shape().add('path', G2_CAP)
    for x, y, r in G2_PUFFS:
        s2.add('circle', x, y, r); s2.add('circle', 400 - x, y, r)
    s3 = Shape().add('path', G3_BACK).hole('path', G3_HOLE)
    s3b = Shape().add('path', G3_BANGS)
    for x, y, rx, ry in G3_BRAID:
        s3.add('ellipse', x, y, rx, ry); s3.add('ellipse', 400 - x, y, rx, ry)
    return {1: (s1, s1b), 2: (s2, None), 3: (s3, s3b)}

def inside(pair, x, y):
    a, b = pair
    return a.inside(x, y) or (b is not None and b.inside(x, y))

class Both:
    def __init__(self, pair): self.pair = pair
    def inside(self, x, y): return inside(self.pair, x, y)

def mask_defs():
    out = []
    out.append('<mask id="spaHair1" maskUnits="userSpaceOnUse" x="-40" y="0" width="480" height="640">'
               '<path d="%s" fill="#ffffff"/><path d="%s" fill="#000000"/><path d="%s" fill="#ffffff"/></mask>' % (G1_BACK, G1_HOLE, G1_BANGS))
    puffs = "".join('<circle cx="%d" cy="%d" r="%d"/><circle cx="%d" cy="%d" r="%d"/>' % (x, y, r, 400 - x, y, r) for x, y, r in G2_PUFFS)
    out.append('<mask id="spaHair2" maskUnits="userSpaceOnUse" x="-40" y="0" width="480" height="640">'
               '<g fill="#ffffff">%s<path d="%s"/></g></mask>' % (puffs, G2_CAP))
    braids = "".join('<ellipse cx="%d" cy="%d" rx="%d" ry="%d"/><ellipse cx="%d" cy="%d" rx="%d" ry="%d"/>' % (x, y, rx, ry, 400 - x, y, rx, ry) for x, y, rx, ry in G3_BRAID)
    out.append('<mask id="spaHair3" maskUnits="userSpaceOnUse" x="-40" y="0" width="480" height="640">'
               '<g fill="#ffffff">%s</g><path d="%s" fill="#ffffff"/><path d="%s" fill="#000000"/><path d="%s" fill="#ffffff"/></mask>' % (braids, G3_BACK, G3_HOLE, G3_BANGS))
    return "\n    ".join(out)

BOXES = {1: (36, 96, 364, 568), 2: (-4, 36, 404, 270), 3: (36, 96, 364, 578)}

def crown(rng, n, lower):
    """a foam crown over the top of the head: circles along the arc, and a fill down to `lower`"""
    pts = []
    for i in range(n):
        a = math.radians(172 - 164 * i / (n - 1))
        r = rng.uniform(28, 38)
        x = 200 + 134 * math.cos(a) + rng.uniform(-4, 4)
        y = 246 - 150 * math.sin(a) + rng.uniform(-4, 4)
        pts.append((x, y, r))
    # the lower edge of the foam cap, wavy, above the brows
    edge = []
    for i in range(9):
        x = 74 + 252 * i / 8.0
        t = (x - 200) / 126.0
        y = lower + 34 * t * t + (8 if i % 2 else -4)
        edge.append((x, y))
    inner = "M %s %s " % (f(pts[0][0]), f(pts[0][1]))
    for x, y, r in pts[1:]:
        inner += "L %s %s " % (f(x), f(y))
    for x, y in reversed(edge):
        inner += "L %s %s " % (f(x), f(y))
    inner += "Z"
    drops = []
    for x, y in edge[1:-1]:
        drops.append((x + rng.uniform(-8, 8), y + rng.uniform(-2, 6), rng.uniform(13, 19)))
    return pts, inner, drops

def foam(n, rng, sh):
    out = ['<g id="foam%d">' % n]
    # foam balls on the hair below the crown, inside the hair
    box = BOXES[n]
    # Apart from each other, with a shadow and an outline: on pale hair the outline and the shadow show
    # the foam while it is still faint, on dark hair the white does, and as the shower thins it out
    # the hair shows between the balls instead of through a grey veil.
    pts = scatter(Both(sh), 56, box, rng, mind=30)
    balls = [(x, y, rng.uniform(11, 17)) for x, y in pts if y > 150 or (n == 2 and (x < 140 or x > 260))]
    out.append('<g mask="url(#spaHair%d)">' % n)
    out.append('<g class="foamSh">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x + 2), f(y + 4), f(r + 3)) for x, y, r in balls) + '</g>')
    out.append('<g class="foamOl">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r + 3)) for x, y, r in balls) + '</g>')
    out.append('<g class="foam">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r)) for x, y, r in balls) + '</g>')
    out.append('<g class="foamS">' + "".join('<path d="M %s %s a %s %s 0 0 0 %s %s a %s %s 0 0 1 %s %s z"/>'
               % (f(x - r * 0.8), f(y + r * 0.2), f(r * 0.85), f(r * 0.85), f(r * 1.6), f(-r * 0.1),
                  f(r * 1.3), f(r * 1.3), f(-r * 1.6), f(r * 0.1)) for x, y, r in balls) + '</g>')
    out.append('<g class="foamL">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x - r * 0.35), f(y - r * 0.35), f(r * 0.28)) for x, y, r in balls[::2]) + '</g>')
    out.append('</g>')
    pts, inner, drops = crown(rng, 11, 178 if n != 3 else 188)
    allc = pts + drops
    out.append('<g class="foamSh">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x + 2), f(y + 5), f(r + 4)) for x, y, r in drops) + '</g>')
    out.append('<g class="foamEdge">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r)) for x, y, r in allc) + '<path d="%s"/></g>' % inner)
    out.append('<g class="foam"><path d="%s"/>' % inner + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(r)) for x, y, r in allc) + '</g>')
    out.append('<g class="foamS">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x + r * 0.2), f(y + r * 0.3), f(r * 0.6)) for x, y, r in pts + drops) + '</g>')
    out.append('<g class="foamL">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x - r * 0.35), f(y - r * 0.4), f(r * 0.25)) for x, y, r in pts) + '</g>')
    # a few bubbles popping out of the crown
    bub = [(120, 70, 12), (168, 50, 9), (262, 56, 11), (300, 84, 8), (214, 42, 7)]
    out.append("".join('<g><circle cx="%d" cy="%d" r="%d" class="bubble thinB"/><circle cx="%s" cy="%s" r="%s" fill="#ffffff"/></g>'
                       % (x, y, r, f(x - r * 0.35), f(y - r * 0.35), f(r * 0.3)) for x, y, r in bub))
    out.append('</g>')
    return "\n    ".join(out)

def dust(n, rng, sh):
    out = ['<g id="dust%d">' % n]
    box = BOXES[n]
    pts = scatter(Both(sh), 26, box, rng, mind=30)
    out.append('<g mask="url(#spaHair%d)">' % n)
    out.append('<g class="grime">' + "".join('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" transform="rotate(%d %s %s)"/>'
               % (f(x), f(y), f(rng.uniform(18, 32)), f(rng.uniform(11, 19)), rng.randint(-40, 40), f(x), f(y)) for x, y in pts) + '</g>')
    specks = scatter(Both(sh), 90, box, rng, mind=9)
    out.append('<g class="speckD">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(rng.uniform(2.2, 4.2))) for x, y in specks[::2]) + '</g>')
    out.append('<g class="speckL">' + "".join('<circle cx="%s" cy="%s" r="%s"/>' % (f(x), f(y), f(rng.uniform(2.2, 3.6))) for x, y in specks[1::2]) + '</g>')
    out.append('</g>')
    # little dust clouds at the edge of the hair, and a leaf caught in it
    clouds = {1: [(60, 150), (344, 200), (356, 470)], 2: [(26, 60), (370, 200), (200, 92)], 3: [(76, 150), (330, 160), (40, 470)]}[n]
    for cx, cy in clouds:
        parts = [(cx - 14, cy + 4, 13), (cx, cy - 6, 16), (cx + 15, cy + 3, 12)]
        out.append('<g><g class="cloudOl">' + "".join('<circle cx="%d" cy="%d" r="%d"/>' % p for p in parts) + '</g><g class="cloud">'
                   + "".join('<circle cx="%d" cy="%d" r="%d"/>' % p for p in parts) + '</g>'
                   + '<circle cx="%d" cy="%d" r="2.5" class="speckD"/><circle cx="%d" cy="%d" r="2" class="speckD"/></g>' % (cx - 6, cy - 2, cx + 9, cy + 2))
    lx, ly, rot = {1: (292, 160, 30), 2: (300, 60, -20), 3: (120, 170, -30)}[n]
    out.append('<g transform="translate(%d %d) rotate(%d)"><path d="M 0 0 C 10 -18 34 -20 44 -6 C 32 8 12 10 0 0 Z" class="leaf thin"/>'
               '<path d="M 2 -1 C 14 -6 26 -8 38 -6" fill="none" class="thin"/></g>' % (lx, ly, rot))
    out.append('</g>')
    return "\n    ".join(out)

def bubbles(n, rng, sh):
    out = ['<g id="bubbles%d">' % n]
    out.append('<g mask="url(#spaHair%d)"><rect x="-40" y="0" width="480" height="640" class="wet%d"/>' % (n, n))
    box = BOXES[n]
    streaks = scatter(Both(sh), 16, box, rng, mind=40)
    out.append('<g class="wetL">' + "".join('<path d="M %s %s q 6 14 0 28"/>' % (f(x), f(y)) for x, y in streaks) + '</g></g>')
    pts = scatter(Both(sh), 26, (box[0], box[1] - 20, box[2], box[3]), rng, mind=34)
    for x, y in pts:
        r = rng.uniform(8, 20)
        out.append('<g><circle cx="%s" cy="%s" r="%s" class="bubble thinB"/><path d="M %s %s a %s %s 0 0 1 %s %s" class="bubbleL"/></g>'
                   % (f(x), f(y), f(r), f(x - r * 0.6), f(y - r * 0.1), f(r * 0.6), f(r * 0.6), f(r * 0.5), f(-r * 0.5)))
    drops = scatter(Both(sh), 8, box, rng, mind=50)
    for x, y in drops:
        out.append('<path d="M %s %s c -6 8 -9 13 -9 18 c 0 5 4 9 9 9 c 5 0 9 -4 9 -9 c 0 -5 -3 -10 -9 -18 z" class="drop thinB"/>' % (f(x), f(y - 14)))
    out.append('</g>')
    return "\n    ".join(out)

def main():
    rng = random.Random(7)
    sh = shapes()
    body = []
    for n in (1, 2, 3):
        body.append(dust(n, rng, sh[n]))
        body.append(foam(n, rng, sh[n]))
        body.append(bubbles(n, rng, sh[n]))
    svg = '''<?xml version="1.0" encoding="UTF-8"?>
<!-- The hair spa's layers over each girl's hair, drawn in girl space (see girls/body.svg) so they
     are cut with the box of the hair picture and land on it: dust (dusty patches, specks, little
     dust clouds and a leaf), foam (a foam cap over the head and foam balls down the hair) and
     bubbles (her hair darkened as wet hair is, a sheen, bubbles and drops). The masks are each girl's hair shape, copied from
     girls/hairN.svg. Written by tools/art/hair_layers/spa_hair.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="440" height="620" viewBox="-20 0 440 620">
  <style>
    .thin { stroke: #4a2c3a; stroke-width: 3; stroke-linejoin: round; stroke-linecap: round; }
    .thinB { stroke: #4d8fc0; stroke-width: 3; }
    .grime { fill: #a59a8c; opacity: 0.62; }
    .speckD { fill: #5e534b; }
    .speckL { fill: #d8cfc2; }
    .cloudOl { fill: #8e857b; stroke: #4a2c3a; stroke-width: 6; }
    .cloud { fill: #c4bbb0; }
    .leaf { fill: #8cc63f; }
    .foamSh { fill: #2c4a66; opacity: 0.4; }
    .foamOl { fill: #4a2c3a; }
    .foam { fill: #ffffff; }
    .foamS { fill: #cfe6f7; }
    .foamL { fill: #ffffff; }
    .foamEdge { fill: #ffffff; stroke: #4a2c3a; stroke-width: 8; stroke-linejoin: round; }
    .bubble { fill: #e8f7ff; fill-opacity: 0.45; }
    .bubbleL { fill: none; stroke: #ffffff; stroke-width: 3; stroke-linecap: round; }
    .wet1 { fill: #3e1d0f; opacity: 0.45; }
    .wet2 { fill: #0d0706; opacity: 0.4; }
    .wet3 { fill: #b36f12; opacity: 0.4; }
    .wetL { fill: none; stroke: #ffffff; stroke-width: 4; stroke-linecap: round; opacity: 0.55; }
    .drop { fill: #9edcff; }
  </style>
  <defs>
    %s
  </defs>

    %s
</svg>
''' % (mask_defs(), "\n\n    ".join(body))
    open(sys.argv[1], 'w').write(svg)

if __name__ == "__main__":
    main()
