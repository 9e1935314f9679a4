// SDL on the page's canvas, the frame and the page's input.
#include "engine/web/WebSession.h"

#include <SDL.h>
#include <SDL_image.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/View.h"
#include "engine/render/Capture.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/ImageShrink.h"
#include "engine/render/sdl/PictureLoader.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/runtime/Director.h"
#include "engine/web/WebPage.h"

namespace engine::web {
namespace {
// What a frame spends on decoding pictures ahead of their first draw, and on making decoded ones
// textures.
constexpr double kDecodeBudgetMs = 8.0;
constexpr double kUploadAheadMs = 4.0;
// A drawn frame's own work ends some ms after the refresh it is for began (WorkWindow: at most
// 12, fewer where the browser's own share of a frame is large), so that the browser still draws
// and shows it before the game's next frame is due: a frame the browser called late spends less
// on pictures ahead, never less than the least (they keep coming).
constexpr double kLeastAheadMs = 1.0;

// What is left of the frame's work window, within [least, most].
double aheadBudget(double refreshMs, double windowMs, double spentMs, double mostMs) {
    if (refreshMs <= 0) return mostMs;
    return std::clamp(refreshMs + windowMs - emscripten_get_now() - spentMs, kLeastAheadMs, mostMs);
}

} // namespace

WebSession::~WebSession() { close(); }

bool WebSession::open(const std::string& title, std::string& error) {
    // The page handles the keys it does not give the game (the browser's own shortcuts).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    // A finger is a finger: SDL makes no mouse of it, and no finger of the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL cannot start: ") + SDL_GetError();
        return false;
    }
    m_sdlStarted = true;
    IMG_Init(IMG_INIT_PNG);
    // The canvas needs no depth or stencil buffer (the game draws in painter's order): each would
    // be as many pixels again for the browser to clear every frame.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    PageBox box = pageBox();
    m_pixels.setDevice(box.pixelRatio);
    // The window is the canvas's pixels; its CSS size is set beside them (fitToPage), so the
    // pixels a point are the session's choice and not only the device's.
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(1, box.width),
                                std::max(1, box.height), 0);
    if (!m_window) {
        error = std::string("cannot use the page's canvas: ") + SDL_GetError();
        close();
        return false;
    }
    m_renderer = SdlRenderer::createForWindow(m_window, error);
    if (!m_renderer) {
        error = "cannot make a renderer: " + error;
        close();
        return false;
    }
    Capture::attachBackend();
    fitToPage();
    return true;
}

void WebSession::close() {
    if (Capture::hasBackend()) Capture::detachBackend("the page is closing");
    m_renderer.reset();
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
    if (m_sdlStarted) {
        IMG_Quit();
        SDL_Quit();
    }
    m_sdlStarted = false;
}

void WebSession::fitToPage() {
    if (!m_window) return;
    PageBox box = pageBox();
    if (box.width <= 0 || box.height <= 0) return;
    m_pixels.setDevice(box.pixelRatio);
    const double ratio = m_pixels.ratio();
    if (box.width != m_width || box.height != m_height || ratio != m_drawnRatio) {
        m_width = box.width;
        m_height = box.height;
        m_drawnRatio = ratio;
        m_pixelWidth = std::max(1, static_cast<int>(std::lround(m_width * ratio)));
        m_pixelHeight = std::max(1, static_cast<int>(std::lround(m_height * ratio)));
        // A new pixel size reaches the renderer as a size change (its viewport follows), and the
        // CSS size keeps the picture where the page's box is: a finger's place on it, a fraction
        // of the CSS size, stays where the picture is under it.
        SDL_SetWindowSize(m_window, m_pixelWidth, m_pixelHeight);
        emscripten_set_element_css_size("#canvas", m_width, m_height);
    }
    if (View* view = Director::instance().view())
        view->setFrameSize({static_cast<float>(m_width), static_cast<float>(m_height)});
}

void WebSession::rememberPixels(const std::string& key) {
    if (!m_pixels.adaptive()) return;
    m_pixelsKey = key;
    std::string kept;
    if (readKept(key, kept)) {
        if (m_pixels.startFrom(kept))
            logTagged(LogLevel::Info, "page", "%.2f pixels a point, as the browser reached on an earlier visit",
                      m_pixels.ratio());
        else
            logTagged(LogLevel::Info, "page",
                      "the pixels a point kept from an earlier visit do not fit this screen (%s)", kept.c_str());
    }
    const int cores = browserCores();
    if (m_pixels.startForCores(cores))
        logTagged(LogLevel::Info, "page", "a browser on %d cores: %.2f pixels a point to start with", cores,
                  m_pixels.ratio());
    fitToPage();
}

