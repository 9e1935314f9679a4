// Helpers for drawing tests: a scratch folder that is removed afterwards, solid and split
// test pictures written as PNG, an off-screen renderer, and reading pixels at design points.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace rendertest {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// Each instance owns a directory of its own, which exists from construction until the destructor
// deletes it with everything in it, so files written there must not be needed after the object is
// gone.
class TempFolder {
public:
    TempFolder() {
        // The counter separates folders within one process and the process id separates test
        // processes running at the same time.
        static std::atomic<int> counter{0};
        m_path = fs::temp_directory_path() /
                 ("salon-render-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// Points the game's asset folder at a test's own folder, and back to what it was when the
// fixture ends, so that one test's pictures never answer another's.
class AssetRootSwap {
public:
    AssetRootSwap() = default;
    AssetRootSwap(const AssetRootSwap&) = delete;
    AssetRootSwap& operator=(const AssetRootSwap&) = delete;
    ~AssetRootSwap() {
        if (m_saved) engine::FileUtils::instance().setAssetRoot(*m_saved);
    }
    void use(const fs::path& root) {
        if (!m_saved) m_saved = engine::FileUtils::instance().assetRoot();
        engine::FileUtils::instance().setAssetRoot(root);
    }

private:
    std::optional<fs::path> m_saved;
};

// A width x height picture whose left `split` columns are `left` and the rest `right`.
inline engine::Image splitPicture(int width, int height, int split, Rgb left, Rgb right, int alpha = 255) {
    engine::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With split 3, columns 0 to 2 take `left`; a split of 0 gives all `right`.
            const Rgb& c = x < split ? left : right;
            std::uint8_t* p = image.rgba.data() + (y * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(c[0]);
            p[1] = static_cast<std::uint8_t>(c[1]);
            p[2] = static_cast<std::uint8_t>(c[2]);
            p[3] = static_cast<std::uint8_t>(alpha);
        }
    return image;
}

// Passing the width as the split puts every column on the left side.
inline engine::Image solidPicture(int width, int height, Rgb colour, int alpha = 255) {
    return splitPicture(width, height, width, colour, colour, alpha);
}

// A failed ASSERT returns only from this helper, so the calling test carries on.
inline void writePicture(const engine::Image& image, const fs::path& path) {
    std::string reason;
    ASSERT_TRUE(engine::writePngFile(image, path, reason)) << reason;
}

inline std::unique_ptr<engine::SdlRenderer>
offscreenRenderer(int width, int height,
                  engine::SdlRenderer::SoftwareDrawing drawing = engine::SdlRenderer::SoftwareDrawing::Pixman) {
    std::string error;
    auto renderer = engine::SdlRenderer::createOffscreen(width, height, error, drawing);
    // ASSERT cannot be used in a function returning a value; callers must check for null
    // themselves.
    EXPECT_TRUE(renderer) << error;
    return renderer;
}

// The colour at a design point of a picture that shows the design area stretched over it.
inline Rgb colourAt(const engine::Image& image, engine::Size design, engine::Vec2 point) {
    int x = static_cast<int>(point.x * static_cast<float>(image.width) / design.width);
    // Design y runs upwards while picture rows run downwards, hence the flip: in a 50 x 40 picture
    // of a 100 x 100 design, point (25, 25) reads column 12, row 30.
    int y = static_cast<int>((design.height - point.y) * static_cast<float>(image.height) / design.height);
    // A point on the far edge lands one past the last pixel, such as y = 0 giving row `height`,
    // and is pulled back inside.
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

// The tolerance applies to each channel separately and is inclusive, so 0 demands an exact match.
inline ::testing::AssertionResult near(Rgb found, Rgb expected, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(found[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "found (" << found[0] << ", " << found[1] << ", " << found[2] << "), expected (" << expected[0]
                   << ", " << expected[1] << ", " << expected[2] << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

} // namespace rendertest
