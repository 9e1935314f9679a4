// Making a small copy of a read-back picture (the picture book's thumbnails): each pixel of the
// copy is the average of the block of pixels it covers, so fine detail blends instead of
// flickering away as it would with every n-th pixel.
#pragma once

#include "engine/render/Renderer.h"

namespace engine {

// The picture fitted into width x height pixels with its shape kept (one side fills the box, the
// other is as long as the shape gives, at least 1). A picture already inside the box is returned
// as it is; an empty picture or box gives an empty picture.
Image shrinkToFit(const Image& source, int width, int height);

} // namespace engine
