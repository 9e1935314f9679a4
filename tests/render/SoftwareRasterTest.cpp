// The software raster's shortcuts draw exactly the pixels of the long way: a turned quad
// composited band by band (most of its bounding box's pixels outside the quad left out) against
// the whole box at once, for pictures and plain colours, opaque, faded, tinted and additive,
// turned by any angle and partly off the output; and a tinted picture drawn from its kept tinted
// copy (one composite) against the two composites of a tint.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/sdl/SoftwareRaster.h"

namespace {
using namespace engine;

constexpr int kSize = 160;

// A picture with every kind of pixel: opaque, half and fully transparent, premultiplied.
std::vector<std::uint32_t> picturePixels(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = (x + y) % 5 == 0 ? 0 : (x * 7 + y * 3) % 3 == 0 ? 128 : 255;
            const std::uint32_t r = (x * 9) % 256 * a / 255, g = (y * 13) % 256 * a / 255, b = 90 * a / 255;
            pixels[static_cast<std::size_t>(y * width + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return pixels;
}

// Texels [u0, u1) x [v0, v1) drawn width x height output pixels large, turned by `degrees`
// about (cx, cy).
std::array<SoftwareRaster::Corner, 4> turned(float cx, float cy, float width, float height, float degrees, float u0,
                                             float v0, float u1, float v1) {
    const float turn = degrees * 3.14159265f / 180.0f, c = std::cos(turn), s = std::sin(turn);
    auto at = [&](float dx, float dy, float u, float v) {
        return SoftwareRaster::Corner{cx + dx * c - dy * s, cy + dx * s + dy * c, u, v};
    };
    // bottom-left, bottom-right, top-left, top-right (y down on the output)
    return {at(-width / 2, height / 2, u0, v1), at(width / 2, height / 2, u1, v1), at(-width / 2, -height / 2, u0, v0),
            at(width / 2, -height / 2, u1, v0)};
}

struct Drawn {
    std::vector<std::uint32_t> pixels;
    std::size_t changed = 0; // pixels the quad changed
};

TEST(SoftwareRasterBands, aTurnedQuadDrawsTheSamePixelsAsItsWholeBox) {
    constexpr int kPictureWidth = 48, kPictureHeight = 36;
    std::vector<std::uint32_t> bits = picturePixels(kPictureWidth, kPictureHeight);
    pixman_image_t* picture = SoftwareRaster::makePicture(bits.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4,
                                                          false);
    struct Case {
        const char* what;
        bool picture;
        Color4B color;
        bool additive;
    };
    const Case kinds[] = {
        {"picture", true, {255, 255, 255, 255}, false},           {"faded picture", true, {255, 255, 255, 100}, false},
        {"tinted picture", true, {200, 90, 40, 255}, false},      {"tinted, faded", true, {60, 200, 120, 150}, false},
        {"additive picture", true, {255, 255, 255, 200}, true},   {"plain colour", false, {30, 160, 220, 255}, false},
        {"faded plain colour", false, {250, 40, 90, 120}, false},
    };
    // Where, how large, and which texels: the whole picture, or a part cut through texels (as a
    // quad cropped to its picture's content is), drawn larger or smaller than its texels.
    const struct {
        float cx, cy, width, height, u0, v0, u1, v1;
    } places[] = {
        {80, 80, 96, 72, 0, 0, 48, 36},
        {10, 150, 120, 90, 0, 0, 48, 36},
        {80, 80, 40, 140, 0, 0, 48, 36},
        {150, 20, 60, 60, 0, 0, 48, 36},
        {80, 80, 110, 60, 0.6f, 1.4f, 40.3f, 33.7f},
        {70, 90, 140, 50, 20.5f, 3.5f, 26.2f, 9.8f},
        {90, 70, 30, 20, 2.2f, 0.3f, 47.5f, 35.1f},
    };
    for (const Case& kind : kinds)
        for (const auto& place : places)
            for (const float degrees : {0.4f, 7.0f, 30.0f, 45.0f, 63.0f, 90.0f, 135.0f, 211.0f, 300.0f}) {
                SCOPED_TRACE(std::string(kind.what) + " turned " + std::to_string(degrees) + " at " +
                             std::to_string(place.cx) + ", " + std::to_string(place.cy));
                const auto corners = kind.picture
                                         ? turned(place.cx, place.cy, place.width, place.height, degrees, place.u0,
                                                  place.v0, place.u1, place.v1)
                                         : turned(place.cx, place.cy, place.width, place.height, degrees, 0, 0, 1, 1);
                Drawn drawn[2];
                for (int banded = 0; banded < 2; ++banded) {
                    std::vector<std::uint32_t>& out = drawn[banded].pixels;
                    out.assign(kSize * kSize, 0);
                    SoftwareRaster raster;
                    raster.setTurnedBands(banded == 1);
                    raster.begin(out.data(), kSize, kSize, kSize * 4);
                    // A patterned background, so that a pixel drawn over or left alone shows.
                    for (int i = 0; i < kSize * kSize; ++i)
                        out[static_cast<std::size_t>(i)] = 0xff000000u |
                                                           static_cast<std::uint32_t>(i * 2654435761u >> 8);
                    const std::vector<std::uint32_t> before = out;
                    raster.draw(corners, kind.picture ? picture : nullptr, kind.color, kind.additive);
                    raster.end();
                    for (std::size_t i = 0; i < out.size(); ++i) drawn[banded].changed += out[i] != before[i] ? 1 : 0;
                }
                EXPECT_GT(drawn[0].changed, 50u) << "the quad draws";
                std::size_t differing = 0;
                for (std::size_t i = 0; i < drawn[0].pixels.size(); ++i)
                    differing += drawn[0].pixels[i] != drawn[1].pixels[i] ? 1 : 0;
                EXPECT_EQ(differing, 0u);
            }
    SoftwareRaster::releasePicture(picture);
}

TEST(SoftwareRasterTints, aKeptTintedCopyDrawsWhatTheTwoCompositesDraw) {
    constexpr int kPictureWidth = 48, kPictureHeight = 36;
    std::vector<std::uint32_t> bits = picturePixels(kPictureWidth, kPictureHeight);
    std::vector<std::uint32_t> opaqueBits = bits;
    for (std::uint32_t& p : opaqueBits) p |= 0xff000000u;
    pixman_image_t* pictures[2] = {
        SoftwareRaster::makePicture(bits.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4, false),
        SoftwareRaster::makePicture(opaqueBits.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4, true)};
    const struct {
        const char* what;
        Color4B color;
        bool additive;
    } tints[] = {
        {"tint", {200, 90, 40, 255}, false},          {"faded tint", {60, 200, 120, 150}, false},
        {"dark tint", {10, 0, 30, 255}, false},       {"additive tint", {255, 120, 0, 200}, true},
        {"almost white", {255, 255, 254, 77}, false},
    };
    // upright at its size, scaled, turned, and cut through texels
    const struct {
        float degrees, width, height, u0, v0, u1, v1;
    } quads[] = {{0, 48, 36, 0, 0, 48, 36},
                 {0, 100, 50, 0, 0, 48, 36},
                 {33, 70, 60, 0, 0, 48, 36},
                 {120, 90, 40, 3.4f, 2.2f, 41.7f, 30.9f}};
    for (int opaque = 0; opaque < 2; ++opaque)
        for (const auto& tint : tints)
            for (const auto& quad : quads) {
                SCOPED_TRACE(std::string(tint.what) + (opaque ? ", opaque picture" : "") + ", turned " +
                             std::to_string(quad.degrees));
                const auto corners = turned(80, 80, quad.width, quad.height, quad.degrees, quad.u0, quad.v0, quad.u1,
                                            quad.v1);
                // Drawn three times by one raster: the first notes the tint, the second makes the
                // copy, the third uses the copy kept.
                std::vector<std::uint32_t> drawn[2][3];
                for (int kept = 0; kept < 2; ++kept) {
                    SoftwareRaster raster;
                    raster.setTintCache(kept == 1);
                    for (int time = 0; time < 3; ++time) {
                        std::vector<std::uint32_t>& out = drawn[kept][time];
                        out.assign(kSize * kSize, 0);
                        raster.begin(out.data(), kSize, kSize, kSize * 4);
                        for (int i = 0; i < kSize * kSize; ++i)
                            out[static_cast<std::size_t>(i)] = 0xff000000u |
                                                               static_cast<std::uint32_t>(i * 2654435761u >> 8);
                        raster.draw(corners, pictures[opaque], tint.color, tint.additive);
                        raster.end();
                    }
                }
                for (int time = 0; time < 3; ++time) {
                    std::size_t differing = 0;
                    for (std::size_t i = 0; i < drawn[0][time].size(); ++i)
                        differing += drawn[0][time][i] != drawn[1][time][i] ? 1 : 0;
                    EXPECT_EQ(differing, 0u) << "draw " << time + 1;
                }
            }
    for (pixman_image_t* picture : pictures) SoftwareRaster::releasePicture(picture);
}

// A picture sampled and blended by the raster itself draws exactly what pixman's composites draw
// (the nearest texel under each pixel centre in pixman's 16.16 arithmetic, premultiplied OVER or
// ADD, the colour as pixman's masks apply it), over a table of turns, scales, sub-pixel places,
// cuts through texels, flips, clips by the output's edges and picture sizes down to one texel.
TEST(SoftwareRasterSampling, drawsExactlyThePixelsOfPixmansComposites) {
    struct Picture {
        int width, height;
        bool opaque;
    };
    const Picture pictures[] = {{48, 36, false}, {48, 36, true}, {1, 1, false},    {1, 1, true},
                                {3, 200, false}, {7, 5, false},  {150, 110, false}};
    const Color4B colours[] = {{255, 255, 255, 255}, {255, 255, 255, 1},  {255, 255, 255, 140},
                               {200, 90, 40, 255},   {60, 200, 120, 150}, {0, 0, 0, 255}};
    // Place, size in output pixels and the part of the picture shown (in its own texels, as a
    // fraction of its size: a picture of one texel is cut the same way).
    const struct {
        float cx, cy, width, height, u0, v0, u1, v1;
    } places[] = {
        {80, 80, 48, 36, 0, 0, 1, 1},                 // at its size (upright: by whole pixels)
        {80.3f, 79.6f, 48, 36, 0, 0, 1, 1},           // off by a fraction of a pixel
        {80, 80, 72, 54, 0, 0, 1, 1},                 // scaled by 1.5
        {80.4f, 79.3f, 120, 90, 0, 0, 1, 1},          // scaled by 2.5
        {79.7f, 80.2f, 48.5f, 36.3f, 0, 0, 1, 1},     // about its size (its texels a little apart)
        {80.1f, 80.4f, 47.6f, 35.8f, 0, 0, 1, 1},     // (a little close)
        {81.25f, 77.75f, 31, 23, 0, 0, 1, 1},         // scaled down, off the pixel grid
        {80, 80, 150, 0.4f, 0, 0, 1, 1},              // thinner than a pixel
        {80, 80, 0, 60, 0, 0, 1, 1},                  // no width at all
        {80, 80, 2000, 1500, 0, 0, 1, 1},             // huge: a few of its texels on the output
        {80, 80, 2.5f, 1.5f, 0, 0, 1, 1},             // a few pixels
        {5, 150, 90, 70, 0, 0, 1, 1},                 // over the output's left and lower edges
        {158, -3, 60, 60, 0, 0, 1, 1},                // over the right and upper edges
        {-100, 80, 60, 60, 0, 0, 1, 1},               // wholly off the output
        {80, 80, 100, 80, 0.05f, 0.1f, 0.83f, 0.94f}, // cut through texels
        {80, 80, 64, 48, 1, 0, 0, 1},                 // flipped left to right
        {80, 80, 64, 48, 0, 1, 1, 0},                 // upside down
    };
    const float turns[] = {0, 0.3f, 1, 2.5f, 7, 30, 45, 89.7f, 90, 133, 180, 211, 270, 300, 357.6f, 359.5f};
    std::size_t cases = 0, drawingCases = 0;
    for (const Picture& kind : pictures) {
        std::vector<std::uint32_t> bits = picturePixels(kind.width, kind.height);
        if (kind.width == 1) bits[0] = 0x80402010u;
        if (kind.opaque)
            for (std::uint32_t& p : bits) p = (p & 0x00ffffffu) | (bits.size() > 1 ? 0x12000000u : 0u);
        pixman_image_t* picture = SoftwareRaster::makePicture(bits.data(), kind.width, kind.height, kind.width * 4,
                                                              kind.opaque);
        for (const auto& place : places)
            for (const float degrees : turns)
                for (const Color4B& colour : colours)
                    for (const bool additive : {false, true}) {
                        const float w = static_cast<float>(kind.width), h = static_cast<float>(kind.height);
                        const auto corners = turned(place.cx, place.cy, place.width, place.height, degrees,
                                                    place.u0 * w, place.v0 * h, place.u1 * w, place.v1 * h);
                        // pixman, our spans (vectorised where the machine has SSE2), our plain C spans
                        std::vector<std::uint32_t> drawn[3];
                        for (int own = 0; own < 3; ++own) {
                            std::vector<std::uint32_t>& out = drawn[own];
                            out.assign(kSize * kSize, 0);
                            SoftwareRaster raster;
                            raster.setOwnSampling(own > 0);
                            raster.setVectorSpans(own == 1);
                            raster.begin(out.data(), kSize, kSize, kSize * 4);
                            for (int i = 0; i < kSize * kSize; ++i)
                                out[static_cast<std::size_t>(i)] = (i % 7 == 0 ? 0x40000000u : 0xff000000u) |
                                                                   static_cast<std::uint32_t>(i * 2654435761u >> 8);
                            for (std::uint32_t& p : out) // premultiplied, as frames are
                                p = (p & 0xff000000u) | ((p >> 16 & 0xffu) * (p >> 24) / 255) << 16 |
                                    ((p >> 8 & 0xffu) * (p >> 24) / 255) << 8 | (p & 0xffu) * (p >> 24) / 255;
                            const std::vector<std::uint32_t> before = out;
                            raster.draw(corners, picture, colour, additive);
                            raster.end();
                            if (own == 0 && out != before) ++drawingCases;
                        }
                        ++cases;
                        for (int own = 1; own < 3; ++own) {
                            std::size_t differing = 0, first = 0;
                            for (std::size_t i = 0; i < drawn[0].size(); ++i)
                                if (drawn[0][i] != drawn[own][i] && differing++ == 0) first = i;
                            EXPECT_EQ(differing, 0u)
                                << (own == 1 ? "spans as built: " : "plain C spans: ") << kind.width << " x "
                                << kind.height << (kind.opaque ? " opaque" : "") << " at " << place.cx << ", "
                                << place.cy << " size " << place.width << " x " << place.height << " turned " << degrees
                                << " colour " << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << ","
                                << int(colour.a) << (additive ? " additive" : "") << ": first at " << first % kSize
                                << ", " << first / kSize << " pixman " << std::hex << drawn[0][first] << " ours "
                                << drawn[own][first];
                        }
                    }
        SoftwareRaster::releasePicture(picture);
    }
    // The table is not vacuous: most of its quads draw something.
    EXPECT_GT(drawingCases, cases * 3 / 4);
}

} // namespace
