// How many canvas pixels a CSS point the page draws. The device's pixel ratio when the browser
// keeps up; a device whose browser cannot draw that many pixels in time (a slow phone, a software
// GPU) is stepped down, frame times telling, towards one pixel a point. It only ever steps down, so
// the picture never flaps between two sharpnesses. Pure arithmetic: the page's session feeds it the
// gaps between drawn frames and applies the ratio it gives.
#pragma once

#include <string>
#include <vector>

namespace engine::web {

class PixelRatio {
public:
    // Drawn frames judged together before a step.
    static constexpr int kJudgedFrames = 30;
    // A run judged has come out a step once more of its frames were slow than allowed, whatever
    // the rest: the step is made then, after at least this many (the median that sizes it means
    // something then), rather than at the run's end. A page that starts at more pixels than its
    // browser can draw leaves them within a third of a second, not a second, on its title.
    static constexpr int kFewestJudged = 10;
    // A gap between drawn frames over this is slow (the game draws every 33.3 ms; a frame that
    // missed the display's next refresh comes 50 ms after the one before).
    static constexpr double kSlowMs = 40.0;
    // More slow gaps than this among those judged is a step down, even when most are on time
    // (the frames of a busy scene): 95 % of them must be.
    static constexpr int kSlowAllowed = 3;
    // What a step aims at when most gaps are slow: drawing time grows with the pixels, so the
    // ratio with the square root of the median gap.
    static constexpr double kAimMs = 30.0;
    // A step takes at least this much off and at most this much.
    static constexpr double kSmallestStep = 0.8;
    static constexpr double kLargestStep = 0.5;
    // Never fewer pixels than one a point (less is blurred on any screen).
    static constexpr double kFewest = 1.0;
    // A gap this long is the page hidden or the browser busy elsewhere, not its drawing.
    static constexpr double kNotADrawingGapMs = 500.0;
    // A browser on this many cores or fewer starts a first visit a step down: its page, its
    // drawing and its compositing share them, and at the device's full ratio the title's first
    // frames (while the rest of the game's files arrive) come too slowly before any step is sure.
    static constexpr int kFewCores = 2;

    // The device's ratio (it changes with the browser's zoom or another screen).
    void setDevice(double ratio);
    double device() const { return m_device; }
    // An upper bound of its own (a test, a player's choice); 0 for none.
    void setLimit(double ratio);
    // Whether frame times may step it down.
    void setAdaptive(bool adaptive);
    bool adaptive() const { return m_adaptive; }

    // The ratio to draw at now.
    double ratio() const;

    // The ratio reached on an earlier visit, as keptText() wrote it: the page starts there rather
    // than at the device's (whose first frames would come too slowly again). Ignored unless it
    // was reached on a device of this ratio (not another screen or zoom) and is a step down, at
    // least one pixel a point; false then.
    bool startFrom(const std::string& kept);
    // A first visit (nothing kept) on a browser with `cores` logical cores (0: it does not say)
    // starts a step down when they are few. True when it did.
    bool startForCores(int cores);
    // What to keep for the next visit: the device's ratio and the one reached; empty before any
    // step down.
    std::string keptText() const;

    // A frame was drawn `gapMs` after the one before. True when the ratio stepped down (too many
    // of the last frames judged came late).
    bool frameDrawn(double gapMs);
    // The median of the gaps that led to the last step and how many of them were slow (0 before any).
    double lastStepMedianMs() const { return m_lastStepMedian; }
    int lastStepSlowFrames() const { return m_lastStepSlow; }
    int lastStepJudgedFrames() const { return m_lastStepJudged; }

private:
    double m_device = 1;
    double m_limit = 0;
    double m_stepped = 0; // 0: not stepped down yet
    bool m_adaptive = false;
    bool m_skipNext = false;
    double m_lastStepMedian = 0;
    int m_lastStepSlow = 0;
    int m_lastStepJudged = 0;
    std::vector<double> m_gaps;
};

} // namespace engine::web
