// The world of the hair colour tests: the game fixture of the launch tests (fresh director, store,
// recording audio, idle-phone stand-in, collected trace) with the game's asset search paths and no
// makeover under way, and
// helpers to enter the stage, wait in seconds of game time, touch a node where a finger would,
// walk the step chain up to a given step and paint with the carried brush.
#pragma once

#include <cmath>
#include <string>

#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/app/Makeover.h"
#include "game/scenes/GamePlaySceneHairColor.h"
#include "tests/frame/StageFixture.h"

namespace test {

// How far along the step chain a test starts.
enum class Reach {
    Entered,  // just entered: the intro runs
    Bottle,   // the intro is over: the bottle answers
    Grid,     // the grid is in: the six cells answer
    Jug,      // colour 3 chosen: the jug answers
    Pour,     // mixed: the bottle answers again
    Brush,    // poured: the brush answers
    PickUp,   // the brush is ready and the pointer hint runs: the loaded brush can be picked up
    Painting, // the loaded brush is in the finger (touch 1 still down)
};

class ColorFixture : public StageFixture {
protected:
    using Stage = salon::GamePlaySceneHairColor;

    // Frames that cover `seconds` of game time (at 30 per second), and one more: a wait of that
    // length started in the frame of a tap has run out after them.
    static int framesFor(float seconds) { return static_cast<int>(std::ceil(seconds * 30.0f - 1e-3f)) + 1; }
    static void waitFor(float seconds) { frames(framesFor(seconds)); }

    // Runs the stage as the first scene (entry and intro start at once), one frame on. `girl` 0
    // leaves "selecChar" unwritten.
    Stage* enter(int girl = 0) {
        if (director().runningScene()) director().reset();
        if (girl) salon::Flags::selecChar.set(girl);
        director().runWithScene(Stage::createScene());
        frames(1);
        return running<Stage>();
    }

    // Enters and walks the chain to `reach`, choosing `colour`.
    Stage* enterAt(Reach reach, int colour = 3, int girl = 0) {
        Stage* stage = enter(girl);
        if (!stage || reach == Reach::Entered) return stage;
        waitFor(2.0f);
        if (reach == Reach::Bottle) return stage;
        tapOn(stage->bottle());
        waitFor(1.2f);
        if (reach == Reach::Grid) return stage;
        tapOn(stage->colourCell(colour));
        waitFor(1.7f);
        if (reach == Reach::Jug) return stage;
        tapOn(stage->jug());
        waitFor(5.16f);
        if (reach == Reach::Pour) return stage;
        tapOn(stage->bottle());
        waitFor(4.1f);
        if (reach == Reach::Brush) return stage;
        tapOn(stage->brush());
        waitFor(4.1f);
        if (reach == Reach::PickUp) return stage;
        input().dispatchTouch(engine::TouchPhase::Began, 1, centreOf(stage->loadedBrush()));
        return stage;
    }

    // `count` moves of touch 1 to `point`.
    static void moveTo(engine::Vec2 point, int count = 1) {
        for (int i = 0; i < count; ++i) input().dispatchTouch(engine::TouchPhase::Moved, 1, point);
    }
    static void lift(engine::Vec2 point, engine::TouchPhase phase = engine::TouchPhase::Ended) {
        input().dispatchTouch(phase, 1, point);
    }
    // A point where the carried brush overlaps the hair area, and one far from it.
    static engine::Vec2 overHair(const Stage* stage) { return centreOf(stage->hairArea()); }
    static constexpr engine::Vec2 kAwayFromHair{100, 150};

    std::size_t burstsOf(const std::string& file) const {
        return countOf("particle", {{"op", "burst"}, {"file", file}});
    }
    std::size_t animationsOf(const std::string& name) const { return countOf("animation", {{"name", name}}); }
};

} // namespace test
