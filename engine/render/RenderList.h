// What one frame draws: textured quads in drawing order, in design points (y up). A backend
// consumes it; tests inspect it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"

namespace engine {

class Texture;

enum class BlendMode : std::uint8_t { Normal, Additive };

struct Vertex {
    Vec2 position;
    float u = 0, v = 0;
    Color4B color;
};

struct Quad {
    const Texture* texture = nullptr; // nullptr: a plain colour
    // bottom-left, bottom-right, top-left, top-right
    Vertex corners[4];
    BlendMode blend = BlendMode::Normal;
    float globalZ = 0;
};

class RenderList {
public:
    void clear() {
        m_quads.clear();
        m_globalZ = 0;
        m_hasGlobalZ = false;
    }
    void setGlobalZ(float z) {
        m_globalZ = z;
        if (z != 0) m_hasGlobalZ = true;
    }
    void add(Quad quad) {
        quad.globalZ = m_globalZ;
        m_quads.push_back(quad);
    }
    // A rectangle of `size` in a node's space, with uv from `uv` (x, y, w, h in 0..1, v down).
    void addRect(const Texture* texture, const Transform& world, Rect rect, Rect uv, Color4B color,
                 BlendMode blend = BlendMode::Normal);
    // Stable by global z-order; quads of equal global z keep their visit order.
    void finish();

    const std::vector<Quad>& quads() const { return m_quads; }
    std::size_t size() const { return m_quads.size(); }

private:
    std::vector<Quad> m_quads;
    float m_globalZ = 0;
    bool m_hasGlobalZ = false;
};

} // namespace engine
