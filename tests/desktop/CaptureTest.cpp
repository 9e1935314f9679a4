// Capturing the running scene for the game: the picture is a PNG of the design size showing
// the scene, written whole (an older file of that name is replaced, no temporary file stays),
// and the caller always hears back on the main thread at a later frame: with the path, or
// with false and a reason when the picture cannot be written or nothing draws.
#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/desktop/DesktopSession.h"
#include "engine/automation/TraceWriter.h"
#include "engine/io/FileUtils.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "engine/render/Capture.h"
#include "engine/render/Texture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/core-io/FullDisk.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;
namespace fs = std::filesystem;

// What the call-back last delivered. The count is kept beside the result so a test can tell
// exactly one answer from none or from a repeated one, while ok and detail hold only the latest.
struct Heard {
    int calls = 0;
    bool ok = false;
    std::string detail;
};

// Builds the scene but opens no session: each test picks a headless session, a window or none at
// all, and the test in which nothing draws depends on that last choice.
class CaptureScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The picture has to be on disk and the asset root has to point at it before
        // Sprite::create asks for red.png further down.
        rendertest::writePicture(rendertest::solidPicture(100, 100, {255, 0, 0}), m_folder / "assets/red.png");
        // FileUtils is shared by the whole process, so the root found here is kept and put back in
        // TearDown for the tests that follow.
        m_savedRoot = FileUtils::instance().assetRoot();
        FileUtils::instance().setAssetRoot(m_folder / "assets");
        FileUtils::instance().setWritableFolder(m_folder / "data");
        m_trace.setRecording(true);
        m_trace.install();

        Director& director = Director::instance();
        View* view = View::create("capture test");
        view->setDesignResolution({640, 960}, FitPolicy::ExactFit);
        director.setView(view);
        auto* scene = Scene::create();
        auto* layer = Layer::create();
        scene->addChild(layer);
        auto* red = Sprite::create("red.png");
        // The tests sample (100, 800) and expect red. Their other sample, (400, 300), is farther
        // from here than the 100 by 100 square can reach, so it must show the black background.
        red->setPosition(100, 800);
        layer->addChild(red);
        director.runWithScene(scene);
    }
    // The director gives up the scene and view before the textures and the session go, and the
    // trace stays installed until the session has closed. This also runs after tests that closed
    // the session themselves or never opened one, so close() has to accept both.
    void TearDown() override {
        Director::instance().reset();
        Director::instance().setView(nullptr);
        TextureCache::instance().removeAll();
        m_session.close();
        m_trace.uninstall();
        FileUtils::instance().setAssetRoot(m_savedRoot);
        AssetErrors::clear();
    }
    // Headless sessions answer on a fixed schedule, so tests using this count exact frames; those
    // using openWindow have to wait for the answer.
    void openSession(int width, int height) {
        desktop::SessionOptions options;
        options.headless = true;
        options.width = width;
        options.height = height;
        std::string error;
        ASSERT_TRUE(m_session.open(options, error)) << error;
    }
    void openWindow(int width, int height) {
        desktop::SessionOptions options;
        options.width = width;
        options.height = height;
        std::string error;
        ASSERT_TRUE(m_session.open(options, error)) << error;
        m_session.syncViewSize();
    }
    // The returned function holds a pointer to the fixture and writes into m_heard, so it must not
    // be called once the fixture is gone. The detail is copied because it arrives by reference.
    Capture::Done listener() {
        return [this](bool ok, const std::string& detail) {
            ++m_heard.calls;
            m_heard.ok = ok;
            m_heard.detail = detail;
        };
    }
    // Directory iteration has no fixed order, hence the sort before comparing. Only the top level
    // is listed, and folders count as names too.
    std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so being declared first keeps this folder in place
    // until the session and the trace are gone.
    rendertest::TempFolder m_folder;
    fs::path m_savedRoot;
    automation::TraceWriter m_trace;
    desktop::DesktopSession m_session;
    Heard m_heard;
};

