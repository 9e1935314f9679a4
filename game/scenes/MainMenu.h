// The title scene: the title layout with the three girls idling, the background music, the
// sound button, hearts that follow the finger, "Play" (on to the character selection) and the
// more-apps button (the maker's store page), and the book button (the picture book, whose home
// comes back here), and the small cog top left: the parents' corner (ParentsCorner.h) behind the
// grown-up check. The first scene of every run, and the target of the home buttons of the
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
class Sprite;
class Timeline;
class Touch;
struct Acceleration;
} // namespace engine

namespace salon {

class GrownUpCheck;
class ParentsCorner;

class MainMenu : public engine::Layer, public Music {
public:
    static constexpr const char* kLayoutFile = "Mian.csb";
    static constexpr const char* kTouchHearts = "particles/playHeart.plist";
    static constexpr const char* kButtonSound = "sounds/updated/selection.mp3";
    static constexpr float kEdgeBoxExtraHeight = 200.0f;
    static constexpr const char* kParentsButtonPicture = "parents/button.png";
    static constexpr engine::Vec2 kParentsButtonSpot{40, 922};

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

    // The cog that opens the parents' corner, the check before it and the corner while up.
    engine::Sprite* parentsButton() const { return m_parentsButton; }
    GrownUpCheck* grownUpCheck() const { return m_grownUpCheck; }
    ParentsCorner* parentsCorner() const { return m_parentsCorner; }

private:
    MainMenu() = default;
    void buildEdgeBox();
    void registerListeners();
    void loadTitleLayout();
    // The cog: the grown-up check first, the corner once it is answered.
    void askForParentsCorner();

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
    engine::Sprite* m_parentsButton = nullptr;
    GrownUpCheck* m_grownUpCheck = nullptr;   // owned by the layer while it is up
    ParentsCorner* m_parentsCorner = nullptr; // owned by the layer while it is up
    engine::Timeline* m_titleTimeline = nullptr;
    engine::Timeline* m_firstGirlTimeline = nullptr;
    engine::Timeline* m_secondGirlTimeline = nullptr;
    engine::Timeline* m_thirdGirlTimeline = nullptr;
    // Copy of "isAdShowing", taken at each touch: while an ad shows, the title ignores touches.
    bool m_busy = false;
};

} // namespace salon
