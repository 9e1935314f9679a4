// The window's input as the game receives it: the left mouse button is the finger (window
// pixels mapped to design points, y up, through the exact-fit stretch, also after a resize),
// Escape and Backspace are the back key, minimising and restoring the window send the app to
// the background and back, closing the window is noticed, and a window dragged to another shape
// takes the design's shape again (the exact fit would stretch the picture).
#include <SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/desktop/DesktopSession.h"
#include "engine/automation/TraceWriter.h"
#include "engine/input/EventListener.h"
#include "engine/platform/Application.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/Texture.h"

namespace {
using namespace engine;

struct Seen {
    std::string what;
    Vec2 at;
};

class RecordingApp : public Application {
public:
    bool onLaunch() override { return true; }
    void onEnterBackground() override { ++backgrounds; }
    void onEnterForeground() override { ++foregrounds; }
    int backgrounds = 0, foregrounds = 0;
};

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        Director& director = Director::instance();
        View* view = View::create("window test");
        view->setDesignResolution({640, 960}, FitPolicy::ExactFit);
        director.setView(view);
        desktop::SessionOptions options;
        options.width = 320;
        options.height = 480;
        std::string error;
        ASSERT_TRUE(m_session.open(options, error)) << error;
        m_session.syncViewSize();

        auto* touches = TouchListener::create();
        touches->onTouchBegan = [this](Touch* t, Event*) { return record("began", t->location()); };
        touches->onTouchMoved = [this](Touch* t, Event*) { record("moved", t->location()); };
        touches->onTouchEnded = [this](Touch* t, Event*) { record("ended", t->location()); };
        director.eventDispatcher().addListenerWithFixedPriority(touches, 1);
        auto* keys = KeyboardListener::create();
        keys->onKeyPressed = [this](KeyCode k, Event*) { record(k == KeyCode::Back ? "back down" : "other down", {}); };
        keys->onKeyReleased = [this](KeyCode k, Event*) { record(k == KeyCode::Back ? "back up" : "other up", {}); };
        director.eventDispatcher().addListenerWithFixedPriority(keys, 1);
        m_trace.setRecording(true);
        m_trace.install();
    }
    void TearDown() override {
        m_trace.uninstall();
        Director::instance().reset();
        Director::instance().setView(nullptr);
        TextureCache::instance().removeAll();
        m_session.close();
    }
    bool record(const char* what, Vec2 at) {
        m_seen.push_back({what, at});
        return true;
    }
    static void mouseButton(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    static void mouseMove(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    static void key(Uint32 type, SDL_Keycode code) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = code;
        SDL_PushEvent(&event);
    }
    static void windowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        SDL_PushEvent(&event);
    }
    void frame() { m_session.runFrame(1.0 / 30); }

    RecordingApp m_app;
    desktop::DesktopSession m_session;
    automation::TraceWriter m_trace;
    std::vector<Seen> m_seen;
};

TEST_F(WindowInput, mouseIsTheFingerInDesignPoints) {
    mouseMove(10, 10); // no button held: not a touch
    mouseButton(SDL_MOUSEBUTTONDOWN, 80, 120);
    mouseMove(160, 240);
    mouseButton(SDL_MOUSEBUTTONUP, 320, 480);
    frame();
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[0].what, "began");
    // the 320 x 480 window shows the 640 x 960 design area: twice the pixels, y flipped
    EXPECT_EQ(m_seen[0].at, (Vec2{160, 720}));
    EXPECT_EQ(m_seen[1].what, "moved");
    EXPECT_EQ(m_seen[1].at, (Vec2{320, 480}));
    EXPECT_EQ(m_seen[2].what, "ended");
    EXPECT_EQ(m_seen[2].at, (Vec2{640, 0}));
}

TEST_F(WindowInput, otherMouseButtonsAreNotTouches) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&event);
    frame();
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(WindowInput, escapeAndBackspaceAreTheBackKey) {
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYUP, SDLK_ESCAPE);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    key(SDL_KEYUP, SDLK_BACKSPACE);
    key(SDL_KEYDOWN, SDLK_a); // not a key of the game
    frame();
    std::vector<std::string> seen;
    for (const Seen& s : m_seen) seen.push_back(s.what);
    EXPECT_EQ(seen, (std::vector<std::string>{"back down", "back up", "back down", "back up"}));
}

TEST_F(WindowInput, minimisingSendsTheAppToTheBackgroundAndRestoringBringsItBack) {
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED); // once is enough
    frame();
    EXPECT_EQ(m_app.backgrounds, 1);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    frame();
    EXPECT_EQ(m_app.foregrounds, 1);
    EXPECT_TRUE(m_trace.contains("app", "background"));
    EXPECT_TRUE(m_trace.contains("app", "foreground"));
}

