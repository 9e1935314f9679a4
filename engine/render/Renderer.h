// The drawing backend as the engine sees it: it turns one frame's render list into pixels,
// stretching the design area over its output (exact fit), and can hand back what it drew.
// The SDL backend implements it; the engine core never sees a device.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/Geometry.h"

namespace engine {

class RenderList;

// Pixels read back from a backend: 8-bit RGBA, rows from the top down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y) counted from the top-left; x, y must be inside.
    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Clears the output and draws the list, the design area stretched over the whole output.
    virtual void drawFrame(const RenderList& list, Size designSize) = 0;
    // Shows what drawFrame drew (a window flips its buffers; an off-screen surface does nothing).
    virtual void present() = 0;
    // The output size in pixels.
    virtual Size outputSize() const = 0;
    // What the output holds now (the last frame drawn), or nothing when it cannot be read.
    virtual std::optional<Image> readFrame() = 0;
    // Draws the list into a separate picture of width x height pixels, leaving the output alone.
    virtual std::optional<Image> drawToImage(const RenderList& list, Size designSize, int width, int height) = 0;
};

} // namespace engine
