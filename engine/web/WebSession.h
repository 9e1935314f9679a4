// The device side of the game in a page: SDL on the page's canvas, the renderer, the canvas's
// size (the largest 2 : 3 box that fits the page, at the device's pixel ratio) and the finger.
// One frame = the page's input, the director's tick, drawing, presenting and serving the game's
// capture requests. The page calls it once per animation frame; nothing in it waits.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/automation/FrameTimesWriter.h"
#include "engine/render/Capture.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/web/FramePacer.h"
#include "engine/web/PixelRatio.h"

struct SDL_Window;

namespace engine::web {

class WebSession {
public:
    // A script plays at this fixed step, as a headless desktop run does.
    static constexpr double kScriptFrameSeconds = 1.0 / 30.0;

    WebSession() = default;
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Starts SDL on the canvas. False and the reason on failure.
    bool open(const std::string& title, std::string& error);
    void close();
    SdlRenderer* renderer() const { return m_renderer.get(); }

    // Fits the canvas to the page when the page's size or the pixels a point it is drawn at changed.
    void fitToPage();
    // Whether a slow browser's drawing steps the pixels a point down (else the device's ratio).
    void setAdaptivePixels(bool adaptive) { m_pixels.setAdaptive(adaptive); }
    // The pixels a point a slow browser reached are kept in the page's storage under this key:
    // the next visit starts there; a first visit on a browser with few cores starts a step down.
    // Only while adaptive (a script or the address's pixels keep their own).
    void rememberPixels(const std::string& key);
    // An upper bound on the pixels a point (0: none); the canvas takes it at the next frame.
    void limitPixels(double ratio) { m_pixels.setLimit(ratio); }
    // The pixels a point the canvas is drawn at now, and the device's.
    double drawnPixelRatio() const { return m_drawnRatio; }
    double devicePixelRatio() const { return m_pixels.device(); }
    // Takes the page's input, runs the director for dt, draws when asked, presents, serves
    // captures. A script's frames between two animation frames are not drawn (only the last is).
    // A drawn frame for the display's refresh at refreshMs (the page's clock) spends on pictures
    // ahead only what is left of that refresh; 0: no refresh, the fixed budgets.
    void runFrame(double dt, bool draw, double refreshMs = 0);
    const automation::FrameTiming& lastFrameTiming() const { return m_timing; }
    // The browser called the page for the refresh at refreshMs (every call in free play, whether
    // the game draws in it or not): how late it came after a drawn frame tells the browser's share.
    void refreshCalled(double refreshMs);
    // Draws the frame as it stands and shows it (after a script's frames that were not drawn).
    void drawCurrentFrame();
    // Draws the current frame and writes it as PNG.
    bool screenshot(const std::filesystem::path& path, std::string& reason);
    // While a script plays, touches and keys come from it alone.
    void setPageInputEnabled(bool enabled) { m_pageInput = enabled; }
    // While the gate says no, the page's touches wait in SDL's queue (the files of what they may
    // lead to have not arrived yet).
    void setInputGate(std::function<bool()> gate) { m_inputGate = std::move(gate); }
    // A picture is written and waits for the page's storage to hold it before the game hears
    // that it is taken.
    bool waitingForStorage() const { return !m_persisting.empty(); }
    // Tells the game about the pictures the page's storage now holds (or could not hold).
    void finishPersistedCaptures();
    // How many captures the game heard of since the last call (it keeps them in its book then).
    int takeFinishedCaptures() { return std::exchange(m_finishedCaptures, 0); }

private:
    static constexpr long long kNoFinger = -1;
    static constexpr long long kMouseFinger = -2;
    struct Persisting {
        Capture::Request request;
        int ticket = 0;
    };

    void pumpEvents();
    void serveCaptures();

    SDL_Window* m_window = nullptr;
    std::unique_ptr<SdlRenderer> m_renderer;
    bool m_sdlStarted = false;
    bool m_pageInput = true;
    std::function<bool()> m_inputGate;
    // The finger that is the touch (the first down); others are ignored until it lifts.
    long long m_finger = kNoFinger;
    int m_width = 0, m_height = 0;           // the canvas in CSS points
    int m_pixelWidth = 0, m_pixelHeight = 0; // and in the pixels it is drawn at
    double m_drawnRatio = 0;
    PixelRatio m_pixels;
    std::string m_pixelsKey;
    double m_lastFrameBegan = 0;
    double m_lastRefreshMs = 0; // the refresh the last drawn frame was for
    WorkWindow m_workWindow;
    automation::FrameTiming m_timing;
    std::vector<Persisting> m_persisting;
    int m_finishedCaptures = 0;
};

} // namespace engine::web
