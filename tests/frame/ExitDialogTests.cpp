// The exit dialog on the character selection stage (and on its own under a bare layer): its
// diagnostics and flags at creation, the back key, "no" and "yes", the touch gate's hold and its
// timing in frames, the buttons answering only while the dialog is open, a reopen cancelling the
// pending gate reopen, and the layout rule that keeps the buttons off-screen while closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StageFixture.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "game/dialogs/exitMenu.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/GamePlaySceneHairSpa.h"

namespace {

using test::Json;

using salon::exitMenu;
using salon::GamePlaySceneLevelSelection;
namespace Flags = salon::Flags;

// 1.5 s and 0.1 s at 30 frames per second.
constexpr int kGateReopenFrames = 45;
constexpr int kExitVisibleFrames = 3;
// Long enough for "exitIn" (30 frames at 60 per second) or "exitOut" (20) to end.
constexpr int kSlideFrames = 20;

class ExitDialogTest : public test::StageFixture {
protected:
    // The selection stage entering after the title's "Play" closed the gate.
    exitMenu* enterSelection() {
        // Closing the gate first makes the later checks mean something: a gate found open
        // afterwards was opened after this point, not left over from the fixture's own set-up.
        Flags::touchState.set(false);
        start(GamePlaySceneLevelSelection::createScene());
        GamePlaySceneLevelSelection* stage = running<GamePlaySceneLevelSelection>();
        // The result is null when some other stage is running, so a test that uses the dialog
        // depends on the selection scene having really started.
        return stage ? stage->exitDialog() : nullptr;
    }
    // Frames until the gate is open, at most `limit`; -1 if it stays closed.
    static int framesUntilGateOpens(int limit) {
        // A frame runs before the gate is looked at, so the smallest answer is 1, even for a gate
        // that was open on entry. An answer of 45 means it was first seen open after the 45th
        // frame.
        for (int n = 1; n <= limit; ++n) {
            frames(1);
            if (gateOpen()) return n;
        }
        return -1;
    }
    // Keeps the lines in the order they were logged, because the creation test compares the whole
    // sequence and not just which steps occurred.
    std::vector<std::string> diagnostics() const {
        std::vector<std::string> lines;
        for (const Json& e : eventsOf("log")) {
            const std::string text = e["text"];
            // A search from position 0 can match at the start of the text alone, so a line with
            // "EM " further along is left out.
            if (text.rfind("EM ", 0) == 0) lines.push_back(text);
        }
        return lines;
    }
    // Takes two opposite corners of the box to world space and rebuilds a rectangle from them,
    // which holds while no ancestor is rotated or mirrored. A partial overlap with the 640 by 960
    // view counts as on screen, so false means the node is wholly outside.
    static bool onScreen(const engine::Node* node) {
        const engine::Rect box = node->boundingBox();
        const engine::Vec2 low = node->parent()->convertToWorldSpace(box.origin);
        const engine::Vec2 high = node->parent()->convertToWorldSpace({box.maxX(), box.maxY()});
        return engine::Rect{low, {high.x - low.x, high.y - low.y}}.intersectsRect({0, 0, 640, 960});
    }
};

// --- creation ---

struct CreationCase {
    const char* name;
    bool isOnMain, isOnLoading, pictureDownloaded;
    std::vector<std::string> lines;
    bool opensGate;
    bool backKeyAnswers;
};

class DialogCreation : public ExitDialogTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(DialogCreation, logsItsStepsAndOpensTheGateUnlessOnMain) {
    const CreationCase& c = GetParam();
    // The flags have to be set before the stage is made, since the steps under test are logged
    // while the dialog is being created.
    Flags::isOnMain.set(c.isOnMain);
    Flags::isOnLoading.set(c.isOnLoading);
    Flags::downloadExitImageComplete.set(c.pictureDownloaded);
    clearEvents();
    exitMenu* dialog = enterSelection();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(diagnostics(), c.lines);
    EXPECT_EQ(gateOpen(), c.opensGate);
    backKey();
    // The key is pressed after the gate check because opening the dialog closes the gate, which
    // would hide what creation did to it.
    EXPECT_EQ(dialog->isShown(), c.backKeyAnswers);
}

const std::vector<std::string> kBuiltLines = {"EM 1",  "EM 2",  "EM 3",  "EM 4",  "EM 5",  "EM 6",
                                              "EM 8",  "EM 9",  "EM 10", "EM 11", "EM 13", "EM 50",
                                              "EM 51", "EM 52", "EM 53", "EM 54", "EM 55", "EM 14"};
std::vector<std::string> withLine7(std::vector<std::string> lines) {
    // Index 6 is the place of "EM 8" in the built lines, so the new entry lands between "EM 6" and
    // "EM 8". The list comes in by value, which leaves the shared constant as it was for the other
    // cases.
    lines.insert(lines.begin() + 6, "EM 7");
    return lines;
}

// Either flag, on main or on loading, adds "EM 7", but on main alone keeps the gate closed. With
// the picture downloaded the steps stop at "EM 12", the gate stays closed and the back key gets no
// answer.
const CreationCase kCreationCases[] = {
    {"defaultLayoutOpensTheGate", false, false, false, kBuiltLines, true, true},
    {"loadingStillOnIsOnlyLogged", false, true, false, withLine7(kBuiltLines), true, true},
    {"onMainLeavesTheGateAlone", true, false, false, withLine7(kBuiltLines), false, true},
    {"downloadedPictureBuildsNoDefaultLayout",
     false,
     false,
     true,
     {"EM 1", "EM 2", "EM 3", "EM 4", "EM 5", "EM 6", "EM 8", "EM 9", "EM 10", "EM 11", "EM 12"},
     false,
     false},
};
INSTANTIATE_TEST_SUITE_P(Flags, DialogCreation, ::testing::ValuesIn(kCreationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- opening and closing ---

TEST_F(ExitDialogTest, backKeyTwiceClosesDialogAndTheGateReopens45FramesLater) {
    exitMenu* dialog = enterSelection();
    backKey();
    EXPECT_TRUE(dialog->isShown());
    EXPECT_FALSE(gateOpen());
    EXPECT_TRUE(Flags::exitVisible.get());
    EXPECT_TRUE(dialog->dimOverlay()->isVisible());
    EXPECT_EQ(dialog->dialogTimeline()->currentAnimation(), "exitIn");
    // At 30 frames per second "exitIn" takes 0.5 s, or 15 frames, so 20 frames let the panel come
    // to rest before the second press.
    frames(kSlideFrames);

    backKey();
    EXPECT_FALSE(dialog->isShown());
    EXPECT_FALSE(Flags::exitVisible.get());
    EXPECT_FALSE(dialog->dimOverlay()->isVisible());
    EXPECT_EQ(dialog->dialogTimeline()->currentAnimation(), "exitOut");
    // The limit lies well above 45, so a late reopen shows up as a wrong number and a missing one
    // as -1.
    EXPECT_EQ(framesUntilGateOpens(100), kGateReopenFrames);
}

struct CloseCase {
    const char* name;
    bool byNoButton;
    // The back key writes the flag during the press itself, while "no" leaves it to the write that
    // comes 0.1 s later.
    bool exitVisibleFalseAtOnce;
};

class DialogClose : public ExitDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DialogClose, hidesThePanelAndReopensTheGateLater) {
    const CloseCase& c = GetParam();
    exitMenu* dialog = enterSelection();
    backKey();
    frames(kSlideFrames);
    // The spot is read while the panel is at rest on screen, as the button moves away with it once
    // the dialog closes.
    const engine::Vec2 no = centreOf(dialog->noButton());
    clearEvents();
    if (c.byNoButton) tap(no);
    else backKey();

    EXPECT_FALSE(dialog->isShown());
    EXPECT_EQ(writesOf("exitVisible").size(), c.exitVisibleFalseAtOnce ? 1u : 0u);
    frames(kExitVisibleFrames);
    EXPECT_EQ(writesOf("exitVisible").back(), false);
    EXPECT_FALSE(gateOpen());
    // The three frames already run are taken off the 45, which leaves 42 for the back key. The
    // "no" path is expected one frame sooner, at 41.
    EXPECT_EQ(framesUntilGateOpens(100), kGateReopenFrames - kExitVisibleFrames - (c.byNoButton ? 1 : 0));
}

const CloseCase kCloseCases[] = {
    {"backKey", false, true},
    {"noButton", true, false},
};
INSTANTIATE_TEST_SUITE_P(Ways, DialogClose, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

class QuickReopen : public ExitDialogTest, public ::testing::WithParamInterface<int> {};

// A close leaves two delayed writes behind, one for the exit flag and one for the gate. Opening
// the dialog again must cancel both, or they would fire under an open dialog and let touches
// through to the stage.
TEST_P(QuickReopen, keepsTheGateClosedUnderTheOpenDialog) {
    exitMenu* dialog = enterSelection();
    backKey();
    frames(kSlideFrames);
    backKey();
    frames(GetParam());
    backKey();
    ASSERT_TRUE(dialog->isShown());
    // Ninety frames are twice the reopen delay, so a pending reopen that survived would have fired
    // by now.
    frames(2 * kGateReopenFrames);
    EXPECT_FALSE(gateOpen());
    EXPECT_TRUE(Flags::exitVisible.get());

    // And the stage under it refuses a girl.
    tap(centreOf(running<GamePlaySceneLevelSelection>()->firstGirl()));
    EXPECT_TRUE(writesOf("selecChar").empty());
}
// The gaps of 0 and 2 frames fall before the delayed exit flag write at frame 3, 20 falls after
// the slide, and 43 is two frames short of the gate's reopening.
INSTANTIATE_TEST_SUITE_P(FramesBetween, QuickReopen, ::testing::Values(0, 2, 20, kGateReopenFrames - 2));

// --- the buttons ---

enum class DialogState { Open, Closing, Closed };

struct ButtonCase {
    const char* name;
    DialogState state;
    bool yes; // else "no"
    bool ends;
    bool closes;
};

class DialogButtons : public ExitDialogTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(DialogButtons, answerOnlyWhileTheDialogIsOpen) {
    const ButtonCase& c = GetParam();
    exitMenu* dialog = enterSelection();
    backKey();
    frames(kSlideFrames);
    engine::Node* button = c.yes ? dialog->yesButton() : dialog->noButton();
    // Taken while the dialog is open, so that in the other two states the tap lands where the
    // button used to rest.
    const engine::Vec2 spot = centreOf(button);
    if (c.state != DialogState::Open) backKey();
    if (c.state == DialogState::Closed) frames(kSlideFrames);
    // Closing: the panel has only begun to leave, the button still lies under the finger.
    if (c.state == DialogState::Closing) {
        ASSERT_TRUE(onScreen(button));
    }
    clearEvents();

    tap(spot);
    EXPECT_EQ(director().hasEnded(), c.ends);
    // A dialog closed by the back key is already not shown, so the state is tested too. Otherwise
    // the closing and closed cases would look as if the tap had closed it.
    EXPECT_EQ(!dialog->isShown() && c.state == DialogState::Open, c.closes);
    if (!c.ends && !c.closes) {
        // No second close: the only write to come is the one the back key's close left pending.
        frames(kExitVisibleFrames + 1);
        // While closing, the delayed write at frame 3 falls inside these four frames. In the
        // closed state the 20 slide frames came before the events were cleared, so that write is
        // already gone from the list.
        EXPECT_EQ(writesOf("exitVisible").size(), c.state == DialogState::Closing ? 1u : 0u);
    }
}

const ButtonCase kButtonCases[] = {
    {"yesWhileOpenEnds", DialogState::Open, true, true, false},
    {"noWhileOpenCloses", DialogState::Open, false, false, true},
    {"yesWhileSlidingOutDoesNothing", DialogState::Closing, true, false, false},
    {"noWhileSlidingOutDoesNothing", DialogState::Closing, false, false, false},
    {"yesSpotWhileClosedDoesNothing", DialogState::Closed, true, false, false},
    {"noSpotWhileClosedDoesNothing", DialogState::Closed, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(States, DialogButtons, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitDialogTest, yesEndsTheApplicationAndLeavesTheGateClosed) {
    exitMenu* dialog = enterSelection();
    backKey();
    frames(kSlideFrames);
    clearEvents();
    tap(centreOf(dialog->yesButton()));
    EXPECT_TRUE(director().hasEnded());
    EXPECT_EQ(writesOf("exitVisible"), std::vector<Json>{false});
    // Unlike "no", this way out must not touch the gate: the opening back key closed it and it has
    // to stay so while the program ends.
    EXPECT_TRUE(writesOf("touchState").empty());
    EXPECT_FALSE(gateOpen());
}

TEST_F(ExitDialogTest, passesEveryTouchOnToTheStage) {
    exitMenu* dialog = enterSelection();
    ASSERT_FALSE(dialog->isShown());
    tap(centreOf(running<GamePlaySceneLevelSelection>()->firstGirl()));
    EXPECT_EQ(writesOf("selecChar"), std::vector<Json>{1});
}

TEST_F(ExitDialogTest, otherKeysAreIgnored) {
    exitMenu* dialog = enterSelection();
    input().dispatchKey(engine::KeyCode::Menu, true);
    input().dispatchKey(engine::KeyCode::Menu, false);
    input().dispatchKey(engine::KeyCode::Other, false);
    EXPECT_FALSE(dialog->isShown());
    EXPECT_TRUE(gateOpen());
}

TEST_F(ExitDialogTest, stageWithoutDialogIgnoresTheBackKey) {
    start(salon::GamePlaySceneHairSpa::createScene());
    clearEvents();
    backKey();
    // One frame more than the reopen delay, so that a delayed write would be caught as well as an
    // immediate one.
    frames(kGateReopenFrames + 1);
    EXPECT_TRUE(writesOf("touchState").empty());
    EXPECT_TRUE(writesOf("exitVisible").empty());
}

TEST_F(ExitDialogTest, ownerMenuIsDisabledWhileOpen) {
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* owner = engine::Layer::create();
    engine::Menu* menu = engine::Menu::create();
    owner->addChild(menu);
    // The menu handed over here is the one the dialog switches off while it is open and on again
    // when it closes, so the owner's buttons cannot answer underneath it.
    exitMenu* dialog = exitMenu::createExitMenu(menu, owner);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ownerLayer(), owner);
    owner->addChild(dialog, 1);
    scene->addChild(owner);
    start(scene);

    backKey();
    EXPECT_FALSE(menu->isEnabled());
    backKey();
    EXPECT_TRUE(menu->isEnabled());
}

// --- the layout rule ---

struct LayoutMoment {
    const char* name;
    int backKeys; // presses before looking
    bool buttonsOnScreen;
};

class DialogLayout : public ExitDialogTest, public ::testing::WithParamInterface<LayoutMoment> {};

TEST_P(DialogLayout, keepsTheButtonsOffScreenWhileClosed) {
    const LayoutMoment& m = GetParam();
    exitMenu* dialog = enterSelection();
    frames(1);
    for (int i = 0; i < m.backKeys; ++i) {
        backKey();
        // Each press is given time to finish its slide, so the buttons are judged at rest: one
        // press leaves the dialog open, two leave it closed again.
        frames(kSlideFrames);
    }
    EXPECT_EQ(onScreen(dialog->yesButton()), m.buttonsOnScreen);
    EXPECT_EQ(onScreen(dialog->noButton()), m.buttonsOnScreen);
}

const LayoutMoment kLayoutMoments[] = {
    {"onFrame0", 0, false},
    {"afterExitIn", 1, true},
    {"afterExitOut", 2, false},
};
INSTANTIATE_TEST_SUITE_P(Moments, DialogLayout, ::testing::ValuesIn(kLayoutMoments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitDialogTest, drawsAboveTheStage) {
    exitMenu* dialog = enterSelection();
    EXPECT_FLOAT_EQ(dialog->panel()->globalZOrder(), exitMenu::kDialogGlobalZOrder);
    // Checked on a button as well as on the panel, because a button left at the stage's order
    // could be drawn beneath it.
    EXPECT_FLOAT_EQ(dialog->yesButton()->globalZOrder(), exitMenu::kDialogGlobalZOrder);
    EXPECT_EQ(dialog->dialogRoot()->position(), exitMenu::kDialogSpot);
    EXPECT_EQ(dialog->dimOverlay()->anchorPoint(), (engine::Vec2{0.5f, 0.5f}));
}

} // namespace
