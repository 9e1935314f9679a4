// The stand-in for the character selection stage.
#include "game/scenes/PlaceholderScene.h"

#include <new>

#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/Director.h"
#include "engine/render/Texture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Root.h"
#include "game/scenes/MainMenu.h"

namespace salon {
namespace {
// Builds the stage in two steps: init sets up the backdrop and the touch listener, and onEnter
// adds the buttons and opens the touch gate. From then on onTouchBegan is the one way out, leading
// to a new MainMenu scene. The layer is handed over autoreleased, so the scene that takes it as a
// child is what keeps it.
constexpr engine::Vec2 kSoundButtonSpot{580, 790};
constexpr engine::Vec2 kHomeButtonSpot{63, 790};
} // namespace

engine::Scene* PlaceholderScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (!scene) return nullptr;
    // If the layer can't be made, the caller still gets a scene, only an empty one; null means the
    // scene itself failed.
    if (PlaceholderScene* layer = create()) scene->addChild(layer);
    return scene;
}

PlaceholderScene* PlaceholderScene::create() {
    auto* layer = new (std::nothrow) PlaceholderScene();
    if (!layer) return nullptr;
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool PlaceholderScene::init() {
    if (!Layer::init()) return false;
    engine::log("PlaceholderScene stands in for the character selection stage");
    engine::TextureCache::instance().removeAll();
    Root::shared()->showAds(1);

    engine::Sprite* backdrop = engine::Sprite::create(kBackdrop);
    backdrop->setPosition(320, 480);
    addChild(backdrop, 0);

    engine::TouchListener* touches = engine::TouchListener::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(touches, this);
    return true;
}

void PlaceholderScene::onEnter() {
    m_homeButton = engine::Sprite::create(kHomePicture);
    m_homeButton->setPosition(kHomeButtonSpot);
    addChild(m_homeButton, 1);
    addSoundButton(kSoundButtonSpot, this);
    // The title's "Play" closed the gate; the selection stage opens it again as it enters.
    enableSceneTouch();
    Layer::onEnter();
}

bool PlaceholderScene::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // A touch refused here is not claimed, so the listener does not swallow it.
    if (!isSceneTouchEnable()) return false;
    const engine::Vec2 point = convertToNodeSpace(touch->location());
    // The button is a child of this layer, so its box and the converted point share the layer's
    // coordinates.
    if (m_homeButton && m_homeButton->boundingBox().containsPoint(point)) {
        // The listeners go first, so a second tap can't start another scene change.
        engine::Director::instance().eventDispatcher().removeAllListeners();
        // Stopping comes before playing; the other way round would cut off the leave sound.
        stopAllEffect();
        playEffect(kLeaveSound, false);
        runScene(MainMenu::createScene());
        return false;
    }
    return true;
}

} // namespace salon
