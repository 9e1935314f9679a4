// The finished picture: the camera button closes the touch gate, plays its two sounds, hides the
// controls (and only them) and asks the engine for "GalleryImageName.png"; whatever the engine
// answers, written or failed (with the reason logged), the controls come back and the gate opens
// (after the flash, when the picture is written and kept in the picture book).
// While the picture is pending no touch reaches the stage and no second picture is asked for; the
// grid is as it was; a call-back that comes after the stage is gone does nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DressUpFixture.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Capture.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/dialogs/exitMenu.h"

namespace {

using salon::GamePlaySceneDressUp;
using test::Json;

class FinishedPictureTest : public test::DressUpFixture {
protected:
    // The controls hidden for the shot.
    static std::vector<engine::Node*> controlsOf(GamePlaySceneDressUp* stage) {
        std::vector<engine::Node*> controls;
        for (int c = 0; c < 6; ++c) controls.push_back(grid(stage).categoryButton(c));
        controls.push_back(stage->mainGrid());
        controls.push_back(grid(stage).grid());
        controls.push_back(stage->homeButton());
        controls.push_back(stage->captureButton());
        controls.push_back(stage->soundMenu());
        return controls;
    }
    static void expectControls(GamePlaySceneDressUp* stage, bool visible) {
        for (engine::Node* control : controlsOf(stage)) {
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isVisible(), visible) << control->name();
        }
    }
    static std::vector<engine::Node*> popupButtonsOf(GamePlaySceneDressUp* stage) {
        return {stage->popupHomeButton(), stage->replayButton(), stage->bookButton()};
    }
    // Taps the camera button with the drawing backend attached; the request it made.
    engine::Capture::Request pressCamera(GamePlaySceneDressUp* stage) {
        engine::Capture::attachBackend();
        tapOn(stage->captureButton());
        std::vector<engine::Capture::Request> pending = engine::Capture::takePending();
        EXPECT_EQ(pending.size(), 1u);
        return pending.empty() ? engine::Capture::Request{} : std::move(pending.front());
    }
};

TEST_F(FinishedPictureTest, whilePendingTheGateIsClosedAndOnlyTheControlsAreHidden) {
    GamePlaySceneDressUp* stage = enterReady();
    dressCompletely(stage);
    stage->setScale(0.8f, 1.2f);
    clearEvents();
    engine::Capture::Request request = pressCamera(stage);

    EXPECT_EQ(request.fileName, "GalleryImageName.png");
    // Written under a name of this capture alone in the book's folder, then kept from there.
    EXPECT_EQ(request.path.parent_path(), m_folder / "gallery");
    EXPECT_EQ(request.path.filename().string().rfind(".taking-", 0), 0u) << request.path;
    EXPECT_TRUE(stage->isCapturing());
    EXPECT_FALSE(gateOpen());
    EXPECT_EQ(writesOf("touchState"), std::vector<Json>{false});
    expectControls(stage, false);
    // The girl and the end popup's ribbon are in the picture; its buttons are not, as a child
    // would tap them in her photo.
    EXPECT_TRUE(stage->girl()->isVisible());
    EXPECT_TRUE(stage->endPopup()->isVisible());
    for (engine::Node* button : popupButtonsOf(stage)) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible()) << button->name();
    }
    EXPECT_FLOAT_EQ(stage->scaleX(), 1.0f);
    EXPECT_FLOAT_EQ(stage->scaleY(), 1.0f);
    // Both sounds start in the same frame.
    const std::vector<Json> camera = eventsOf("effect", {{"op", "play"}, {"file", "sounds/camera.mp3"}});
    const std::vector<Json> chime = eventsOf("effect", {{"op", "play"}, {"file", "sounds/completion.mp3"}});
    ASSERT_EQ(camera.size(), 1u);
    ASSERT_EQ(chime.size(), 1u);
    EXPECT_EQ(camera[0]["f"], chime[0]["f"]);

    // A second touch, anywhere, is refused by the gate: not even the log line of the protocol.
    clearEvents();
    tapOn(grid(stage).categoryButton(1));
    tapOn(stage->captureButton());
    EXPECT_TRUE(logsStartingWith(" _ ").empty());
    EXPECT_EQ(countOf("effect", {{"op", "play"}}), 0u);
    EXPECT_TRUE(engine::Capture::takePending().empty());
}