TEST_F(WindowInput, closingTheWindowIsNoticed) {
    EXPECT_FALSE(m_session.closeRequested());
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    frame();
    EXPECT_TRUE(m_session.closeRequested());
}

struct ShapeCase {
    int width, height;             // where the user dragged the window
    int shapedWidth, shapedHeight; // the nearest size of the design's 2 : 3 shape
};

TEST(WindowShape, theNearestSizeOfTheDesignsShape) {
    const ShapeCase cases[] = {
        {640, 960, 640, 960},                          // already the shape
        {320, 480, 320, 480},   {800, 960, 689, 1034}, // dragged wider
        {400, 1200, 677, 1015},                        // dragged taller
        {1200, 400, 554, 831},                         // far too wide
        {641, 960, 640, 960},                          // a pixel off
        {1, 1, 1, 1},                                  // never below one pixel
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        int width = c.width, height = c.height;
        desktop::DesktopSession::nearestDesignShape(640, 960, width, height);
        EXPECT_EQ(width, c.shapedWidth);
        EXPECT_EQ(height, c.shapedHeight);
    }
    int width = 0, height = 500; // a size SDL never reports is left alone
    desktop::DesktopSession::nearestDesignShape(640, 960, width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 500);
}

struct FitCase {
    const char* what;
    int width, height;       // asked for (or dragged to)
    int maxWidth, maxHeight; // the screen's usable area; 0: not known
    int fitWidth, fitHeight;
};

TEST(WindowShape, neverLargerThanTheScreenKeepingTheShape) {
    const FitCase cases[] = {
        {"a square asked for on a 1280 x 1024 screen", 1000, 1000, 1280, 1024, 682, 1024},
        {"fits already", 640, 960, 1280, 1024, 640, 960},
        {"the nearest shape fits", 1000, 1000, 1920, 1200, 769, 1154},
        {"too wide for a narrow screen", 2000, 3000, 600, 2000, 600, 900},
        {"exactly the screen", 640, 960, 640, 960, 640, 960},
        {"the screen not known", 1000, 1000, 0, 0, 769, 1154},
        {"only the height known", 1000, 1500, 0, 768, 512, 768},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        int width = c.width, height = c.height;
        desktop::DesktopSession::fitDesignShape(640, 960, c.maxWidth, c.maxHeight, width, height);
        EXPECT_EQ(width, c.fitWidth);
        EXPECT_EQ(height, c.fitHeight);
    }
}

// A window asked for, or dragged to, more than the screen holds stays inside its usable area with
// the design's shape, as large as the screen allows, so the bottom buttons are within reach.
void expectWithinTheScreen(SDL_Window* window, const char* when) {
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_LE(width, usable.w) << when;
    EXPECT_LE(height, usable.h) << when;
    EXPECT_NEAR(width * 3.0 / 2.0, height, 1.5) << when << ": " << width << " x " << height;
    EXPECT_GE(height, usable.h - 2) << when << ": " << width << " x " << height;
}

TEST(WindowShape, aWindowAskedLargerThanTheScreenOpensWithinIt) {
    desktop::DesktopSession session;
    desktop::SessionOptions options;
    options.width = 4000;
    options.height = 4000;
    std::string error;
    ASSERT_TRUE(session.open(options, error)) << error;
    ASSERT_NE(session.window(), nullptr);
    expectWithinTheScreen(session.window(), "opened");
}

TEST_F(WindowInput, aWindowDraggedPastTheScreenComesBackWithinIt) {
    SDL_SetWindowSize(m_session.window(), 5000, 6000);
    windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    frame();
    expectWithinTheScreen(m_session.window(), "dragged past the screen");
}

TEST_F(WindowInput, aWindowDraggedToAnotherShapeTakesTheDesignsShapeAgain) {
    SDL_Window* window = m_session.window();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 480, 480);
    windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    frame();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 369);
    EXPECT_EQ(height, 554);
    // and the view fills it, so a click still lands on the design point under it
    ASSERT_NE(Director::instance().view(), nullptr);
    EXPECT_EQ(Director::instance().view()->frameSize(), (Size{369, 554}));
    mouseButton(SDL_MOUSEBUTTONDOWN, 369, 0);
    frame();
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].at, (Vec2{640, 960}));
}

TEST_F(WindowInput, windowFramesAreRealTimeButCapped) {
    double first = m_session.nextFrameLength();
    EXPECT_GT(first, 0.0);
    EXPECT_LE(first, desktop::DesktopSession::kLongestWindowFrame);
    SDL_Delay(250); // a stall
    EXPECT_DOUBLE_EQ(m_session.nextFrameLength(), desktop::DesktopSession::kLongestWindowFrame);
}

} // namespace
