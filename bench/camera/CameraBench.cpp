// The camera's cost at several screen sizes, a picture of the dress-up's background with the
// title's over it and sprites about (the game's own pictures), its small copy 240 x 360, written
// to a temporary folder (each file made durable, as the game writes it). Per size, the median of
// seven pictures, in ms:
//   - main thread, window: what the camera adds to its frame and the next: the read of the frame
//     just drawn started into a buffer of the GL driver's, the present, the buffer mapped and
//     handed to the writer (whose worker reads it there) and its release once read, less the
//     present of a frame without the camera (each frame's drawing finished before, untimed: a
//     driver drawing on the processor would otherwise charge it to whichever call waits first);
//     beside it the buffer's pixels copied out on the main thread, and SDL's own read-back waited
//     for in the frame, the same way (the camera's ways before); off-screen: placing the quads of the picture (pixman
//     draws it on the worker) and handing it over; beside it drawing it anew here, the camera's
//     way before;
//   - the job (on the worker): drawing (off-screen), converting, encoding and writing the picture
//     and its small copy;
//   - the whole of it on the main thread, as the frame did it before: drawn, read back as RGBA,
//     made opaque, encoded and written, shrunk, encoded and written.
//
//   bench_camera [--assets DIR] [--json FILE] [--window] [--sizes WxH,WxH,...]
//
// --window: an SDL window with SDL's GPU renderer where the machine has one (run under Xvfb),
// instead of the off-screen renderer; the headless figures are then left out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/io/FileUtils.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/ImageShrink.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/runtime/Director.h"

