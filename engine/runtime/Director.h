// The director runs the frame: queued main-thread work, scheduled calls, actions, scene changes
// (plain or through a fade through a colour) and drawing into the render list. It holds input
// while a fade runs, and the leaving scene is destroyed only after its fade, never under a caller.
// The subsystems it runs (actions, scheduler, input, view, render list) are only declared here:
// a file that uses one includes that one's header.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class RenderList;
class Scene;
class Scheduler;
class Texture;
class View;

class Director {
public:
    static Director& instance();

    // --- view and timing ---
    View* view() const { return m_view.get(); }
    void setView(View* view);
    void setStatsDisplay(bool shown) { m_statsDisplay = shown; }
    bool isStatsDisplayed() const { return m_statsDisplay; }
    void setFrameInterval(double seconds) { m_frameInterval = seconds; }
    double frameInterval() const { return m_frameInterval; }
    Size designSize() const;
    // With exact fit the whole design area is visible.
    Size visibleSize() const { return designSize(); }
    Vec2 visibleOrigin() const { return {0, 0}; }

    // --- scenes ---
    // Starts the first scene at once, with no transition.
    void runWithScene(Scene* scene);
    // Replaces the running scene at the next frame, with no transition.
    void replaceScene(Scene* scene);
    // Replaces it through a fade: the old scene fades to the colour, the new one fades in. The
    // new scene's entry runs when the fade starts, its transition-finished call when it ends.
    void replaceSceneWithFade(Scene* scene, float seconds, Color3B color = Color3B::black());
    Scene* runningScene() const { return m_running.get(); }
    // The scene a pending or running change leads to, else the running scene.
    Scene* upcomingScene() const;
    bool isTransitionRunning() const { return m_fadeTo != nullptr || m_pending != nullptr; }
    // Run at the end of the frame in which a scene change is over (nothing pending or fading,
    // the scene left behind destroyed), after the pictures of that scene nobody holds have been
    // dropped (TextureCache::dropLeftBehind): a platform gives the freed memory back there. Not
    // for the first scene.
    void setOnSceneChangeOver(std::function<void()> over) { m_onSceneChangeOver = std::move(over); }
    // Whether the scene being left is still shown: a fade asked for or in its first half, before
    // its darkest. A backend holding every picture in memory (a GL driver drawing on the
    // processor) makes the next scene's pictures its own only after that, once the pictures
    // nobody sees any more have gone.
    bool isLeavingSceneShown() const;
    // Run once, in the tick of the frame a fade reaches its darkest (the scene left behind hidden
    // for good, drawn no more, before the frame's uploads), with the pictures that scene showed
    // and the incoming one does not: a backend may let its copies of them go.
    void setOnLeavingSceneHidden(std::function<void(const std::vector<const Texture*>&)> hidden) {
        m_onLeavingSceneHidden = std::move(hidden);
    }

    // --- input ---
    bool isInputHeld() const { return isTransitionRunning() || m_inputHolds > 0; }
    void holdInput() { ++m_inputHolds; }
    void releaseInput() {
        if (m_inputHolds > 0) --m_inputHolds;
    }

    // --- frame loop ---
    void stopFrameLoop() { m_loopRunning = false; }
    void startFrameLoop() { m_loopRunning = true; }
    bool isFrameLoopRunning() const { return m_loopRunning; }
    // Asks the program to end after this frame.
    void end();
    bool hasEnded() const { return m_ended; }

    // One frame of dt seconds (does nothing while the loop is stopped).
    void tick(float dt);
    const RenderList& renderList() const { return *m_renderList; }
    long frameNumber() const { return m_frame; }

    // Thread-safe: runs fn on the main thread at the start of the next frame (the main-thread
    // queue of base/, which the frame drains first).
    void postToMainThread(std::function<void()> fn);

    ActionManager& actionManager() { return *m_actions; }
    Scheduler& scheduler() { return *m_scheduler; }
    EventDispatcher& eventDispatcher() { return *m_dispatcher; }

    // Drops every scene, action, scheduled call and listener (program end, tests).
    void reset();

private:
    Director();
    ~Director();
    void beginPendingChange();
    void finishFade();
    void draw();
    void settleSceneChange();

    RefPtr<View> m_view;
    bool m_statsDisplay = false;
    double m_frameInterval = 1.0 / 30.0;

    RefPtr<Scene> m_running;
    RefPtr<Scene> m_pending;
    float m_pendingFade = 0;
    Color3B m_fadeColor;
    RefPtr<Scene> m_fadeTo; // the incoming scene while a fade runs
    float m_fadeDuration = 0, m_fadeElapsed = 0;
    // A fade waits at its darkest (at most this long: a quarter of a second more black, never a
    // frozen frame) until the backend has the incoming
    // scene's pictures decoded and ready to draw, so the first frame that shows them waits for
    // nothing. A backend whose frames wait for decoding anyway (headless) never holds it.
    static constexpr float kLongestFadeHold = 0.25f;
    float m_fadeHeld = 0;
    bool m_darkestReached = false; // the fade has reached its darkest: the leaving scene is drawn no more
    bool upcomingPicturesDecoded() const;
    void leavingSceneHidden();
    std::function<void(const std::vector<const Texture*>&)> m_onLeavingSceneHidden;

    // Scenes made the running one, and how many of those changes were over at the last frame's end.
    unsigned long m_sceneChanges = 0, m_settledChanges = 0;
    std::function<void()> m_onSceneChangeOver;

    int m_inputHolds = 0;
    bool m_loopRunning = true;
    bool m_ended = false;
    long m_frame = 0;
    std::unique_ptr<RenderList> m_renderList;

    std::unique_ptr<ActionManager> m_actions;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<EventDispatcher> m_dispatcher;
};

} // namespace engine
