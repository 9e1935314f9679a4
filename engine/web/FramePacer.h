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

// How long after its refresh a drawn frame's own work may go on (decoding and uploading pictures
// ahead), so that the browser's share of the frame still ends before the game's next one is due.
// That share (compositing the canvas; where the browser composites on the processor, reading the
// canvas back, which waits for its GPU process to draw the frame) grows with the canvas's pixels
// and is told by the first call after a drawn frame: it comes late by as much as the browser's
// work ran past its refresh. Pure arithmetic, tested without a browser.
class WorkWindow {
public:
    // The window when the browser's share is small, and the least it gives.
    static constexpr double kMostMs = 12.0;
    static constexpr double kLeastMs = 2.0;
    // Kept free before the next frame is due (a touch, a timer, the display's own jitter).
    static constexpr double kMarginMs = 5.0;
    // The browser's share is the largest of this many drawn frames' (it varies frame to frame).
    static constexpr int kRemembered = 8;

    // A drawn frame's own call ended at callEndMs (the page's clock).
    void drawn(double callEndMs);
    // The browser called the page at nowMs for the refresh at refreshMs (every call, drawn or not).
    void called(double refreshMs, double nowMs);
    // The browser's share of a drawn frame as last told (ms after the frame's own call), 0 before.
    double browserShareMs() const;
    // Ms after its refresh by which a drawn frame's own work ends, for frames intervalMs apart.
    double endsAfterMs(double intervalMs) const;

private:
    double m_callEndMs = 0; // the last drawn frame's, until the call after it tells its share
    double m_shares[kRemembered] = {};
    int m_next = 0;
};

} // namespace engine::web
