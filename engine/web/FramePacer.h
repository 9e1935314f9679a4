// Which of the display's refreshes get a frame of the game. The browser calls the page once a
// refresh (60 a second, or 120, or 50); the game runs at its own rate (30 a second). Each call is
// judged by the refresh's own time, never by when the browser got round to the call: a call
// some ms late (an input event or a collection of the page's garbage before it) followed by one
// on time would otherwise look too early and leave the display a whole refresh without a frame.
// Pure arithmetic, so that the pacing is tested without a browser.
#pragma once

namespace engine::web {

class FramePacer {
public:
    // A refresh this much before the game's next frame is due still gets it (the display's
    // refreshes do not fall exactly on the game's frames).
    static constexpr double kEarlyMs = 4.0;
    // A frame never counts for more than this (after the page was hidden the game does not jump).
    static constexpr double kLongestStepMs = 100.0;

    // The game's frame interval in ms.
    explicit FramePacer(double intervalMs) : m_intervalMs(intervalMs) {}
    void setInterval(double intervalMs) { m_intervalMs = intervalMs; }

    // Counts from this refresh (the start, the page shown again): the next frame comes one
    // interval later.
    void restart(double refreshMs) { m_lastMs = refreshMs; }
    // The refresh at refreshMs: the game's step in ms when it gets a frame, 0 when it passes.
    double step(double refreshMs);

private:
    double m_intervalMs;
    double m_lastMs = 0;
};

} // namespace engine::web
