// Cropping a quad to the part of its picture that is not fully transparent, so a rasteriser
// blends no empty border. The software renderer draws through it, and the salon benchmark uses
// it to measure what cropping saves.
#pragma once

#include "engine/render/RenderList.h"

namespace engine {

// The rectangle of a picture's pixels that are not fully transparent, in uv (a pixel of margin
// included); `empty` when every pixel is fully transparent.
struct ContentBox {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    bool empty = false;
};

// The quad shrunk to the picture's content; false when it shows none of it. Quads are
// parallelograms (affine transforms of rectangles) with texture axes along their edges;
// anything else stays whole.
bool cropToContent(const Quad& in, const ContentBox& content, Quad& out);

} // namespace engine
