// The world of the make-up tests: the game fixture of the launch tests (fresh director, store,
// recording audio, idle-phone stand-in, collected trace) with the game's asset search paths, and
// helpers to enter the make-up stage, touch a node where a finger would, open a category, turn
// to a page and apply an item.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Makeover.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/app/ItemGrid.h"
#include "game/scenes/GamePlaySceneMakeUp.h"
#include "tests/frame/StageFixture.h"

namespace test {

// Frames (1/30 s) of the steps the tests wait for.
constexpr int kIntroFrames = 31;      // 1 s, then the category buttons answer
constexpr int kTrayInFrames = 21;     // "itemIn" (40 frames at 60 per second) brings the tray up
constexpr int kSlideFrames = 16;      // 0.5 s of the grid's slide, one to spare
constexpr int kFlightFrames = 22;     // 0.7 s of the flight, one to spare
constexpr int kCompletionFrames = 31; // 1 s from the completing landing to the reward

class MakeUpFixture : public StageFixture {
protected:
    // Runs the make-up stage as the first scene (entry and intro start at once), one frame on.
    // `girl` 0 leaves "selecChar" unwritten.
    salon::GamePlaySceneMakeUp* enter(int girl = 0) {
        // A fresh director for each visit, so the intro starts with the entry.
        if (director().runningScene()) director().reset();
        if (girl) salon::Flags::selecChar.set(girl);
        director().runWithScene(salon::GamePlaySceneMakeUp::createScene());
        frames(1);
        return running<salon::GamePlaySceneMakeUp>();
    }
    // Entered, the intro over and the tray up: the category buttons answer.
    salon::GamePlaySceneMakeUp* enterReady(int girl = 0) {
        salon::GamePlaySceneMakeUp* stage = enter(girl);
        frames(kIntroFrames + kTrayInFrames);
        return stage;
    }

    static const salon::ItemGrid& grid(salon::GamePlaySceneMakeUp* stage) { return stage->itemGrid(); }

    // Opens `category` and waits out the slide.
    static void open(salon::GamePlaySceneMakeUp* stage, int category) {
        tapOn(grid(stage).categoryButton(category));
        frames(kSlideFrames);
    }
    // Turns the open grid to `page` with the next-page button.
    static void turnTo(salon::GamePlaySceneMakeUp* stage, int page) {
        for (int guard = 0; grid(stage).currentPage() != page && guard < 4; ++guard) {
            tapOn(grid(stage).nextPageButton());
            frames(1);
        }
    }
    // Opens the category, turns to the page, taps the slot's item and waits for the landing.
    static void apply(salon::GamePlaySceneMakeUp* stage, int category, int page, int slot) {
        open(stage, category);
        turnTo(stage, page);
        tapOn(grid(stage).gridItem(category, page, slot));
        frames(kFlightFrames);
    }

    std::size_t burstsOf(const std::string& file) const {
        return countOf("particle", {{"op", "burst"}, {"file", file}});
    }
    std::size_t animationsOf(const std::string& node, const std::string& name) const {
        return countOf("animation", {{"node", node}, {"name", name}});
    }
    // The files of every effect played so far whose name starts with `prefix`.
    std::vector<std::string> effectsStartingWith(const std::string& prefix) const {
        std::vector<std::string> files;
        for (const Json& e : eventsOf("effect", {{"op", "play"}})) {
            const std::string file = e.value("file", "");
            if (file.rfind(prefix, 0) == 0) files.push_back(file);
        }
        return files;
    }
};

} // namespace test
