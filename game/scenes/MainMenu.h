// The title scene: the title layout with the three girls idling, the background music, the
// sound button, hearts that follow the finger, "Play" (on to the character selection) and the
// more-apps button (the maker's store page), and the book button (the picture book, whose home
// comes back here). The first scene of every run, and the target of the home buttons of the
// selection and hair stages.
#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "game/app/Music.h"

namespace engine {
class Event;
class Node;
class ParticleSystem;
class PhysicsBody;
class Scene;
class Timeline;
class Touch;
struct Acceleration;
} // namespace engine

namespace salon {

class MainMenu : public engine::Layer, public Music {
public:
    static constexpr const char* kLayoutFile = "Mian.csb";
    static constexpr const char* kTouchHearts = "particles/playHeart.plist";
    static constexpr const char* kButtonSound = "sounds/updated/selection.mp3";
    static constexpr float kEdgeBoxExtraHeight = 200.0f;

    // A scene with a physics world holding one MainMenu layer.
    static engine::Scene* createScene();
    static MainMenu* create();

    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    void onAcceleration(engine::Acceleration* acceleration, engine::Event* event);

    // The more-apps link, a build setting (SALON_MORE_APPS_LINK).
    static const char* moreAppsLink();

private:
    MainMenu() = default;
    void buildEdgeBox();
    void registerListeners();
    void loadTitleLayout();

    engine::PhysicsBody* m_edgeBox = nullptr;
    engine::Node* m_firstGirl = nullptr;
    engine::Node* m_secondGirl = nullptr;
    engine::Node* m_thirdGirl = nullptr;
    // Held from set-up until the entry adds them; the scene graph owns them afterwards too.
    engine::RefPtr<engine::Node> m_titleLayout;
    engine::RefPtr<engine::ParticleSystem> m_touchHearts;
    engine::Node* m_moreAppsButton = nullptr;
    engine::Node* m_playButton = nullptr;
    engine::Node* m_bookButton = nullptr;
    engine::Node* m_rateNode = nullptr;
    engine::Timeline* m_titleTimeline = nullptr;
    engine::Timeline* m_firstGirlTimeline = nullptr;
    engine::Timeline* m_secondGirlTimeline = nullptr;
    engine::Timeline* m_thirdGirlTimeline = nullptr;
    // Copy of "isAdShowing", taken at each touch: while an ad shows, the title ignores touches.
    bool m_busy = false;
};

} // namespace salon