namespace {
using namespace engine;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

constexpr Size kDesign{640, 960};

// A window with SDL's GL renderer: waits until the frame queued so far is drawn.
void finishDrawing(SdlRenderer& renderer) {
    SDL_RenderFlush(renderer.sdlRenderer());
    using Finish = void (*)();
    static const auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"));
    if (finish && SDL_GL_GetCurrentContext()) finish();
}
constexpr int kPictures = 7;

struct Figures {
    int width = 0, height = 0;
    double takeWindowMs = 0, takeHeadlessMs = 0, jobMs = 0, allOnMainMs = 0;
    double largestMainMs = 0; // the dearest main-thread share of the seven
    // Window: the camera's frame and the collection beyond a frame without it; the same for
    // SDL's read-back waited for in the frame; whether the driver's buffer read was used.
    double cameraFrameOverMs = 0, syncReadOverMs = 0;
    double copiedOverMs = 0;  // the driver's buffer copied out on the main thread (the way before)
    double drawnOnMainMs = 0; // off-screen: drawn anew on the main thread (the camera's way before)
    bool asyncRead = false;
};

RenderList sceneList(Texture* background, Texture* title, Texture* sprite) {
    RenderList list;
    list.addRect(background, Transform::identity(), {0, 0, kDesign.width, kDesign.height}, {0, 0, 1, 1},
                 {255, 255, 255, 255});
    list.addRect(title, Transform::identity(), {0, 0, kDesign.width, kDesign.height}, {0, 0, 1, 1},
                 {255, 255, 255, 160});
    for (int i = 0; i < 12; ++i)
        list.addRect(sprite, Transform::identity(),
                     {static_cast<float>(40 + (i % 4) * 150), static_cast<float>(100 + (i / 4) * 260), 120, 120},
                     {0, 0, 1, 1}, {255, 255, 255, 255});
    return list;
}

Capture::Request requestIn(const fs::path& folder, int i) {
    Capture::Request request;
    request.fileName = "picture.png";
    request.path = folder / ("picture-" + std::to_string(i) + ".png");
    request.thumbnailPath = folder / "thumbs" / ("picture-" + std::to_string(i) + ".png");
    request.thumbnailWidth = 240;
    request.thumbnailHeight = 360;
    return request;
}

Figures measure(SdlRenderer& renderer, const RenderList& list, int width, int height, bool window,
                const fs::path& folder) {
    Figures figures;
    figures.width = width;
    figures.height = height;
    const CaptureWriter::WriteFile write = [](const Image& image, const fs::path& path, std::string& reason) {
        return writePngFile(image, path, reason);
    };
    std::vector<double> takeWindow, takeHeadless, job, allOnMain, cameraFrameOver, syncOver, drawnOnMain, copiedOver;
    bool asyncUsed = false;
    // The pictures decoded and made textures first, as a scene's are long before its camera.
    renderer.drawFrame(list, kDesign);
    renderer.drawToImageBgra(list, kDesign, width, height);
    for (int i = 0; i < kPictures; ++i) {
        CaptureWriter writer(write, CaptureWriter::Runner::Worker);
        // Window: the frame is drawn anyway; the camera starts reading it back before it is
        // presented and collects the pixels at the start of the next frame. A GL driver drawing
        // on the processor finishes a frame's drawing wherever it is first waited for (in a
        // read-back, else in the present), so each frame's drawing is finished first (glFinish,
        // not timed) and the camera's main-thread cost is what the read, the present and the
        // collection take beyond the present of a frame without the camera.
        if (window) {
            // SDL's own read-back, waited for in the frame, as the camera took it before (measured
            // first, while the writer is idle).
            renderer.drawFrame(list, kDesign);
            finishDrawing(renderer);
            auto plainStart = Clock::now();
            renderer.present();
            const double plainAgainMs = msSince(plainStart);
            renderer.drawFrame(list, kDesign);
            finishDrawing(renderer);
            const auto syncStart = Clock::now();
            renderer.readFrameBgra();
            renderer.present();
            syncOver.push_back(msSince(syncStart) - plainAgainMs);
            renderer.drawFrame(list, kDesign);
            finishDrawing(renderer);
            plainStart = Clock::now();
            renderer.present();
            const double plainMs = msSince(plainStart);
            // The buffer read collected the way before: mapped and copied out on the main thread.
            renderer.drawFrame(list, kDesign);
            finishDrawing(renderer);
            const auto copiedStart = Clock::now();
            if (renderer.startFrameRead()) {
                renderer.present();
                renderer.finishFrameRead();
                copiedOver.push_back(msSince(copiedStart) - plainMs);
            } else {
                renderer.present();
            }
            renderer.drawFrame(list, kDesign);
            finishDrawing(renderer);
            const auto frameStart = Clock::now();
            const bool async = renderer.startFrameRead();
            std::optional<Image> pixels;
            if (!async) pixels = renderer.readFrameBgra();
            renderer.present();
            // The buffer mapped and handed to the writer, whose worker reads it there; its
            // release (unmapped and deleted, on the main thread, a frame or so later) is timed too.
            double releaseMs = 0;
            std::optional<BorrowedPixels> mapped;
            if (async) mapped = renderer.mapFrameRead();
            if (mapped) {
                mapped->release = [release = std::move(mapped->release), &releaseMs] {
                    const auto releaseStart = Clock::now();
                    release();
                    releaseMs += msSince(releaseStart);
                };
                writer.submitBorrowed(requestIn(folder, i), std::move(*mapped), PixelOrder::Bgra, RowOrder::BottomUp);
            } else if (pixels) {
                writer.submit(requestIn(folder, i), std::move(*pixels), PixelOrder::Bgra, RowOrder::TopDown);
            }
            const double takeMs = msSince(frameStart);
            writer.finishAll();
            takeWindow.push_back(takeMs + releaseMs);
            cameraFrameOver.push_back(takeWindow.back() - plainMs);
            asyncUsed = async;
        } else {
            // Drawn anew by pixman on the main thread, as the camera did it before.
            const auto drawStart = Clock::now();
            renderer.drawToImageBgra(list, kDesign, width, height);
            drawnOnMain.push_back(msSince(drawStart));
            // The quads placed here, drawn on the writer's worker.
            const auto start = Clock::now();
            auto draw = renderer.softwareDrawing(list, kDesign, width, height);
            if (draw) writer.submitDrawing(requestIn(folder, i), std::move(draw), PixelOrder::Bgra);
            takeHeadless.push_back(msSince(start));
        }
        writer.finishAll();

        // The job alone, here, on pixels taken the same way.
        CaptureJob alone;
        alone.request = requestIn(folder, 100 + i);
        alone.order = PixelOrder::Bgra;
        if (window) {
            auto pixels = renderer.readFrameBgra();
            if (!pixels) continue;
            alone.pixels = std::move(*pixels);
        } else {
            alone.draw = renderer.softwareDrawing(list, kDesign, width, height);
        }
        const auto jobStart = Clock::now();
        CaptureWriter::run(alone, write);
        job.push_back(msSince(jobStart));

        // As the frame did it before: everything here.
        const auto before = Clock::now();
        auto image = renderer.drawToImage(list, kDesign, width, height);
        if (image) {
            for (std::size_t p = 3; p < image->rgba.size(); p += 4) image->rgba[p] = 255;
            std::string reason;
            const Capture::Request request = requestIn(folder, 200 + i);
            writePngFile(*image, request.path, reason);
            writePngFile(shrinkToFit(*image, 240, 360), request.thumbnailPath, reason);
        }
        allOnMain.push_back(msSince(before));
    }
    figures.takeWindowMs = median(takeWindow);
    figures.cameraFrameOverMs = median(cameraFrameOver);
    figures.syncReadOverMs = median(syncOver);
    figures.copiedOverMs = median(copiedOver);
    figures.drawnOnMainMs = median(drawnOnMain);
    figures.asyncRead = asyncUsed;
    figures.takeHeadlessMs = median(takeHeadless);
    figures.jobMs = median(job);
    figures.allOnMainMs = median(allOnMain);
    const std::vector<double>& main = window ? cameraFrameOver : takeHeadless;
    figures.largestMainMs = main.empty() ? 0 : *std::max_element(main.begin(), main.end());
    return figures;
}
} // namespace

