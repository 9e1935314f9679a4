// Drawing the render list's quads in software with pixman: each quad is one composite of its
// picture (premultiplied ARGB) through the affine map from the output's pixels to the picture's
// texels, sampled at pixel centres with the nearest texel, so a quad covers the pixels whose
// centres it covers. Straight copies, scaled copies and turned pictures all take pixman's
// vectorised paths; the quad's colour is a solid mask (alpha) or, for a tint, a second pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/Color.h"

typedef union pixman_image pixman_image_t;

namespace engine {

class SoftwareRaster {
public:
    // A corner of a quad: its place in output pixels (y down) and its texel in the picture.
    struct Corner {
        float x = 0, y = 0, u = 0, v = 0;
    };

    SoftwareRaster() = default;
    ~SoftwareRaster();
    SoftwareRaster(const SoftwareRaster&) = delete;
    SoftwareRaster& operator=(const SoftwareRaster&) = delete;

    // Draws from now on into 32-bit ARGB pixels (rows `pitch` bytes apart), cleared to opaque black.
    void begin(void* pixels, int width, int height, int pitch);
    void end();
    // Draws one quad (corners bottom-left, bottom-right, top-left, top-right, a parallelogram).
    // `picture` is a premultiplied 32-bit image, or nullptr for a plain colour (texels then run
    // over 0..1). `color` modulates the picture (or is the colour); `additive` adds instead of
    // blending over.
    void draw(const std::array<Corner, 4>& corners, pixman_image_t* picture, Color4B color, bool additive);

    // A premultiplied image over decoded pixels, which the caller keeps alive; opaque pictures
    // are made without alpha, so that pixman copies them instead of blending.
    static pixman_image_t* makePicture(void* pixels, int width, int height, int pitch, bool opaque);
    static void releasePicture(pixman_image_t* picture);

    // Off: a turned quad is one composite of its whole bounding box, as it once was (the same
    // pixels, more work: for the tests and the benchmark).
    void setTurnedBands(bool on) { m_turnedBands = on; }
    // Off: every tinted quad is drawn as two composites, as it once was (the same pixels).
    void setTintCache(bool on) { m_tintCache = on; }
    // Off: every picture goes through pixman's composites, as it once did (the same pixels).
    // On, the default: a picture turned, scaled, faded, tinted or added is sampled and blended
    // here, span by span over the pixels that sample it, in one pass for any colour.
    void setOwnSampling(bool on) { m_ownSampling = on; }
    // Off: those spans are blended by the plain C code alone, as where there is no SSE2 (the
    // web build); the same pixels (for the tests).
    void setVectorSpans(bool on) { m_vectorSpans = on; }

private:
    pixman_image_t* alphaMask(std::uint8_t alpha);
    // A picture tinted with a colour, kept for the next draws with the same tint: the tinted,
    // premultiplied copy (made at the second draw with that tint), or nullptr.
    struct Tinted {
        pixman_image_t* of = nullptr; // held
        Color4B color;
        std::vector<std::uint32_t> pixels;
        pixman_image_t* image = nullptr;
        std::uint64_t lastUse = 0;
    };
    static constexpr std::size_t kMostTints = 48;
    static constexpr std::size_t kTintBytes = std::size_t{16} << 20;
    pixman_image_t* tintedPicture(pixman_image_t* picture, Color4B color);
    bool dropOldestTint(bool madeOnly);
    void releaseTint(Tinted& tint);

    pixman_image_t* m_target = nullptr;
    std::uint32_t* m_pixels = nullptr;
    std::vector<std::uint32_t> m_rowTexels; // an upright picture's row of texels, gathered once
    int m_pitch = 0;
    int m_width = 0, m_height = 0;
    pixman_image_t* m_white = nullptr; // 1 x 1 white: the mask that shapes a turned plain colour
    std::array<pixman_image_t*, 256> m_alphaMasks{};
    bool m_turnedBands = true;
    bool m_tintCache = true;
    bool m_ownSampling = true;
    bool m_vectorSpans = true;
    std::vector<Tinted> m_tints;
    std::size_t m_tintBytes = 0;
    std::uint64_t m_draws = 0;
};

} // namespace engine
