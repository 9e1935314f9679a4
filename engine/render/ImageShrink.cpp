// Block-average shrinking of RGBA pictures.
#include "engine/render/ImageShrink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// Shrinks an RGBA picture by giving each output pixel a block of source pixels and averaging every
// channel over it. Unusable input and pictures that already fit return early, so the loops run
// only when the scale is below 1. Block edges come from integer division, so neighbouring blocks
// meet without gaps or overlap.
Image shrinkToFit(const Image& source, int width, int height) {
    // Negative sides count as 0 here, since casting them to size_t would give a huge number.
    const std::size_t needed = static_cast<std::size_t>(std::max(source.width, 0)) *
                               static_cast<std::size_t>(std::max(source.height, 0)) * 4;
    if (source.empty() || width <= 0 || height <= 0 || source.rgba.size() < needed) return {};
    if (source.width <= width && source.height <= height) return source;
    // The smaller ratio keeps both sides inside the box: 800 x 600 into 200 x 200 gives 0.25 and
    // 0.333, so 200 x 150.
    const double scale = std::min(static_cast<double>(width) / source.width,
                                  static_cast<double>(height) / source.height);
    Image small;
    // A very thin picture can round to 0: 1000 x 2 into 100 x 100 has height 0.2, raised to 1.
    small.width = std::clamp(static_cast<int>(std::lround(source.width * scale)), 1, width);
    small.height = std::clamp(static_cast<int>(std::lround(source.height * scale)), 1, height);
    small.rgba.resize(static_cast<std::size_t>(small.width) * static_cast<std::size_t>(small.height) * 4);
    for (int y = 0; y < small.height; ++y) {
        // Ten source rows onto four start at 0, 2, 5 and 7. The product is taken in long long so
        // that it cannot overflow int.
        const int y0 = static_cast<int>(static_cast<long long>(y) * source.height / small.height);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * source.height / small.height));
        for (int x = 0; x < small.width; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * source.width / small.width);
            const int x1 = std::max(x0 + 1,
                                    static_cast<int>(static_cast<long long>(x + 1) * source.width / small.width));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p = source.pixel(sx, sy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
            std::uint8_t* out = small.rgba.data() +
                                (static_cast<std::size_t>(y) * static_cast<std::size_t>(small.width) +
                                 static_cast<std::size_t>(x)) *
                                    4;
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
            for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return small;
}

} // namespace engine
