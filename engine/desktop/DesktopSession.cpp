// SDL start-up, the frame and the window's input.
#include "engine/desktop/DesktopSession.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/audio/sdl/SdlAudioEngine.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/Trace.h"
#include "engine/platform/Application.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "engine/input/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/render/Capture.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PngFile.h"

namespace engine::desktop {
namespace {
std::unique_ptr<CaptureWriter> makeCaptureWriter() {
    // SDL keeps the worker's error text in thread-local storage that only threads SDL made
    // free by themselves.
    return std::make_unique<CaptureWriter>([](const Image& image, const std::filesystem::path& path,
                                              std::string& reason) { return writePngFile(image, path, reason); },
                                           CaptureWriter::platformRunner(), [] { SDL_TLSCleanup(); });
}
} // namespace

DesktopSession::~DesktopSession() { close(); }

bool DesktopSession::open(const SessionOptions& options, std::string& error) {
#if defined(__GLIBC__)
    // Pictures (decoded, and a GL driver's copies) are large blocks freed at scene changes: each
    // gets pages of its own, returned when freed, instead of a place in a heap that the
    // allocator's moving threshold would let keep them. Once for the process.
    static const bool ownPages = mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1;
    (void)ownPages;
#endif
    m_options = options;
    // SDL would turn SIGINT/SIGTERM into a quit event that a headless run never reads.
    if (options.headless) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const Uint32 systems = options.headless ? 0 : SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    if (SDL_Init(systems) != 0) {
        error = std::string("SDL cannot start: ") + SDL_GetError();
        return false;
    }
    m_sdlStarted = true;
    IMG_Init(IMG_INIT_PNG);
    if (options.headless) {
        m_renderer = SdlRenderer::createOffscreen(options.width, options.height, error,
                                                  options.sdlDrawing ? SdlRenderer::SoftwareDrawing::Sdl
                                                                     : SdlRenderer::SoftwareDrawing::Pixman);
    } else {
        // The size asked for, of the design's shape and within the screen: a window taller than
        // the screen puts the bottom buttons out of reach.
        int width = options.width, height = options.height;
        SDL_Rect usable{};
        const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
        fitDesignShape(options.designWidth, options.designHeight, known ? usable.w : 0, known ? usable.h : 0, width,
                       height);
        m_window = SDL_CreateWindow((options.title.empty() ? appIdentity().name : options.title).c_str(),
                                    SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            close();
            return false;
        }
        // Small enough for any screen, large enough to hit the buttons.
        SDL_SetWindowMinimumSize(m_window, std::max(1, width / 4), std::max(1, height / 4));
        applyWindowIcon();
        // Now that the window has its frame, the inside may have to shrink to leave it room.
        keepDesignShape();
        m_renderer = SdlRenderer::createForWindow(m_window, error);
    }
    if (!m_renderer) {
        error = "cannot make a renderer: " + error;
        close();
        return false;
    }
    m_captures = makeCaptureWriter();
    Capture::attachBackend();
#if defined(__GLIBC__)
    // Freed pictures (and a GL driver's copies of them) go back to the system once a scene
    // change is over, not only to the allocator's free lists, where a worker's arena would keep
    // them for the whole run.
    Director::instance().setOnSceneChangeOver([] { malloc_trim(0); });
#endif
    // The driver's copies of a scene left behind go at the fade's darkest, before the next
    // scene's are made; so do the decoded effects nothing plays (the next scene decodes those it
    // plays again).
    if (!options.headless)
        Director::instance().setOnLeavingSceneHidden([this](const std::vector<const Texture*>& hidden) {
            m_renderer->releaseTextures(hidden);
            if (auto* sound = dynamic_cast<SdlAudioEngine*>(&AudioEngine::instance())) sound->releaseIdleEffects();
        });
    m_lastFrameTicks = SDL_GetPerformanceCounter();
    return true;
}

void DesktopSession::close() {
    // Pictures already taken are still written and reported before the backend goes.
    collectFrameReads();
    // The director's hooks reach this session's renderer: gone with it.
    Director::instance().setOnSceneChangeOver({});
    Director::instance().setOnLeavingSceneHidden({});
    m_captures.reset();
    m_capturesReading.clear();
    m_capturesToDraw.clear();
    if (Capture::hasBackend()) Capture::detachBackend("the program is ending");
    m_renderer.reset();
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
    if (m_sdlStarted) {
        IMG_Quit();
        SDL_Quit();
    }
    m_sdlStarted = false;
}

// A missing or unreadable icon leaves the system's default: the window still opens.
void DesktopSession::applyWindowIcon() {
    if (!m_window || m_icon.empty()) return;
    SDL_Surface* icon = IMG_Load(m_icon.string().c_str());
    if (!icon) {
        SDL_Log("%s: no window icon (%s)", appIdentity().name.c_str(), IMG_GetError());
        return;
    }
    // SDL keeps its own copy of the icon, so the surface can be freed at once.
    SDL_SetWindowIcon(m_window, icon);
    SDL_FreeSurface(icon);
}

void DesktopSession::nearestDesignShape(int designWidth, int designHeight, int& width, int& height) {
    // A size or a design without area has no shape to keep. Leaving here also avoids a division by
    // zero below.
    if (designWidth <= 0 || designHeight <= 0 || width <= 0 || height <= 0) return;
    // The nearest point to (width, height) on the line of the design's shape.
    const double dx = designWidth, dy = designHeight;
    // k is the scale of the design at the foot of the perpendicular from the dragged size. For a
    // 640 x 960 design dragged to 800 x 960, k = 1433600 / 1331200 = 1.077, which gives 689 x
    // 1034: the width shrinks and the height grows, and neither side alone decides.
    const double k = (width * dx + height * dy) / (dx * dx + dy * dy);
    width = std::max(1, static_cast<int>(std::lround(k * dx)));
    height = std::max(1, static_cast<int>(std::lround(k * dy)));
}

void DesktopSession::fitDesignShape(int designWidth, int designHeight, int maxWidth, int maxHeight, int& width,
                                    int& height) {
    nearestDesignShape(designWidth, designHeight, width, height);
    if (designWidth <= 0 || designHeight <= 0 || width <= 0 || height <= 0) return;
    const bool tooWide = maxWidth > 0 && width > maxWidth;
    const bool tooTall = maxHeight > 0 && height > maxHeight;
    if (!tooWide && !tooTall) return;
    // The largest size of the shape inside the limit, rounded down so that it never pokes out.
    double k = static_cast<double>(width) / designWidth;
    if (maxWidth > 0) k = std::min(k, static_cast<double>(maxWidth) / designWidth);
    if (maxHeight > 0) k = std::min(k, static_cast<double>(maxHeight) / designHeight);
    width = std::max(1, static_cast<int>(std::floor(k * designWidth)));
    height = std::max(1, static_cast<int>(std::floor(k * designHeight)));
}

bool DesktopSession::usableArea(int& width, int& height) const {
    if (!m_window) return false;
    const int display = SDL_GetWindowDisplayIndex(m_window);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    width = usable.w - left - right;
    height = usable.h - top - bottom;
    return width > 0 && height > 0;
}

// The window keeps the design's shape: after the user's drag it is set to the nearest size of
// that shape, no larger than the screen's usable area. The new size comes back as one more size
// event, which already has the shape.
void DesktopSession::keepDesignShape() {
    if (!m_window) return;
    if (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    int shapedWidth = width, shapedHeight = height;
    int maxWidth = 0, maxHeight = 0;
    if (!usableArea(maxWidth, maxHeight)) maxWidth = maxHeight = 0;
    fitDesignShape(m_options.designWidth, m_options.designHeight, maxWidth, maxHeight, shapedWidth, shapedHeight);
    if (std::abs(shapedWidth - width) > 1 || std::abs(shapedHeight - height) > 1)
        SDL_SetWindowSize(m_window, shapedWidth, shapedHeight);
}

// Takes the window's size in window units, the same units in which SDL reports the mouse, and not
// the renderer's pixels, which can be more on a high-density screen. Call it whenever the director
// gets a new view or the window changes size.
void DesktopSession::syncViewSize() {
    View* view = Director::instance().view();
    if (!view) return;
    if (m_window) {
        int width = 0, height = 0;
        SDL_GetWindowSize(m_window, &width, &height);
        view->setFrameSize({static_cast<float>(width), static_cast<float>(height)});
    } else {
        view->setFrameSize({static_cast<float>(m_options.width), static_cast<float>(m_options.height)});
    }
}

double DesktopSession::nextFrameLength() {
    if (m_options.headless) return kHeadlessFrameSeconds;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    // The floor keeps a game that asks for a tiny or zero interval from running faster than 240
    // frames a second.
    const double interval = std::max(1.0 / 240.0, Director::instance().frameInterval());
    double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - m_lastFrameTicks) / frequency;
    // With an interval of 16.67 ms and 10 ms gone, the wait is 6 ms, as the fraction is cut off.
    // The time is then measured again, because a delay can last longer than asked.
    if (elapsed < interval) {
        SDL_Delay(static_cast<Uint32>((interval - elapsed) * 1000.0));
        elapsed = static_cast<double>(SDL_GetPerformanceCounter() - m_lastFrameTicks) / frequency;
    }
    m_lastFrameTicks = SDL_GetPerformanceCounter();
    // After a stall of two seconds the game is told 0.1, so movement and timers go on from where
    // they were.
    return std::min(elapsed, kLongestWindowFrame);
}

void DesktopSession::enterBackground() {
    // The event is traced before the delegate runs, so what the delegate traces comes after it.
    Trace::emit("app", {{"event", "background"}});
    if (Application* app = Application::instance()) app->onEnterBackground();
}

void DesktopSession::enterForeground() {
    Trace::emit("app", {{"event", "foreground"}});
    if (Application* app = Application::instance()) app->onEnterForeground();
}

// Without a window there is no input to take, so a headless run gets its touches and keys from
// elsewhere.
void DesktopSession::pumpEvents() {
    if (!m_window) return;
    Director& director = Director::instance();
    // The view is looked up for each event, since a handler may have changed it. Without a view
    // the window position is passed on as it is.
    auto designPoint = [&](int x, int y) {
        View* view = director.view();
        Vec2 pixel{static_cast<float>(x), static_cast<float>(y)};
        return view ? view->toDesign(pixel) : pixel;
    };
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        // Closing only sets a flag: the current frame is still ticked and drawn, and the run loop
        // asks for the flag afterwards.
        case SDL_QUIT: m_closeRequested = true; break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The shape is corrected first, so that the view then gets the size the window has
                // after the correction.
                keepDesignShape();
                syncViewSize();
            } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !m_minimized) {
                m_minimized = true;
                enterBackground();
            } else if (event.window.event == SDL_WINDOWEVENT_RESTORED && m_minimized) {
                // SDL also reports a restore when a maximized window goes back to its normal size.
                // The flag lets only a return from minimized through, so background and foreground
                // calls come in pairs.
                m_minimized = false;
                enterForeground();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                m_mouseDown = true;
                director.eventDispatcher().dispatchTouch(TouchPhase::Began, 0,
                                                         designPoint(event.button.x, event.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            // A finger that does not touch cannot move, so motion counts only while the left
            // button is down.
            if (m_mouseDown)
                director.eventDispatcher().dispatchTouch(TouchPhase::Moved, 0,
                                                         designPoint(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            // The flag makes sure that an Ended follows a Began: a release whose press was not
            // seen here is dropped.
            if (event.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
                m_mouseDown = false;
                director.eventDispatcher().dispatchTouch(TouchPhase::Ended, 0,
                                                         designPoint(event.button.x, event.button.y));
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Holding the key down makes SDL repeat it; the game gets one press and one release.
            if (event.key.repeat == 0 &&
                (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_BACKSPACE ||
                 event.key.keysym.sym == SDLK_AC_BACK))
                director.eventDispatcher().dispatchKey(KeyCode::Back, event.type == SDL_KEYDOWN);
            break;
        default: break;
        }
    }
}

void DesktopSession::runFrame(double dt) {
    const double toMs = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    const std::uint64_t began = SDL_GetPerformanceCounter();
    Director& director = Director::instance();
    m_timing = {};
    m_timing.frame = director.frameNumber();
    if (m_lastFrameBegan) m_timing.sincePreviousMs = static_cast<double>(began - m_lastFrameBegan) * toMs;
    m_lastFrameBegan = began;
    Trace::setFrame(director.frameNumber());
    pumpEvents();
    director.tick(static_cast<float>(dt));
    Trace::setFrame(director.frameNumber());
    const std::uint64_t updated = SDL_GetPerformanceCounter();
    m_timing.updateMs = static_cast<double>(updated - began) * toMs;
    if (!m_renderer) return;
    if (m_options.headless) {
        // Nobody sees a headless frame: draw only for screenshots and captures, which draw
        // their own picture of the current frame.
        m_renderer->prepareTextures(director.renderList());
        m_timing.drawMs = static_cast<double>(SDL_GetPerformanceCounter() - updated) * toMs;
    } else {
        // The camera's pixels read back in an earlier frame: the driver is done with them by now.
        collectFrameReads();
        // The pictures of a scene being set up are made textures a few at a time (counted in the
        // drawing), frames before the fade first shows them, instead of all in that frame.
        // While a fade still shows the scene it leaves, they only decode: they become textures
        // once that scene's have gone (at the fade's darkest), so the driver never holds both.
        m_renderer->uploadAhead(kUploadAheadMs, !(m_renderer->drawsWithGpu() && director.isLeavingSceneShown()));
        m_renderer->drawFrameWithoutWaiting(director.renderList(), director.designSize());
        takeCaptures(true);
        const std::uint64_t drawn = SDL_GetPerformanceCounter();
        m_timing.drawMs = static_cast<double>(drawn - updated) * toMs;
        m_renderer->present();
        m_timing.presentMs = static_cast<double>(SDL_GetPerformanceCounter() - drawn) * toMs;
    }
    serveCaptures();
}

void DesktopSession::takeCaptures(bool frameDrawn) {
    std::vector<Capture::Request> requests = Capture::takePending();
    if (requests.empty()) return;
    const Size design = Director::instance().designSize();
    // The picture has the screen's pixel size (never smaller than the design area).
    const Size output = m_renderer->outputSize();
    const Size size = Capture::pictureSize(output, design);
    // (Not when the frame left out a picture still decoding: the picture holds everything.)
    const bool fromFrame = frameDrawn && size.width == output.width && size.height == output.height &&
                           !m_renderer->lastFrameLeftOut();
    for (Capture::Request& request : requests) {
        if (!fromFrame || request.drawing) {
            m_capturesToDraw.push_back(std::move(request));
            continue;
        }
        // Where the driver can, the frame is read into its buffer now and collected a frame
        // later, so this frame does not wait for its drawing to finish.
        if (m_renderer->startFrameRead()) {
            m_capturesReading.push_back(std::move(request));
            continue;
        }
        auto image = m_renderer->readFrameBgra();
        if (!image) {
            Capture::finish(request, false, std::string("cannot read the picture back: ") + SDL_GetError());
            continue;
        }
        m_captures->submit(std::move(request), std::move(*image), PixelOrder::Bgra);
    }
}

void DesktopSession::collectFrameReads() {
    if (!m_captures) return;
    for (Capture::Request& request : m_capturesReading) {
        // The writer's worker reads the driver's buffer where it lies; the buffer is let go here,
        // on this thread, once it has.
        auto pixels = m_renderer ? m_renderer->mapFrameRead() : std::nullopt;
        if (!pixels) {
            Capture::finish(request, false, "cannot read the picture back from the driver");
            continue;
        }
        m_captures->submitBorrowed(std::move(request), std::move(*pixels), PixelOrder::Bgra, RowOrder::BottomUp);
    }
    m_capturesReading.clear();
}

void DesktopSession::serveCaptures() {
    takeCaptures(false);
    if (!m_capturesToDraw.empty()) {
        Director& director = Director::instance();
        const Size design = director.designSize();
        const Size size = Capture::pictureSize(m_renderer->outputSize(), design);
        std::vector<Capture::Request> requests;
        requests.swap(m_capturesToDraw);
        for (Capture::Request& request : requests) {
            // A drawing of its own (a decorated picture) is drawn at its own size, not the screen's.
            const Capture::Drawing* own = request.drawing ? &*request.drawing : nullptr;
            const Size drawn = own ? own->size : size;
            const RenderList& list = own ? *own->list : director.renderList();
            const Size listDesign = own ? own->size : design;
            const int width = static_cast<int>(drawn.width), height = static_cast<int>(drawn.height);
            // Drawn by pixman: the quads are placed here and drawn on the writer's worker, which
            // holds the decoded pictures itself; what the drawing held is let go here, on the main
            // thread, not by the writer.
            if (auto draw = m_renderer->softwareDrawing(list, listDesign, width, height)) {
                request.drawing.reset();
                m_captures->submitDrawing(std::move(request), std::move(draw), PixelOrder::Bgra);
                continue;
            }
            auto image = m_renderer->drawToImageBgra(list, listDesign, width, height);
            request.drawing.reset();
            if (!image) {
                Capture::finish(request, false, std::string("cannot draw the picture: ") + SDL_GetError());
                continue;
            }
            m_captures->submit(std::move(request), std::move(*image), PixelOrder::Bgra);
        }
    }
    // Headless runs are the same on every machine: the picture is on the disk, and its outcome
    // recorded, in the frame that took it. A window never waits for the writing.
    if (m_options.headless) m_captures->finishAll();
    else m_captures->poll();
}

bool DesktopSession::screenshot(const std::filesystem::path& path, std::string& reason) {
    if (!m_renderer) {
        reason = "nothing is drawn";
        return false;
    }
    Director& director = Director::instance();
    return m_renderer->writeScreenshot(director.renderList(), director.designSize(), path, reason);
}

} // namespace engine::desktop