TEST_F(CaptureScene, writesTheSceneAtDesignSizeAndCallsBackAtTheNextFrame) {
    openSession(320, 480); // a smaller window: the picture still has the design size
    const fs::path shot = FileUtils::instance().writableFolder() / "shots/photo.png";
    // The stream below cannot create a missing folder. The text it writes is no PNG, so reading
    // the picture back would fail if the older file were still there.
    fs::create_directories(shot.parent_path());
    { std::ofstream(shot) << "an older picture"; }

    Capture::saveScreen("shots/photo.png", listener());
    EXPECT_EQ(m_heard.calls, 0) << "never inside the request";
    // The first frame takes and writes the picture, the second delivers the answer.
    m_session.runFrame(1.0 / 30);
    EXPECT_EQ(m_heard.calls, 0) << "the call-back waits for the main thread's next frame";
    m_session.runFrame(1.0 / 30);
    ASSERT_EQ(m_heard.calls, 1);
    EXPECT_TRUE(m_heard.ok) << m_heard.detail;
    // On success the detail is the full path, although the request gave a name relative to the
    // writable folder; the trace keeps that relative name.
    EXPECT_EQ(fs::path(m_heard.detail), shot);

    std::string reason;
    auto picture = readPngFile(shot, reason);
    ASSERT_TRUE(picture) << reason;
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 960);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*picture, {640, 960}, {100, 800}), {255, 0, 0}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*picture, {640, 960}, {400, 300}), {0, 0, 0}, 0));
    EXPECT_EQ(filesIn(shot.parent_path()), std::vector<std::string>{"photo.png"});
    EXPECT_TRUE(m_trace.contains("capture", "\"file\":\"shots/photo.png\",\"ok\":true"));
}

// In a window the picture is written while the frames go on: taken from the frame just drawn
// when that has the picture's size, drawn anew at the design size when the window is smaller.
TEST_F(CaptureScene, aWindowsPictureShowsTheSceneOnceWritten) {
    // The first size equals the design size, the second is half of it each way, so both ways of
    // obtaining the picture are covered.
    const struct { int width, height; } windows[] = {{640, 960}, {320, 480}};
    for (const auto& window : windows) {
        SCOPED_TRACE(std::to_string(window.width) + " x " + std::to_string(window.height));
        // Without this reset the second round would start with calls at 1 from the first, and its
        // waiting loop would end before running a frame.
        m_heard = {};
        openWindow(window.width, window.height);
        const fs::path shot = FileUtils::instance().writableFolder() / "window.png";
        Capture::saveScreen("window.png", listener());
        // Ends at the first answer, or gives up after 600 frames, which with the 5 ms pauses is at
        // least three seconds.
        for (int frame = 0; frame < 600 && m_heard.calls == 0; ++frame) {
            m_session.runFrame(1.0 / 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(m_heard.calls, 1);
        EXPECT_TRUE(m_heard.ok) << m_heard.detail;
        std::string reason;
        auto picture = readPngFile(shot, reason);
        ASSERT_TRUE(picture) << reason;
        EXPECT_EQ(picture->width, 640);
        EXPECT_EQ(picture->height, 960);
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(*picture, {640, 960}, {100, 800}), {255, 0, 0}, 0));
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(*picture, {640, 960}, {400, 300}), {0, 0, 0}, 0));
        // This pixel shows bare background, which must be opaque as well.
        EXPECT_EQ(picture->pixel(10, 10)[3], 255);
        m_session.close();
    }
}