void WebSession::pumpEvents() {
    Director& director = Director::instance();
    // A mouse's place comes in the canvas's pixels.
    auto mousePoint = [&](int x, int y) {
        return std::pair{static_cast<float>(x) / static_cast<float>(m_pixelWidth),
                         static_cast<float>(y) / static_cast<float>(m_pixelHeight)};
    };
    auto designPoint = [&](float x, float y) {
        // Fingers come as fractions of the canvas.
        Vec2 point{x * static_cast<float>(m_width), y * static_cast<float>(m_height)};
        View* view = director.view();
        return view ? view->toDesign(point) : point;
    };
    if (m_pageInput && m_inputGate && !m_inputGate()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!m_pageInput) continue;
        switch (event.type) {
        case SDL_FINGERDOWN:
            if (m_finger == kNoFinger) {
                m_finger = static_cast<long long>(event.tfinger.fingerId);
                director.eventDispatcher().dispatchTouch(TouchPhase::Began, 0,
                                                         designPoint(event.tfinger.x, event.tfinger.y));
            }
            break;
        case SDL_FINGERMOTION:
            if (static_cast<long long>(event.tfinger.fingerId) == m_finger)
                director.eventDispatcher().dispatchTouch(TouchPhase::Moved, 0,
                                                         designPoint(event.tfinger.x, event.tfinger.y));
            break;
        case SDL_FINGERUP:
            if (static_cast<long long>(event.tfinger.fingerId) == m_finger) {
                m_finger = kNoFinger;
                director.eventDispatcher().dispatchTouch(TouchPhase::Ended, 0,
                                                         designPoint(event.tfinger.x, event.tfinger.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A mouse on a computer is the finger too, while no finger is down.
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID &&
                m_finger == kNoFinger) {
                m_finger = kMouseFinger;
                auto [x, y] = mousePoint(event.button.x, event.button.y);
                director.eventDispatcher().dispatchTouch(TouchPhase::Began, 0, designPoint(x, y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (m_finger == kMouseFinger && event.motion.which != SDL_TOUCH_MOUSEID) {
                auto [x, y] = mousePoint(event.motion.x, event.motion.y);
                director.eventDispatcher().dispatchTouch(TouchPhase::Moved, 0, designPoint(x, y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && m_finger == kMouseFinger) {
                m_finger = kNoFinger;
                auto [x, y] = mousePoint(event.button.x, event.button.y);
                director.eventDispatcher().dispatchTouch(TouchPhase::Ended, 0, designPoint(x, y));
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.repeat == 0 && (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK))
                director.eventDispatcher().dispatchKey(KeyCode::Back, event.type == SDL_KEYDOWN);
            break;
        default: break;
        }
    }
}

void WebSession::runFrame(double dt, bool draw, double refreshMs) {
    const double began = emscripten_get_now();
    Director& director = Director::instance();
    m_timing = {};
    m_timing.frame = director.frameNumber();
    if (m_lastFrameBegan > 0) m_timing.sincePreviousMs = began - m_lastFrameBegan;
    m_lastFrameBegan = began;
    Trace::setFrame(director.frameNumber());
    finishPersistedCaptures();
    pumpEvents();
    director.tick(static_cast<float>(dt));
    Trace::setFrame(director.frameNumber());
    // Pictures the set-up named are decoded a little in every frame, before they are drawn.
    const double windowMs = m_workWindow.endsAfterMs(director.frameInterval() * 1000.0);
    PictureLoader::instance().decodeSome(aheadBudget(refreshMs, windowMs, kUploadAheadMs, kDecodeBudgetMs));
    const double updated = emscripten_get_now();
    m_timing.updateMs = updated - began;
    if (!m_renderer) return;
    if (draw) {
        // A picture still decoding is left out of this frame rather than waited for; those of a
        // scene being set up are made textures a few at a time before its fade shows them.
        m_renderer->uploadAhead(aheadBudget(refreshMs, windowMs, 0, kUploadAheadMs));
        m_renderer->drawFrameWithoutWaiting(director.renderList(), director.designSize());
        const double drawn = emscripten_get_now();
        m_timing.drawMs = drawn - updated;
        m_renderer->present();
        m_timing.presentMs = emscripten_get_now() - drawn;
        // Judged by the refreshes the frames were shown at (what the child sees), not by when
        // the browser called: a late call followed by one on time is no slow drawing.
        const double gapMs = refreshMs > 0 && m_lastRefreshMs > 0 ? refreshMs - m_lastRefreshMs
                                                                  : m_timing.sincePreviousMs;
        m_lastRefreshMs = refreshMs;
        if (gapMs > 0 && m_pixels.frameDrawn(gapMs)) {
            logTagged(LogLevel::Info, "page",
                      "the browser draws too slowly (%d of %d frames late, half of them within %.1f ms): %.2f "
                      "pixels a point from now on",
                      m_pixels.lastStepSlowFrames(), m_pixels.lastStepJudgedFrames(), m_pixels.lastStepMedianMs(),
                      m_pixels.ratio());
            std::string reason;
            if (!m_pixelsKey.empty() && !keepSynchronously(m_pixelsKey, m_pixels.keptText(), reason))
                logTagged(LogLevel::Info, "page", "the next visit starts at the device's pixels again: %s",
                          reason.c_str());
        }
    } else {
        // A script's frame that nobody sees: its pictures are still decoded when it names them.
        m_renderer->prepareTextures(director.renderList());
        m_timing.drawMs = emscripten_get_now() - updated;
    }
    serveCaptures();
    if (draw && refreshMs > 0) m_workWindow.drawn(emscripten_get_now());
}

void WebSession::refreshCalled(double refreshMs) { m_workWindow.called(refreshMs, emscripten_get_now()); }

void WebSession::serveCaptures() {
    std::vector<Capture::Request> requests = Capture::takePending();
    if (requests.empty()) return;
    Director& director = Director::instance();
    const Size design = director.designSize();
    // The picture has the device's pixel size (never smaller than the design area), drawn off the
    // screen: a canvas drawn at fewer pixels a point still gives a sharp picture.
    const Size device{static_cast<float>(std::lround(m_width * m_pixels.device())),
                      static_cast<float>(std::lround(m_height * m_pixels.device()))};
    const Size size = Capture::pictureSize(device, design);
    const CaptureWriter::WriteFile write = [](const Image& image, const std::filesystem::path& path,
                                              std::string& reason) { return writePngFile(image, path, reason); };
    for (Capture::Request& request : requests) {
        // A drawing of its own (a decorated picture) is drawn at its own size, not the canvas's.
        const Capture::Drawing* own = request.drawing ? &*request.drawing : nullptr;
        const Size drawn = own ? own->size : size;
        auto image = m_renderer->drawToImage(own ? *own->list : director.renderList(), own ? own->size : design,
                                             static_cast<int>(drawn.width), static_cast<int>(drawn.height));
        // What the drawing held is let go here, on the main thread, not by the writer.
        request.drawing.reset();
        if (!image) {
            Capture::finish(request, false, std::string("cannot draw the picture: ") + SDL_GetError());
            continue;
        }
        // The page has one thread: the job runs here, in the frame that took the picture.
        CaptureJob job;
        job.request = std::move(request);
        job.pixels = std::move(*image);
        job.order = PixelOrder::Rgba;
        CaptureWriter::run(job, write);
        if (!job.warning.empty()) logTagged(LogLevel::Warning, "capture", "%s", job.warning.c_str());
        if (!job.ok) {
            Capture::finish(job.request, false, job.detail);
            continue;
        }
        // The game hears of it once the page's storage holds it: a reload cannot lose it then.
        m_persisting.push_back({std::move(job.request), persistNow()});
    }
}

void WebSession::finishPersistedCaptures() {
    for (auto it = m_persisting.begin(); it != m_persisting.end();) {
        std::string error;
        if (!persisted(it->ticket, error)) {
            ++it;
            continue;
        }
        if (error.empty()) {
            Capture::finish(it->request, true, it->request.path.string());
        } else {
            logTagged(LogLevel::Warning, "capture", "the browser's storage did not keep %s: %s",
                      it->request.fileName.c_str(), error.c_str());
            Capture::finish(it->request, false, "the browser's storage is full or refused the picture: " + error);
        }
        it = m_persisting.erase(it);
        ++m_finishedCaptures;
    }
}

void WebSession::drawCurrentFrame() {
    if (!m_renderer) return;
    Director& director = Director::instance();
    m_renderer->drawFrame(director.renderList(), director.designSize());
    m_renderer->present();
}

bool WebSession::screenshot(const std::filesystem::path& path, std::string& reason) {
    if (!m_renderer) {
        reason = "nothing is drawn";
        return false;
    }
    Director& director = Director::instance();
    return m_renderer->writeScreenshot(director.renderList(), director.designSize(), path, reason);
}

} // namespace engine::web