struct OutcomeCase {
    const char* name;
    bool backend; // false: nothing draws the frames, the engine fails the request at once
    bool ok;
    const char* detail;
    const char* logged; // the stage's log line starts with this
};

class PictureOutcome : public FinishedPictureTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PictureOutcome, controlsComeBackAndTheGateOpensWhateverTheEngineSays) {
    const OutcomeCase& c = GetParam();
    GamePlaySceneDressUp* stage = enterReady();
    clearEvents();
    std::string detail = c.detail;
    if (c.backend) {
        engine::Capture::Request request = pressCamera(stage);
        expectControls(stage, false);
        if (c.ok) {
            // A whole picture where the engine says it wrote one: the book keeps it, a flash goes
            // over the stage and the controls stay hidden until it is over.
            const auto picture = engine::FileUtils::instance().resolve("home.png");
            ASSERT_TRUE(picture.has_value());
            std::filesystem::copy_file(*picture, request.path, std::filesystem::copy_options::overwrite_existing);
            detail = request.path.string();
        }
        engine::Capture::finish(request, c.ok, detail);
        frames(1);
        if (c.ok) {
            EXPECT_NE(stage->getChildByName("cameraFlash"), nullptr);
            expectControls(stage, false);
            EXPECT_FALSE(gateOpen());
            EXPECT_TRUE(std::filesystem::exists(m_folder / "gallery" / "picture-000001.png"));
            EXPECT_TRUE(std::filesystem::exists(m_folder / "gallery" / "thumbs")) << "the book's folder is made";
            frames(14); // 0.45 s
            EXPECT_EQ(stage->getChildByName("cameraFlash"), nullptr);
        }
    } else {
        tapOn(stage->captureButton());
        frames(1);
    }
    EXPECT_FALSE(stage->isCapturing());
    EXPECT_TRUE(gateOpen());
    EXPECT_EQ(writesOf("touchState"), (std::vector<Json>{false, true}));
    expectControls(stage, true);
    EXPECT_TRUE(stage->soundMenu()->isEnabled());
    EXPECT_EQ(countOf("capture", {{"file", "GalleryImageName.png"}, {"ok", c.ok}}), 1u);
    const std::vector<std::string> lines = logsStartingWith(c.logged);
    ASSERT_EQ(lines.size(), 1u);
    // A kept picture is reported as the latest file, which now holds it.
    const std::string reason = !c.backend ? std::string("nothing draws the frames")
                               : c.ok     ? (m_folder / "GalleryImageName.png").string()
                                          : detail;
    EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];

    // The stage answers again: a category opens.
    tapOn(grid(stage).categoryButton(3));
    EXPECT_TRUE(grid(stage).isOpen());
    EXPECT_EQ(grid(stage).currentCategory(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PictureOutcome,
    ::testing::Values(OutcomeCase{"written", true, true, "/data/GalleryImageName.png", "the picture is saved: "},
                      OutcomeCase{"failedByTheBackend", true, false, "No space left on device",
                                  "the picture could not be saved"},
                      OutcomeCase{"nothingDrawsTheFrames", false, false, "", "the picture could not be saved"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinishedPictureTest, anOpenGridIsStillOpenOnItsCategoryAndPageAfterwards) {
    GamePlaySceneDressUp* stage = enterReady();
    tapOn(grid(stage).categoryButton(2));
    frames(test::kSlideFrames);
    tapOn(grid(stage).nextPageButton());
    const engine::Vec2 openAt = grid(stage).grid()->position();
    engine::Capture::Request request = pressCamera(stage);
    engine::Capture::finish(request, true, request.path.string());
    frames(1);
    EXPECT_TRUE(grid(stage).isOpen());
    EXPECT_EQ(grid(stage).currentCategory(), 2);
    EXPECT_EQ(grid(stage).currentPage(), 1);
    EXPECT_EQ(grid(stage).grid()->position(), openAt);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(grid(stage).gridItem(2, 1, slot)->isVisible()) << slot;
        EXPECT_FALSE(grid(stage).gridItem(2, 0, slot)->isVisible()) << slot;
    }
    // And it still dresses her.
    tapOn(grid(stage).gridItem(2, 1, 2));
    frames(test::kFlightFrames);
    EXPECT_TRUE(grid(stage).isApplied(2));
    EXPECT_EQ(grid(stage).targetSkin(2)->pictureName(), grid(stage).bigPicture(2, 6));
}

TEST_F(FinishedPictureTest, aReopenedGateDuringThePictureAsksForNoSecondOne) {
    // The exit dialog's close reopens the gate 1.5 s later, whatever the picture is doing.
    GamePlaySceneDressUp* stage = enterReady();
    engine::Capture::Request request = pressCamera(stage);
    salon::Flags::touchState.set(true);
    tapOn(stage->captureButton());
    EXPECT_TRUE(engine::Capture::takePending().empty());
    EXPECT_TRUE(stage->isCapturing());
    engine::Capture::finish(request, true, request.path.string());
    frames(1);
    expectControls(stage, true);
}

TEST_F(FinishedPictureTest, theHintHandKeepsOutOfThePictureAndComesBackAfter) {
    GamePlaySceneDressUp* stage = enterReady();
    const salon::TapHint& hint = grid(stage).hint();
    ASSERT_TRUE(watchHint(hint, grid(stage).categoryButton(0), 75).shown);
    engine::Capture::Request request = pressCamera(stage);
    EXPECT_FALSE(watchHint(hint, nullptr, 75).shown) << "while the picture is pending";
    engine::Capture::finish(request, true, request.path.string());
    frames(16);
    ASSERT_FALSE(stage->isCapturing());
    const HintWatch after = watchHint(hint, grid(stage).categoryButton(0), 75);
    EXPECT_TRUE(after.shown);
    EXPECT_FALSE(after.elsewhere);
}

TEST_F(FinishedPictureTest, thePopupsButtonsComeBackWithTheControlsAfterThePicture) {
    GamePlaySceneDressUp* stage = enterReady();
    dressCompletely(stage);
    engine::Capture::Request request = pressCamera(stage);
    engine::Capture::finish(request, true, request.path.string());
    frames(16); // the flash and the flying copy
    ASSERT_FALSE(stage->isCapturing());
    for (engine::Node* button : popupButtonsOf(stage)) EXPECT_TRUE(button->isVisible()) << button->name();
    EXPECT_TRUE(stage->popupButtonsEnabled());
}

// A back key while the picture is under way opens the exit dialog; the end of the capture must
// not open the gate under it (a tap would dress her behind the dialog), however the capture ends.
TEST_P(PictureOutcome, anExitDialogOpenedDuringThePictureKeepsTheGateClosed) {
    const OutcomeCase& c = GetParam();
    GamePlaySceneDressUp* stage = enterReady();
    ASSERT_NE(stage->exitDialog(), nullptr);
    if (c.backend) {
        engine::Capture::Request request = pressCamera(stage);
        backKey();
        ASSERT_TRUE(stage->exitDialog()->isShown());
        if (c.ok) {
            const auto picture = engine::FileUtils::instance().resolve("home.png");
            ASSERT_TRUE(picture.has_value());
            std::filesystem::copy_file(*picture, request.path, std::filesystem::copy_options::overwrite_existing);
        }
        engine::Capture::finish(request, c.ok, c.ok ? request.path.string() : std::string(c.detail));
    } else {
        tapOn(stage->captureButton());
        backKey();
        ASSERT_TRUE(stage->exitDialog()->isShown());
    }
    frames(16);
    EXPECT_FALSE(stage->isCapturing());
    EXPECT_FALSE(gateOpen());
    tapOn(grid(stage).categoryButton(3));
    EXPECT_FALSE(grid(stage).isOpen()) << "a tap reached the stage under the dialog";

    // The dialog's own close opens the gate again, as always.
    backKey();
    frames(46); // 1.5 s
    EXPECT_TRUE(gateOpen());
    tapOn(grid(stage).categoryButton(3));
    EXPECT_TRUE(grid(stage).isOpen());
}

TEST_F(FinishedPictureTest, aCallBackAfterTheStageIsGoneDoesNothing) {
    GamePlaySceneDressUp* stage = enterReady();
    engine::Capture::Request request = pressCamera(stage);
    ASSERT_TRUE(request.done);
    // The program ends with the picture pending: the stage goes first, the answer comes later.
    director().reset();
    frames(1);
    engine::Capture::finish(request, false, "the program is ending");
    frames(1);
    EXPECT_FALSE(gateOpen());
    EXPECT_TRUE(logsStartingWith("the picture").empty());
}

} // namespace