TEST_F(CaptureScene, aPictureThatCannotBeWrittenCallsBackWithTheReason) {
    openSession(640, 960);
    const fs::path blocked = FileUtils::instance().writableFolder() / "taken.png";
    // The inner folder makes the blocking one non-empty, so neither renaming a file over it nor a
    // plain remove can clear the way.
    fs::create_directories(blocked / "inside"); // a folder where the picture should go

    Capture::saveScreen("taken.png", listener());
    m_session.runFrame(1.0 / 30);
    m_session.runFrame(1.0 / 30);
    ASSERT_EQ(m_heard.calls, 1);
    EXPECT_FALSE(m_heard.ok);
    EXPECT_FALSE(m_heard.detail.empty());
    EXPECT_TRUE(fs::is_directory(blocked / "inside")) << "what was there stays";
    EXPECT_EQ(filesIn(FileUtils::instance().writableFolder()), std::vector<std::string>{"taken.png"})
        << "no temporary file is left behind";
    EXPECT_TRUE(m_trace.contains("capture", "\"ok\":false"));
}

// The disk fills up while the new picture is written: the complete old picture stays, the
// caller hears false with the system's reason, the trace says ok false, and nothing else stays.
TEST_F(CaptureScene, aFullDiskKeepsTheSavedPictureAndSaysWhy) {
    openSession(640, 960);
    const fs::path saved = FileUtils::instance().writableFolder() / "GalleryImageName.png";
    // A small green picture, different in size and colour from the captured scene, so any
    // overwriting changes its bytes.
    rendertest::writePicture(rendertest::solidPicture(64, 64, {0, 255, 0}), saved);
    const std::string before = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // If the old picture had not been written, comparing two empty strings later would prove
    // nothing.
    ASSERT_GT(before.size(), 0u);

    Capture::saveScreen("GalleryImageName.png", listener());
    {
        // The limit covers just the frame that writes and is lifted at the end of the block,
        // before the answer is delivered and the files are read.
        testfs::FullDisk full(512);
        ASSERT_TRUE(full.active());
        m_session.runFrame(1.0 / 30);
    }
    m_session.runFrame(1.0 / 30);
    ASSERT_EQ(m_heard.calls, 1);
    EXPECT_FALSE(m_heard.ok);
    // This is the system's text for exceeding a file size limit, not the one for a device with no
    // space left.
    EXPECT_NE(m_heard.detail.find("File too large"), std::string::npos) << m_heard.detail;
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);
    EXPECT_EQ(filesIn(saved.parent_path()), std::vector<std::string>{"GalleryImageName.png"});
    EXPECT_TRUE(m_trace.contains("capture", "\"file\":\"GalleryImageName.png\",\"ok\":false"));
}

TEST_F(CaptureScene, withNothingDrawingTheCallerHearsNoAtTheNextFrame) {
    Capture::saveScreen("photo.png", listener());
    EXPECT_EQ(m_heard.calls, 0);
    // No session is open, so the director is ticked directly. One tick is enough, since there is
    // no drawing to wait for.
    Director::instance().tick(1.0f / 30);
    ASSERT_EQ(m_heard.calls, 1);
    EXPECT_FALSE(m_heard.ok);
    EXPECT_NE(m_heard.detail.find("nothing draws"), std::string::npos) << m_heard.detail;
}

TEST_F(CaptureScene, requestsStillWaitingWhenTheSessionClosesAreAnswered) {
    openSession(640, 960);
    Capture::saveScreen("photo.png", listener());
    // Closing comes before any frame has run, so the picture was never taken: the answer is a
    // failure and no file appears.
    m_session.close();
    Director::instance().tick(1.0f / 30);
    ASSERT_EQ(m_heard.calls, 1);
    EXPECT_FALSE(m_heard.ok);
    EXPECT_FALSE(fs::exists(FileUtils::instance().writableFolder() / "photo.png"));
}

TEST_F(CaptureScene, anEmptyFileNameIsRefused) {
    openSession(640, 960);
    Capture::saveScreen("", listener());
    // One frame is enough here, where a written picture needs two: the refusal does not wait for a
    // drawn frame.
    m_session.runFrame(1.0 / 30);
    ASSERT_EQ(m_heard.calls, 1);
    EXPECT_FALSE(m_heard.ok);
}

} // namespace
