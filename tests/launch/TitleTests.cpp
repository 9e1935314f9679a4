// The title scene's touches that a script cannot set up: a second touch in the same frame as
// "Play", the busy flag from "isAdShowing", a more-apps button that an animation would reveal,
// and the hearts that follow the finger.
#include "GameFixture.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "game/app/Flags.h"
#include "game/app/StartupHook.h"
#include "game/scenes/MainMenu.h"

namespace {

// The point on the title that lies on its Play button.
constexpr engine::Vec2 kPlay{320, 112};

class Title : public test::GameFixture {
protected:
    // Each test starts on a title that is already up: the launch runs for real, three frames let
    // the scene enter, and the trace is cleared so that nothing from the start-up is counted.
    void SetUp() override {
        GameFixture::SetUp();
        salon::startupHook(nullptr);
        engine::Application::instance()->onLaunch();
        frames(3);
        clearEvents();
    }
    // Looks the node up in whichever scene is running at the time of the call, so fetch it before
    // a test leaves the title. The result is null when no node has the name.
    static engine::Node* titleNode(const char* name) {
        return engine::Director::instance().runningScene()->findDescendant(name);
    }
    static engine::EventDispatcher& input() { return engine::Director::instance().eventDispatcher(); }
};

TEST_F(Title, secondTouchInTheSameFrameAsPlayReachesNothing) {
    // Both touches begin with no frame between them, before the scene change can take hold. The
    // second one also lifts first, so if it were accepted, it would start Play ahead of the first
    // or for a second time.
    input().dispatchTouch(engine::TouchPhase::Began, 1, kPlay);
    input().dispatchTouch(engine::TouchPhase::Began, 2, kPlay);
    input().dispatchTouch(engine::TouchPhase::Ended, 2, kPlay);
    input().dispatchTouch(engine::TouchPhase::Ended, 1, kPlay);
    // Twenty frames cover the 16 of the fading change, so the next scene has entered and a doubled
    // entry would show.
    frames(20);
    EXPECT_EQ(countOf("scene", {{"name", "GamePlaySceneLevelSelection"}, {"event", "enter"}}), 1u);
    EXPECT_EQ(countOf("animation", {{"name", "Play"}}), 1u);
    EXPECT_EQ(countOf("log", {{"text", " _ 1  _ e = 0"}}), 1u);
}

TEST_F(Title, touchesAreRefusedWhileAnAdShowsOrTheGateIsClosed) {
    struct Case {
        const salon::BoolFlag* flag;
        bool value;
    };
    // Each flag is tried alone, with the other left at its open value, so each must be enough to
    // refuse the touch.
    for (Case c : {Case{&salon::Flags::isAdShowing, true}, Case{&salon::Flags::touchState, false}}) {
        c.flag->set(c.value);
        clearEvents();
        tap(kPlay);
        // The wait gives a scene change time to show up; checking at once could miss one that had
        // just begun.
        frames(20);
        EXPECT_EQ(countOf("scene"), 0u) << c.flag->key;
        EXPECT_EQ(countOf("log", {{"text", " _ 1  _ e = 0"}}), 0u) << c.flag->key;
        EXPECT_EQ(countOf("particle"), 0u) << c.flag->key;
        // This puts the flag back to its open value. Without it the second case would be refused
        // because of the first flag and would prove nothing about its own.
        c.flag->set(!c.value);
    }
}

TEST_F(Title, heartsFollowAClaimedTouchAnywhereAndStopWhenItLifts) {
    auto& dispatcher = input();
    // The touch is off the buttons, so the hearts are its only effect. The burst must be at the
    // starting point and the move at the second point.
    dispatcher.dispatchTouch(engine::TouchPhase::Began, 1, {100, 600});
    dispatcher.dispatchTouch(engine::TouchPhase::Moved, 1, {150, 650});
    EXPECT_EQ(countOf("particle", {{"op", "burst"}, {"x", 100.0}, {"y", 600.0}}), 1u);
    EXPECT_EQ(countOf("particle", {{"op", "move"}, {"x", 150.0}, {"y", 650.0}}), 1u) << "the move reached the title";
    dispatcher.dispatchTouch(engine::TouchPhase::Cancelled, 1, {150, 650});
    EXPECT_EQ(countOf("particle", {{"op", "stop"}}), 1u) << "a cancelled touch ends like a lifted one";
    EXPECT_EQ(countOf("url"), 0u);
    EXPECT_EQ(countOf("scene"), 0u);
}

TEST_F(Title, moreAppsAnswersOnlyOnceSomethingGivesItASize) {
    engine::Node* moreApps = titleNode("MoreApps");
    ASSERT_NE(moreApps, nullptr);
    EXPECT_FALSE(moreApps->isVisible());
    EXPECT_EQ(moreApps->scale(), 0.0f);
    EXPECT_FALSE(titleNode("rate")->isVisible());
    // At this stage the node is hidden and has a scale of 0, so even a touch exactly on its
    // position has nothing to hit.
    tap(moreApps->position());
    EXPECT_EQ(countOf("url"), 0u);

    // Size, position and scale are changed, but visibility is not. The touch test therefore
    // depends on the area that the node covers and not on whether it is shown.
    moreApps->setContentSize({120, 80});
    moreApps->setPosition(500, 500);
    moreApps->setScale(1);
    clearEvents();
    tap({540, 540});
    auto opened = eventsOf("url");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["link"], salon::MainMenu::moreAppsLink());
    EXPECT_EQ(countOf("effect", {{"op", "play"}, {"file", "sounds/updated/selection.mp3"}}), 1u);
    frames(20);
    EXPECT_EQ(countOf("scene"), 0u) << "the game stays where it is";
}

} // namespace
