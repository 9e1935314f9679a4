// Stands in for the character selection stage until that stage exists: the title's "Play"
// leads here. It shows the selection backdrop, the sound button and a home button back to the
// title, and opens the touch gate on entry as the selection stage's exit dialog does, so the
// run can go on. It logs that it is a stand-in.
#pragma once

#include "engine/scene/Layer.h"
#include "game/app/Music.h"

namespace engine {
class Event;
class Scene;
class Sprite;
class Touch;
} // namespace engine

namespace salon {

class PlaceholderScene : public engine::Layer, public Music {
public:
    static constexpr const char* kBackdrop = "scenes/selection/bg.png";
    static constexpr const char* kHomePicture = "home.png";
    static constexpr const char* kLeaveSound = "sounds/selection.mp3";

    static engine::Scene* createScene();
    static PlaceholderScene* create();

    bool init() override;
    void onEnter() override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);

private:
    PlaceholderScene() = default;

    engine::Sprite* m_homeButton = nullptr;
};

} // namespace salon
