// Building and ordering the frame's quads.
#include "engine/render/RenderList.h"

#include <algorithm>

namespace engine {

// Transforms rectangles into quads as they are added, then orders them once. add stamps the
// current global z on the quad, so setGlobalZ must come before it and finish after the last quad.
void RenderList::addRect(const Texture* texture, const Transform& world, Rect rect, Rect uv, Color4B color,
                         BlendMode blend) {
    Quad quad;
    quad.texture = texture;
    quad.blend = blend;
    const Vec2 corners[4] = {
        {rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()}, {rect.maxX(), rect.maxY()}};
    // Texture v runs downwards, design y upwards.
    const float us[4] = {uv.minX(), uv.maxX(), uv.minX(), uv.maxX()};
    const float vs[4] = {uv.maxY(), uv.maxY(), uv.minY(), uv.minY()};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].position = world.apply(corners[i]);
        quad.corners[i].u = us[i];
        quad.corners[i].v = vs[i];
        quad.corners[i].color = color;
    }
    add(quad);
}

void RenderList::finish() {
    // With no z other than 0 set since clear, the visit order already is the drawing order.
    if (!m_hasGlobalZ) return;
    std::stable_sort(m_quads.begin(), m_quads.end(),
                     [](const Quad& a, const Quad& b) { return a.globalZ < b.globalZ; });
}

} // namespace engine
