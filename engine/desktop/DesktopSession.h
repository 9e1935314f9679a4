// The device side of a desktop run: SDL, the window (or the off-screen surface of a headless
// run), the renderer, the frame clock and the window's input. One frame = the director's tick,
// drawing its render list, presenting it and serving the game's capture requests.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/automation/FrameTimesWriter.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/sdl/SdlRenderer.h"

struct SDL_Window;

namespace engine::desktop {

using automation::FrameTiming;

struct SessionOptions {
    bool headless = false;
    int width = 640;
    int height = 960;
    std::string title;
    // Headless: draw with SDL's own software renderer instead of pixman (to compare the two).
    bool sdlDrawing = false;
    // The shape a window keeps (the game's design size): the view fits the design exactly, so
    // any other shape would stretch the picture.
    int designWidth = 640;
    int designHeight = 960;
};

class DesktopSession {
public:
    // Headless frames are this long, whatever the game asks for.
    static constexpr double kHeadlessFrameSeconds = 1.0 / 30.0;
    // A window frame never counts for more than this (after a stall the game does not jump).
    static constexpr double kLongestWindowFrame = 0.1;
    // What a window frame spends at most making pictures decoded ahead textures (and, without
    // decoding workers, decoding them), in the drawing time.
    static constexpr double kUploadAheadMs = 4.0;

    DesktopSession() = default;
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // The window's icon, a PNG file, set when the window opens (empty: the system's default).
    void setIcon(std::filesystem::path icon) { m_icon = std::move(icon); }
    // Starts SDL and makes the window (or the off-screen surface). False and the reason on failure.
    bool open(const SessionOptions& options, std::string& error);
    void close();
    bool isHeadless() const { return m_options.headless; }
    SdlRenderer* renderer() const { return m_renderer.get(); }
    // The window (nullptr when headless).
    SDL_Window* window() const { return m_window; }

    // Waits for the next frame's time (window) and returns its length in seconds.
    double nextFrameLength();
    // Takes window input, runs the director for dt, draws, presents and serves capture requests.
    void runFrame(double dt);
    // The times of the frame runFrame ran last.
    const FrameTiming& lastFrameTiming() const { return m_timing; }
    // The user closed the window.
    bool closeRequested() const { return m_closeRequested; }

    // Draws the current frame again and writes it as PNG (through a temporary file).
    bool screenshot(const std::filesystem::path& path, std::string& reason);
    // Keeps the view's frame size equal to the window's (pointer positions map through it).
    void syncViewSize();
    // The window size of the design's shape (the options' design size) nearest to a size the
    // user dragged the window to: the view fits the design exactly, so any other shape would
    // stretch the picture.
    static void nearestDesignShape(int designWidth, int designHeight, int& width, int& height);
    // The nearest size of the design's shape, made smaller (keeping the shape) until it lies
    // within `maxWidth` x `maxHeight` (the screen's usable area; 0 or less: no limit).
    static void fitDesignShape(int designWidth, int designHeight, int maxWidth, int maxHeight, int& width, int& height);

    // The app leaves for / comes back from the background: trace event and the game's delegate.
    static void enterBackground();
    static void enterForeground();

private:
    void pumpEvents();
    void applyWindowIcon();
    void keepDesignShape();
    // The room for the window's inside on its screen: the usable area (no task bars) less the
    // window's frame. False when the system does not say.
    bool usableArea(int& width, int& height) const;
    // The camera: the pixels of the pictures asked for are taken in the frame (`frameDrawn`: from
    // the frame just drawn, before it is presented, when it has the picture's size); the rest of
    // the work goes to m_captures.
    void takeCaptures(bool frameDrawn);
    void serveCaptures();
    // The frames read back for the camera in an earlier frame: collected and handed to m_captures.
    void collectFrameReads();

    SessionOptions m_options;
    std::filesystem::path m_icon;
    bool m_sdlStarted = false;
    SDL_Window* m_window = nullptr;
    std::unique_ptr<SdlRenderer> m_renderer;
    std::unique_ptr<CaptureWriter> m_captures;
    std::vector<Capture::Request> m_capturesToDraw;  // taken after the present: drawn anew
    std::vector<Capture::Request> m_capturesReading; // the driver reading their frame back
    std::uint64_t m_lastFrameTicks = 0;
    std::uint64_t m_lastFrameBegan = 0; // when runFrame last started; 0 before the first frame
    FrameTiming m_timing;
    bool m_closeRequested = false;
    bool m_mouseDown = false;
    bool m_minimized = false;
};

} // namespace engine::desktop
