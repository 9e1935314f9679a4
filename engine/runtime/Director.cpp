// The frame loop and scene changes.
#include "engine/runtime/Director.h"

#include <algorithm>

#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/Trace.h"
#include "engine/input/EventDispatcher.h"
#include "engine/runtime/Scheduler.h"
#include "engine/platform/View.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/scene/Scene.h"

namespace engine {
namespace {
// Runs the game one frame at a time and swaps scenes between frames. tick runs posted work, timers
// and actions, then advances or ends a fade, starts a waiting scene change, draws, and drains the
// autorelease pool. A change moves through m_pending, then m_fadeTo if it has a duration, then
// m_running. Scenes that leave are handed to the pool, so they outlive the rest of the frame's
// work.
void traceScene(const Scene* scene, const char* event) {
    if (!Trace::enabled() || !scene) return;
    Trace::emit("scene", {{"name", scene->layerClassName()}, {"event", event}});
}
} // namespace

Director& Director::instance() {
    static Director director;
    return director;
}

Director::Director()
    : m_renderList(std::make_unique<RenderList>()), m_actions(std::make_unique<ActionManager>()),
      m_scheduler(std::make_unique<Scheduler>()), m_dispatcher(std::make_unique<EventDispatcher>()) {
    // Input orders its scene-graph listeners by the running scene and delivers nothing while
    // input is held: both are the director's to say.
    m_dispatcher->setSceneRoot([this]() -> Node* { return m_running.get(); });
    m_dispatcher->setInputHeldCheck([this]() { return isInputHeld(); });
}

Director::~Director() = default;

void Director::setView(View* view) { m_view = view; }

Size Director::designSize() const { return m_view ? m_view->designResolution() : Size{640, 960}; }

// The latest request wins: m_pending is checked first because it is where the program ends up even
// while a fade to another scene is still running.
Scene* Director::upcomingScene() const {
    if (m_pending) return m_pending.get();
    if (m_fadeTo) return m_fadeTo.get();
    return m_running.get();
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (m_running) {
        replaceScene(scene);
        return;
    }
    m_running = scene;
    ++m_sceneChanges;
    traceScene(scene, "enter");
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    traceScene(scene, "transition-done");
}

void Director::replaceScene(Scene* scene) { replaceSceneWithFade(scene, 0); }

void Director::replaceSceneWithFade(Scene* scene, float seconds, Color3B color) {
    if (!scene) return;
    // The first scene starts at once and ignores the fade time, as there is nothing to fade from.
    if (!m_running && !m_fadeTo) {
        runWithScene(scene);
        return;
    }
    // A second request before the first has begun overwrites it, and the earlier scene is never
    // entered.
    m_pending = scene;
    m_pendingFade = seconds;
    m_fadeColor = color;
}

void Director::end() { m_ended = true; }

void Director::postToMainThread(std::function<void()> fn) { MainThreadQueue::instance().post(std::move(fn)); }

void Director::beginPendingChange() {
    if (!m_pending) return;
    // A change asked for during a fade waits until that fade is over.
    if (m_fadeTo) return;
    RefPtr<Scene> next = std::move(m_pending);
    m_pending.reset();
    if (m_pendingFade <= 0) {
        RefPtr<Scene> old = std::move(m_running);
        if (old) {
            old->onExitTransitionDidStart();
            old->onExit();
            traceScene(old.get(), "exit");
            old->cleanup();
            old->retain();
            old->autorelease(); // destroyed after this frame
        }
        m_running = next;
        ++m_sceneChanges;
        traceScene(next.get(), "enter");
        next->onEnter();
        next->onEnterTransitionDidFinish();
        traceScene(next.get(), "transition-done");
        return;
    }
    m_fadeTo = next;
    m_fadeDuration = m_pendingFade;
    m_fadeElapsed = 0;
    m_fadeHeld = 0;
    m_darkestReached = false;
    if (m_running) m_running->onExitTransitionDidStart();
    traceScene(next.get(), "enter");
    next->onEnter();
}

void Director::finishFade() {
    RefPtr<Scene> old = std::move(m_running);
    RefPtr<Scene> next = std::move(m_fadeTo);
    m_fadeTo.reset();
    if (old) {
        old->onExit();
        traceScene(old.get(), "exit");
        old->cleanup();
        old->retain();
        old->autorelease();
    }
    m_running = next;
    ++m_sceneChanges;
    next->onEnterTransitionDidFinish();
    traceScene(next.get(), "transition-done");
}

void Director::tick(float dt) {
    if (!m_loopRunning || m_ended) return;
    MainThreadQueue::instance().drain();
    m_scheduler->update(dt);
    m_actions->update(dt);
    if (m_fadeTo) {
        const float half = m_fadeDuration / 2;
        const bool crossing = m_fadeElapsed + 1e-5f < half && m_fadeElapsed + dt + 1e-5f >= half;
        if (crossing && !m_darkestReached) {
            m_darkestReached = true;
            leavingSceneHidden();
        }
        if (crossing && m_fadeHeld < kLongestFadeHold && !upcomingPicturesDecoded()) {
            // Held at its darkest, the old scene covered, while the new one's pictures decode.
            m_fadeHeld += dt;
            m_fadeElapsed = std::max(m_fadeElapsed, half - 1e-4f);
        } else {
            m_fadeElapsed += dt;
            if (m_fadeElapsed + 1e-5f >= m_fadeDuration) finishFade();
        }
    }
    beginPendingChange();
    draw();
    AutoreleasePool::current().drain();
    settleSceneChange();
    ++m_frame;
}

void Director::settleSceneChange() {
    // Over once nothing is pending or fading; the drain above has destroyed the scene left behind.
    if (!m_running || isTransitionRunning() || m_settledChanges == m_sceneChanges) return;
    const bool first = m_settledChanges == 0;
    m_settledChanges = m_sceneChanges;
    // A scene's pictures do not stay decoded (and in a GL driver's memory) for the rest of the run.
    // The first scene counts too (nothing is dropped then): the pictures the second one names
    // ahead are asked for after it, so those of the first go when the second's change is over.
    TextureCache::instance().dropLeftBehind();
    if (!first && m_onSceneChangeOver) m_onSceneChangeOver();
}

bool Director::isLeavingSceneShown() const {
    if (m_fadeTo) return !m_darkestReached;
    return m_pending && m_pendingFade > 0 && m_running;
}

void Director::leavingSceneHidden() {
    if (!m_onLeavingSceneHidden || !m_running || !m_fadeTo) return;
    RenderList leaving, coming;
    m_running->visit(leaving, Transform::identity(), false);
    m_fadeTo->visit(coming, Transform::identity(), false);
    std::vector<const Texture*> kept, hidden;
    for (const Quad& quad : coming.quads())
        if (quad.texture) kept.push_back(quad.texture);
    for (const Quad& quad : leaving.quads())
        if (quad.texture && std::find(kept.begin(), kept.end(), quad.texture) == kept.end() &&
            std::find(hidden.begin(), hidden.end(), quad.texture) == hidden.end())
            hidden.push_back(quad.texture);
    m_onLeavingSceneHidden(hidden);
}

bool Director::upcomingPicturesDecoded() const {
    if (!m_fadeTo) return true;
    RenderList list;
    m_fadeTo->visit(list, Transform::identity(), false);
    for (const Quad& quad : list.quads())
        if (quad.texture && !TextureCache::isDecoded(*quad.texture)) return false;
    return true;
}

void Director::draw() {
    m_renderList->clear();
    const Size size = designSize();
    if (m_fadeTo) {
        // First half: the old scene darkens; second half: the new one appears.
        float t = m_fadeDuration > 0 ? m_fadeElapsed / m_fadeDuration : 1;
        // Held at its darkest, nothing is drawn under the cover: the leaving scene's pictures
        // may be gone already.
        Scene* shown = t < 0.5f ? (m_darkestReached ? nullptr : m_running.get()) : m_fadeTo.get();
        float cover = t < 0.5f ? t * 2 : (1 - t) * 2;
        if (shown) shown->visit(*m_renderList, Transform::identity(), false);
        m_renderList->setGlobalZ(1e9f);
        auto alpha = static_cast<std::uint8_t>(std::min(1.0f, std::max(0.0f, cover)) * 255.0f + 0.5f);
        m_renderList->addRect(nullptr, Transform::identity(), {0, 0, size.width, size.height}, {0, 0, 1, 1},
                              {m_fadeColor.r, m_fadeColor.g, m_fadeColor.b, alpha});
        m_renderList->setGlobalZ(0);
    } else if (m_running) {
        m_running->visit(*m_renderList, Transform::identity(), false);
    }
    m_renderList->finish();
}

void Director::reset() {
    auto retire = [](RefPtr<Scene>& scene) {
        if (!scene) return;
        if (scene->isRunning()) scene->onExit();
        scene->cleanup();
        scene.reset();
    };
    retire(m_pending);
    retire(m_fadeTo);
    retire(m_running);
    m_actions->removeAll();
    m_scheduler->unscheduleAll();
    m_scheduler->update(0);
    m_dispatcher->removeAllListeners();
    m_inputHolds = 0;
    m_sceneChanges = m_settledChanges = 0;
    m_loopRunning = true;
    m_ended = false;
    MainThreadQueue::instance().clear();
    AutoreleasePool::current().drain();
}

} // namespace engine