int main(int argc, char** argv) {
    std::string assets = SALON_BENCH_ASSETS, json;
    bool window = false;
    std::vector<std::pair<int, int>> sizes{{640, 960}, {1080, 1620}, {1536, 2304}};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--window") {
            window = true;
        } else if (argument == "--assets" && i + 1 < argc) {
            assets = argv[++i];
        } else if (argument == "--json" && i + 1 < argc) {
            json = argv[++i];
        } else if (argument == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at < list.size();) {
                int w = 0, h = 0;
                if (std::sscanf(list.c_str() + at, "%dx%d", &w, &h) == 2) sizes.emplace_back(w, h);
                const std::size_t comma = list.find(',', at);
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else {
            std::fprintf(stderr, "usage: bench_camera [--assets DIR] [--json FILE] [--window] [--sizes WxH,...]\n");
            return 2;
        }
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(window ? SDL_INIT_VIDEO : 0) != 0) {
        std::fprintf(stderr, "bench_camera: SDL cannot start: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    FileUtils::instance().setAssetRoot(assets);
    const fs::path folder = fs::temp_directory_path() / ("salon-camera-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "thumbs");

    std::vector<Figures> all;
    for (const auto& [width, height] : sizes) {
        SDL_Window* shown = nullptr;
        std::unique_ptr<SdlRenderer> renderer;
        std::string error;
        if (window) {
            shown = SDL_CreateWindow("camera bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
            if (shown) renderer = SdlRenderer::createForWindow(shown, error);
        } else {
            renderer = SdlRenderer::createOffscreen(width, height, error);
        }
        if (!renderer) {
            std::fprintf(stderr, "bench_camera: no renderer at %dx%d: %s %s\n", width, height, error.c_str(),
                         SDL_GetError());
            return 1;
        }
        {
            RefPtr<Texture> background(TextureCache::instance().get("scenes/dressup/bg.png"));
            RefPtr<Texture> title(TextureCache::instance().get("scenes/title/bg.png"));
            RefPtr<Texture> sprite(TextureCache::instance().get("Armatures/girl1/stage/soap.png"));
            if (!background || !title || !sprite) {
                std::fprintf(stderr, "bench_camera: the game's pictures are missing under %s\n", assets.c_str());
                return 1;
            }
            const RenderList list = sceneList(background.get(), title.get(), sprite.get());
            all.push_back(measure(*renderer, list, width, height, window, folder));
        }
        TextureCache::instance().removeAll();
        renderer.reset();
        if (shown) SDL_DestroyWindow(shown);
    }

    std::printf("camera, median of %d pictures (ms)%s\n", kPictures, window ? ", in a window" : ", off-screen");
    if (window)
        std::printf("%-11s %14s %14s %14s %16s %16s %10s %16s\n", "size", "main: camera", "main: dearest",
                    "read+present", "before: copied", "before: SDL read", "job", "before: all main");
    else
        std::printf("%-11s %14s %14s %16s %10s %16s\n", "size", "main: place", "main: dearest", "before: draw", "job",
                    "before: all main");
    std::string out = "[";
    for (const Figures& f : all) {
        const double main = window ? f.cameraFrameOverMs : f.takeHeadlessMs;
        if (window)
            std::printf("%4dx%-6d %14.2f %14.2f %14.2f %16.2f %16.2f %10.2f %16.2f%s\n", f.width, f.height, main,
                        f.largestMainMs, f.takeWindowMs, f.copiedOverMs, f.syncReadOverMs, f.jobMs, f.allOnMainMs,
                        f.asyncRead ? "" : "  (no driver buffer: SDL's read-back)");
        else
            std::printf("%4dx%-6d %14.2f %14.2f %16.2f %10.2f %16.2f\n", f.width, f.height, main, f.largestMainMs,
                        f.drawnOnMainMs, f.jobMs, f.allOnMainMs);
        char entry[640];
        std::snprintf(
            entry, sizeof entry,
            "%s{\"size\": \"%dx%d\", \"window\": %s, \"main_thread_ms\": %.3f, \"main_thread_dearest_ms\": "
            "%.3f, \"take_ms\": %.3f, \"copied_out_over_plain_frame_ms\": %.3f, "
            "\"sdl_read_back_over_plain_frame_ms\": %.3f, \"driver_buffer_read\": %s, "
            "\"drawn_on_main_thread_before_ms\": %.3f, \"job_ms\": %.3f, \"all_on_main_thread_before_ms\": %.3f}",
            out.size() > 1 ? ", " : "", f.width, f.height, window ? "true" : "false", main, f.largestMainMs,
            window ? f.takeWindowMs : f.takeHeadlessMs, f.copiedOverMs, f.syncReadOverMs,
            f.asyncRead ? "true" : "false", f.drawnOnMainMs, f.jobMs, f.allOnMainMs);
        out += entry;
    }
    out += "]\n";
    if (!json.empty()) std::ofstream(json) << out;
    std::error_code ec;
    fs::remove_all(folder, ec);
    Director::instance().reset();
    IMG_Quit();
    SDL_Quit();
    return 0;
}
