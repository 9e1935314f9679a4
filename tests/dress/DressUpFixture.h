// The world of the dress-up tests: the game fixture of the launch tests (fresh director, store,
// recording audio, idle-phone stand-in, collected trace) with the game's asset search paths, and
// helpers to enter the dress-up stage, touch a node where a finger would, apply items and dress
// the girl completely.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/Director.h"
#include "engine/render/Capture.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/app/Makeover.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/app/ItemGrid.h"
#include "game/scenes/GamePlaySceneDressUp.h"
#include "tests/frame/StageFixture.h"

namespace test {

// Frames (1/30 s) of the steps the tests wait for.
constexpr int kGridInFrames = 30; // 1 s after the intro starts, "gridIn"
constexpr int kAwakeFrames = 61;  // 2 s, "Blink" and the category buttons, one to spare
constexpr int kSlideFrames = 16;  // 0.5 s of the grid's slide, one to spare
constexpr int kFlightFrames = 22; // 0.7 s of the flight, one to spare

class DressUpFixture : public StageFixture {
protected:
    void TearDown() override {
        // A test that played the drawing backend leaves no request behind for the next one.
        if (engine::Capture::hasBackend()) engine::Capture::detachBackend("the test is over");
        engine::Capture::takePending();
        StageFixture::TearDown();
    }

    // Runs the dress-up stage as the first scene (entry and intro start at once), one frame on,
    // with the touch gate closed as the make-up stage's fade would leave it to the exit dialog.
    // `girl` 0 leaves "selecChar" unwritten.
    salon::GamePlaySceneDressUp* enter(int girl = 0) {
        if (girl) salon::Flags::selecChar.set(girl);
        salon::Flags::touchState.set(false);
        director().runWithScene(salon::GamePlaySceneDressUp::createScene());
        frames(1);
        return running<salon::GamePlaySceneDressUp>();
    }
    // Entered and the intro over: the category buttons answer.
    salon::GamePlaySceneDressUp* enterReady(int girl = 0) {
        salon::GamePlaySceneDressUp* stage = enter(girl);
        frames(kAwakeFrames);
        return stage;
    }

    static const salon::ItemGrid& grid(salon::GamePlaySceneDressUp* stage) { return stage->itemGrid(); }

    // Opens `category`, turns to `page`, taps the slot's item and waits for the landing.
    static void apply(salon::GamePlaySceneDressUp* stage, int category, int page = 0, int slot = 0) {
        tapOn(grid(stage).categoryButton(category));
        frames(kSlideFrames);
        for (int guard = 0; grid(stage).currentPage() != page && guard < 4; ++guard) {
            tapOn(grid(stage).nextPageButton());
            frames(1);
        }
        tapOn(grid(stage).gridItem(category, page, slot));
        frames(kFlightFrames);
    }
    // Every category that completes the set once: the last landing brings the end popup up.
    static void dressCompletely(salon::GamePlaySceneDressUp* stage) {
        for (int c = 0; c < grid(stage).row().completing(); ++c) apply(stage, c);
    }
    // Accessory `item` (1..12) tapped in the open grid (the category opened and the page turned
    // first), then as long as a flight takes.
    static void tapAccessory(salon::GamePlaySceneDressUp* stage, int item) {
        apply(stage, salon::ItemGridRows::kAccessoryCategory, (item - 1) / 3, (item - 1) % 3);
    }

    // Log lines that start with `prefix`.
    std::vector<std::string> logsStartingWith(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const Json& e : eventsOf("log")) {
            const std::string text = e.value("text", "");
            if (text.rfind(prefix, 0) == 0) lines.push_back(text);
        }
        return lines;
    }
};

} // namespace test
