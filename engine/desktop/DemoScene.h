// The engine's demo, shown by `salon` when no game is linked in: a backdrop, a ball on an
// eased action chain, a spinning star, a comb the finger can drag, and a burst of sparks with
// a counted tap with a pop wherever the finger lands elsewhere. The back key ends it. Its
// pictures and sound come from the asset root when it has them ("demo/*.png", "demo/pop.wav"),
// otherwise they are made at start-up in the writable folder.
#pragma once

#include "engine/platform/Application.h"
#include "engine/scene/Layer.h"

namespace engine {
class Scene;
class Sprite;
} // namespace engine

namespace engine::desktop {

class DemoLayer : public Layer {
public:
    static DemoLayer* create();
    bool init() override;

private:
    bool touchBegan(Vec2 point);
    void touchMoved(Vec2 point);
    void touchEnded(Vec2 point);
    void burstAt(Vec2 point);

    Sprite* m_comb = nullptr;
    bool m_draggingComb = false;
    Vec2 m_grabOffset;
};

Scene* createDemoScene();

// Makes the demo's pictures and its sound where the asset root lacks them; false when they
// cannot be written.
bool prepareDemoAssets();

class DemoApplication : public Application {
public:
    bool onLaunch() override;
    void onEnterBackground() override;
    void onEnterForeground() override;
};

} // namespace engine::desktop
