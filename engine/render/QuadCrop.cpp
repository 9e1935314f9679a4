// Cropping a quad to its picture's content; see QuadCrop.h.
#include "engine/render/QuadCrop.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

// The parameter range of one edge of a quad (0 at a, 1 at b) whose texture coordinate stays
// within [low, high]; false when none does.
bool contentRange(float a, float b, float low, float high, float& from, float& to) {
    from = 0;
    to = 1;
    if (a == b) return a >= low && a <= high;
    from = (low - a) / (b - a);
    to = (high - a) / (b - a);
    if (from > to) std::swap(from, to);
    from = std::max(0.0f, from);
    to = std::min(1.0f, to);
    return from < to;
}

} // namespace

bool cropToContent(const Quad& in, const ContentBox& content, Quad& out) {
    out = in;
    if (content.empty) return false;
    const Vertex& bl = in.corners[0];
    const Vertex& br = in.corners[1];
    const Vertex& tl = in.corners[2];
    const Vertex& tr = in.corners[3];
    if (bl.u != tl.u || br.u != tr.u || bl.v != br.v || tl.v != tr.v) return true;
    float s0, s1, t0, t1;
    if (!contentRange(bl.u, br.u, content.u0, content.u1, s0, s1)) return false;
    if (!contentRange(bl.v, tl.v, content.v0, content.v1, t0, t1)) return false;
    if (s0 <= 0 && s1 >= 1 && t0 <= 0 && t1 >= 1) return true;
    const Vec2 across = br.position - bl.position, up = tl.position - bl.position;
    const float du = br.u - bl.u, dv = tl.v - bl.v;
    const float st[4][2] = {{s0, t0}, {s1, t0}, {s0, t1}, {s1, t1}};
    for (int i = 0; i < 4; ++i) {
        const float s = st[i][0], t = st[i][1];
        out.corners[i].position = bl.position + across * s + up * t;
        out.corners[i].u = bl.u + du * s;
        out.corners[i].v = bl.v + dv * t;
    }
    return true;
}

} // namespace engine
