// What opening a full picture book (60 pictures of 640 x 960 with their 240 x 360 small copies,
// in a temporary folder) costs the main thread: listing the book there, every picture file and
// small copy checked (Gallery::list, as the book opened before), against taking the listing made
// ahead off the main thread (GalleryListing::take: the folders' entries compared with the ones
// the listing began with).
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/base/Log.h"
#include "engine/io/Gallery.h"
#include "engine/io/GalleryListing.h"
#include "engine/render/sdl/PngFile.h"

namespace {
namespace fs = std::filesystem;
using engine::Gallery;

constexpr int kPictures = 60;

engine::Image picture(int width, int height, int seed) {
    engine::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Smooth gradients, as a screen's picture compresses, not noise.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>((x + seed * 7) % 256);
            p[1] = static_cast<std::uint8_t>((y / 2 + seed) % 256);
            p[2] = static_cast<std::uint8_t>((x + y + seed * 3) % 256);
            p[3] = 255;
        }
    return image;
}

// The full book, made once.
const Gallery& fullBook() {
    static const fs::path root = fs::temp_directory_path() / ("salon-book-bench-" + std::to_string(::getpid()));
    static const Gallery book = [] {
        Gallery made(root / "gallery", root / "GalleryImageName.png", kPictures);
        std::string reason;
        made.prepare(reason);
        for (int n = 1; n <= kPictures; ++n) {
            engine::writePngFile(picture(640, 960, n), made.folder() / Gallery::nameOf(n), reason);
            engine::writePngFile(picture(240, 360, n), made.thumbnailFolder() / Gallery::nameOf(n), reason);
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root, ec);
        });
        return made;
    }();
    return book;
}

void BM_BookListedOnTheMainThread(benchmark::State& state) {
    const Gallery& book = fullBook();
    for (auto _ : state) {
        auto entries = book.list();
        if (entries.size() != static_cast<std::size_t>(kPictures)) state.SkipWithError("pictures missing");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_BookListedOnTheMainThread)->Unit(benchmark::kMillisecond);

void BM_BookTakenFromTheListingMadeAhead(benchmark::State& state) {
    const Gallery& book = fullBook();
    engine::GalleryListing& listing = engine::GalleryListing::instance();
    listing.listHere(book); // off the main thread in the game: at launch, after each picture kept
    for (auto _ : state) {
        auto entries = listing.take(book);
        if (!listing.lastTakenAhead() || entries.size() != static_cast<std::size_t>(kPictures))
            state.SkipWithError("the listing made ahead was not used");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_BookTakenFromTheListingMadeAhead)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
