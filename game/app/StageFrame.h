// The per-stage values of the shared stage frame (StageLayer.h): which ad call the set-up makes,
// where the sound, home and next buttons stand, how each button leaves, whether the stage has an
// exit dialog and a finger particle, and the few places where a stage's touch protocol differs.
// One row per stage, so a stage file names its row and nothing else about the frame.
#pragma once

#include <optional>

#include "engine/base/Geometry.h"

namespace salon {

// The ad call a stage makes in its set-up (ad kind 1).
enum class AdCall { None, Show, Hide };

// The particle system restarted at each accepted touch.
enum class FingerParticle {
    None,
    Hearts,  // "particles/playHeart.plist", added stopped
    Sparkle, // "particles/new/ExStar1.plist", added at (320, 480) and left running: it plays once as the stage enters
};

// How one path leaves the stage (every path removes every listener first and stops all effects).
struct Leave {
    bool stopActions = true;                    // stop every action of the layer
    const char* sound = "sounds/selection.mp3"; // played after the effects stop; nullptr leaves silently
};

// The exit dialog's place in the stage layer.
struct ExitDialogPlace {
    int zOrder = 1;
    std::optional<float> globalZOrder;
};

struct StageFrame {
    AdCall adCall = AdCall::None;
    bool loadingOverlay = false; // the interstitial loading step first thing in the entry
    std::optional<engine::Vec2> soundButton;
    std::optional<engine::Vec2> homeButton;
    std::optional<engine::Vec2> nextButton;
    Leave homeLeave;
    Leave nextLeave;
    std::optional<ExitDialogPlace> exitDialog;
    FingerParticle finger = FingerParticle::None;
    int layoutZOrder = 0;
    // "sounds/selection.mp3" on every touch that passes the gate (the salon stages).
    bool touchSound = false;
    // False: a touch that hit the home or next button goes on with the stage's own tests.
    bool buttonsEndTouch = true;
    // True: the busy flag is tested after the log line and the conversion, not before them.
    bool busyTestedLate = false;
};

namespace StageFrames {

inline constexpr StageFrame selection{
    .adCall = AdCall::Show,
    .loadingOverlay = false,
    .soundButton = engine::Vec2{580, 790},
    .homeButton = engine::Vec2{63, 790},
    .nextButton = std::nullopt,
    .homeLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .nextLeave = {},
    .exitDialog = ExitDialogPlace{.zOrder = 30, .globalZOrder = 10.0f},
    .finger = FingerParticle::Hearts,
    .layoutZOrder = 0,
    .touchSound = false,
    .buttonsEndTouch = true,
    .busyTestedLate = false,
};

inline constexpr StageFrame hairSpa{
    .adCall = AdCall::Hide,
    .loadingOverlay = false,
    .soundButton = engine::Vec2{582.62f, 565.18f},
    .homeButton = engine::Vec2{582.62f, 726.82f},
    .nextButton = engine::Vec2{582.62f, 646.85f},
    .homeLeave = {.stopActions = true, .sound = nullptr},
    .nextLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .exitDialog = std::nullopt,
    .finger = FingerParticle::Sparkle,
    .layoutZOrder = 1,
    .touchSound = true,
    .buttonsEndTouch = true,
    .busyTestedLate = false,
};

inline constexpr StageFrame hairCut{
    .adCall = AdCall::Show,
    .loadingOverlay = true,
    .soundButton = engine::Vec2{45, 610},
    .homeButton = engine::Vec2{45, 790},
    .nextButton = engine::Vec2{45, 705},
    .homeLeave = {.stopActions = true, .sound = nullptr},
    .nextLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .exitDialog = std::nullopt,
    .finger = FingerParticle::Sparkle,
    .layoutZOrder = 1,
    .touchSound = true,
    .buttonsEndTouch = true,
    .busyTestedLate = false,
};

inline constexpr StageFrame hairColor{
    .adCall = AdCall::Hide,
    .loadingOverlay = false,
    .soundButton = engine::Vec2{582.62f, 565.18f},
    .homeButton = engine::Vec2{582.62f, 726.82f},
    .nextButton = engine::Vec2{582.62f, 646.85f},
    .homeLeave = {.stopActions = true, .sound = nullptr},
    .nextLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .exitDialog = std::nullopt,
    .finger = FingerParticle::Sparkle,
    .layoutZOrder = 1,
    .touchSound = true,
    .buttonsEndTouch = true,
    .busyTestedLate = false,
};

// Make-up and dress-up test their busy flag (the sliding grid) late, and a touch on a button
// goes on with their own tests.
inline constexpr StageFrame makeUp{
    .adCall = AdCall::Show,
    .loadingOverlay = false,
    .soundButton = engine::Vec2{70, 542.01f},
    .homeButton = engine::Vec2{70, 710.37f},
    .nextButton = engine::Vec2{70, 628.64f},
    .homeLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .nextLeave = {.stopActions = false, .sound = nullptr},
    .exitDialog = ExitDialogPlace{.zOrder = 1, .globalZOrder = std::nullopt},
    .finger = FingerParticle::None,
    .layoutZOrder = 0,
    .touchSound = true,
    .buttonsEndTouch = false,
    .busyTestedLate = true,
};

inline constexpr StageFrame dressUp{
    .adCall = AdCall::None,
    .loadingOverlay = true,
    .soundButton = engine::Vec2{150, 790},
    .homeButton = engine::Vec2{60.71f, 790},
    .nextButton = std::nullopt,
    .homeLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .nextLeave = {},
    .exitDialog = ExitDialogPlace{.zOrder = 1, .globalZOrder = std::nullopt},
    .finger = FingerParticle::None,
    .layoutZOrder = 0,
    .touchSound = true,
    .buttonsEndTouch = false,
    .busyTestedLate = true,
};

// The picture book: no ads over the child's own pictures; home goes back where the book was
// opened from (the layer says which).
inline constexpr StageFrame pictureBook{
    .adCall = AdCall::Hide,
    .loadingOverlay = false,
    .soundButton = engine::Vec2{152, 890},
    .homeButton = engine::Vec2{62, 890},
    .nextButton = std::nullopt,
    .homeLeave = {.stopActions = true, .sound = "sounds/selection.mp3"},
    .nextLeave = {},
    .exitDialog = ExitDialogPlace{.zOrder = 30, .globalZOrder = 10.0f},
    .finger = FingerParticle::Hearts,
    .layoutZOrder = 0,
    .touchSound = true,
    .buttonsEndTouch = true,
    .busyTestedLate = false,
};

} // namespace StageFrames

} // namespace salon
