// The size of a captured picture (the screen's pixel size, never smaller than the design area)
// and the small copies made of it (fitted into a box, shape kept, colours averaged).
#include <gtest/gtest.h>

#include "engine/render/Capture.h"
#include "engine/render/ImageShrink.h"

namespace {
using engine::Image;
using engine::Size;

TEST(PictureSize, TheScreensPixelSizeNeverSmallerThanTheDesignArea) {
    const Size design{640, 960};
    const struct {
        Size output;
        Size picture;
    } cases[] = {
        {{640, 960}, {640, 960}},     {{1280, 1920}, {1280, 1920}}, // a large window: its own size
        {{320, 480}, {640, 960}},                                   // a small one: scaled up, shape kept
        {{800, 600}, {1280, 960}},                                  // wide and short: the height decides
        {{600, 1800}, {640, 1920}},                                 // narrow and tall: the width decides
        {{641, 959}, {642, 960}},     {{0, 0}, {640, 960}},         // no output yet: the design area
        {{2800, 4200}, {2731, 4096}}, {{4200, 2800}, {4096, 2731}}, // a large tablet: at most 4096 a side
        {{4096, 6144}, {2731, 4096}},                               // the drawing takes no more
    };
    for (const auto& c : cases) {
        const Size got = engine::Capture::pictureSize(c.output, design);
        EXPECT_EQ(got, c.picture) << c.output.width << "x" << c.output.height << " gave " << got.width << "x"
                                  << got.height;
    }
}

Image filled(int w, int h, auto colourAt) {
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<std::uint8_t, 4> c = colourAt(x, y);
            std::copy(c.begin(), c.end(), image.rgba.begin() + (y * w + x) * 4);
        }
    return image;
}

TEST(SmallCopy, FitsTheBoxKeepsTheShapeAndAveragesTheColours) {
    const struct {
        int w, h, boxW, boxH, wantW, wantH;
    } cases[] = {
        {640, 960, 240, 360, 240, 360},  {1280, 1920, 240, 360, 240, 360},
        {1280, 960, 240, 360, 240, 180}, // wider than the box's shape
        {100, 100, 240, 360, 100, 100},  // already small: as it is
        {3, 1000, 240, 360, 1, 360},     // never thinner than a pixel
    };
    for (const auto& c : cases) {
        const Image small = engine::shrinkToFit(filled(c.w, c.h,
                                                       [](int, int) {
                                                           return std::array<std::uint8_t, 4>{9, 8, 7, 255};
                                                       }),
                                                c.boxW, c.boxH);
        EXPECT_EQ(small.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(small.height, c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(small.rgba.size(), static_cast<std::size_t>(c.wantW * c.wantH * 4));
    }
    // Black and white stripes one pixel wide become an even grey, not stripes of either.
    const Image stripes = filled(64, 64, [](int x, int) {
        const std::uint8_t v = x % 2 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const Image grey = engine::shrinkToFit(stripes, 16, 16);
    ASSERT_EQ(grey.width, 16);
    for (int x = 0; x < 16; ++x) EXPECT_NEAR(grey.pixel(x, 5)[0], 128, 1) << x;
    // Nothing to shrink, or nowhere to put it.
    EXPECT_TRUE(engine::shrinkToFit(Image{}, 10, 10).empty());
    EXPECT_TRUE(engine::shrinkToFit(stripes, 0, 10).empty());
}

} // namespace
