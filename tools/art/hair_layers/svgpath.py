#!/usr/bin/python3
"""Geometry helpers for the hair layer drawings: SVG path data (M, L, C, Q, Z) into cairo paths,
shapes made of paths, circles and ellipses with holes, and seeded scattering of points inside a shape."""
import re
import cairo
def path_to_cairo(ctx, d):
    toks = re.findall(r'[MCLQZmclqz]|-?\d+(?:\.\d+)?', d)
    i = 0; cur = (0, 0); cmd = None
    def num():
        nonlocal i
        v = float(toks[i]); i += 1; return v
    while i < len(toks):
        t = toks[i]
        if re.match(r'[A-Za-z]', t):
            cmd = t; i += 1
            if cmd in 'Zz':
                ctx.close_path(); continue
        if cmd == 'M':
            cur = (num(), num()); ctx.move_to(*cur); cmd = 'L'
        elif cmd == 'L':
            cur = (num(), num()); ctx.line_to(*cur)
        elif cmd == 'C':
            a = (num(), num()); b = (num(), num()); cur = (num(), num()); ctx.curve_to(*a, *b, *cur)
        elif cmd == 'Q':
            q = (num(), num()); e = (num(), num())
            c1 = (cur[0] + 2/3*(q[0]-cur[0]), cur[1] + 2/3*(q[1]-cur[1]))
            c2 = (e[0] + 2/3*(q[0]-e[0]), e[1] + 2/3*(q[1]-e[1]))
            ctx.curve_to(*c1, *c2, *e); cur = e
class Shape:
    """union of paths/circles/ellipses minus holes"""
    def __init__(self):
        self.surf = cairo.ImageSurface(cairo.FORMAT_A8, 10, 10)
        self.adds = []; self.holes = []
    def _ctx(self, item):
        ctx = cairo.Context(self.surf)
        kind = item[0]
        if kind == 'path': path_to_cairo(ctx, item[1])
        elif kind == 'circle': ctx.arc(item[1], item[2], item[3], 0, 6.2832)
        elif kind == 'ellipse':
            ctx.save(); ctx.translate(item[1], item[2]); ctx.scale(item[3], item[4]); ctx.arc(0, 0, 1, 0, 6.2832); ctx.restore()
        return ctx
    def add(self, *item): self.adds.append(self._ctx(item)); return self
    def hole(self, *item, keep=None): self.holes.append(self._ctx(item)); return self
    def inside(self, x, y):
        if any(c.in_fill(x, y) for c in self.holes): return False
        return any(c.in_fill(x, y) for c in self.adds)
def scatter(shape, n, box, rng, mind=0, pts=None, tries=4000):
    out = list(pts or [])
    x0, y0, x1, y1 = box
    k = 0
    while len(out) < n and k < tries:
        k += 1
        x = rng.uniform(x0, x1); y = rng.uniform(y0, y1)
        if not shape.inside(x, y): continue
        if any((x-a)**2 + (y-b)**2 < mind*mind for a, b in out): continue
        out.append((x, y))
    return out
