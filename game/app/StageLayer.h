// The frame every stage is built on: the engine layer plus the loading step and the sound and
// scene helper (loadAd, Music), with the parts all stages share written once here: creation
// (create-or-none), the common set-up (texture purge, accelerometer, the touch listener, the ad
// call, the black cover, the finger particle), the entry (layout tree, home and next buttons,
// sound button, finger particle, exit dialog), the touch-began protocol and leaving through the
// fade. A stage supplies its row of StageFrame.h, its button targets, and what is its own.
//
//   class GamePlaySceneHairSpa : public StageLayer {
//   public:
//       static engine::Scene* createScene() { return plainSceneOf<GamePlaySceneHairSpa>(); }
//       static GamePlaySceneHairSpa* create() { return initOrDiscard(new (std::nothrow) GamePlaySceneHairSpa()); }
//       bool init() override {
//           if (!initFrame()) return false;        // common set-up, ad call and black cover included
//           loadLayout("Spa.csb");                 // tree + main timeline; the entry adds the tree
//           m_shampoo = layout()->getChildByName("shampo");
//           return true;
//       }
//       void onEnterTransitionDidFinish() override { runAction(...intro...); }
//       void onStageTouchMoved(const StageTouch& touch) override {
//           if (m_draggingShampoo) m_shampoo->setPosition(touch.point);
//       }
//   private:
//       GamePlaySceneHairSpa()
//           : StageLayer(StageFrames::hairSpa, {.home = &MainMenu::createScene, .next =
//           &GamePlaySceneHairCut::createScene}) {}
//       // Reached only when the gate is open, the stage is not busy and no button was hit.
//       bool onStageTouchBegan(const StageTouch& touch) override {
//           if (m_shampooEnabled && hits(m_shampoo, touch.point)) m_draggingShampoo = true;
//           return true;
//       }
//   };
//
// Touch began, as the frame runs it: (1) gate closed → not claimed; (2) busy → not claimed (late
// stages: after 4); (3) the log line " _ %d  _ e = %d" (gate, busy); (4) the touch point in layer
// and world coordinates; (5) the finger particle moved there and restarted; (6) the selection
// sound (stages with touchSound); (7) home, (8) next: leave, not claimed (unless the row says the
// touch goes on); (9) easy touch notes where it began and onStageTouchBegan decides. Moves and
// lifts go through easy touch too (onTouchMoved, onTouchEnded), so the hair stages only say what
// a move, a lift and an easy tap do. A cancelled touch is an ended one.
//
// Leaving (leaveFor): every listener removed, the layer's actions stopped and all effects stopped
// as the path says, its sound, then the target scene is made and faded to. A target that yields
// no scene is skipped with a log line: the stage stays, its listeners registered again. Only the
// first leave of a stage counts; later ones (a second button in the same touch) are ignored.
// Other pieces: physicsSceneOf<L>() for the stages whose scene has a physics world (their
// create(world) is called with it); addHomeButton() / addNextButton() for stages that make the
// buttons in their own set-up (the entry then leaves them); leaveFor(&Target::createScene,
// Leave{...}) for a stage's own scene changes; setBusy() for the busy flag; enterStage() for the
// stage's part of the entry. The pieces the stages share besides: TimedChain for every timed step
// (engine/actions), parkStopped() for the bursts that wait at their places, findGirl() /
// showBreathingGirl() for the chosen girl, pulseNextButton() once a stage is done, and for the
// stages in a physics world setPhyWorld() with its pass-through contact handlers.
//
// The frame's nodes carry names for the automation scripts: "home", "next", "blackCover",
// "fingerParticle", "exitDialog". Main thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/app/ItemGrid.h"
#include "game/app/StageFrame.h"
#include "game/app/loadAd.h"

namespace engine {
class Event;
class Node;
class PhysicsWorld;
class Timeline;
struct PhysicsContact;
class Touch;
struct Acceleration;
} // namespace engine

namespace salon {

class exitMenu;
class Makeover;

// Makes the scene a button leads to; nullptr when none could be made.
using SceneFactory = engine::Scene* (*)();

// Where a stage's home and next buttons lead.
struct StageTargets {
    SceneFactory home = nullptr;
    SceneFactory next = nullptr;
};

// One touch as the stage's handlers see it.
struct StageTouch {
    engine::Touch* touch = nullptr;
    engine::Event* event = nullptr;
    engine::Vec2 point;   // in the layer's coordinates: buttons, tools, dragged nodes
    engine::Vec2 glPoint; // in world coordinates: nodes inside the layout tree
};

class StageLayer : public engine::Layer, public loadAd {
public:
    static constexpr const char* kBlackCoverPicture = "black.png";
    static constexpr const char* kHomePicture = "home.png";
    static constexpr const char* kNextPicture = "next.png";
    static constexpr const char* kSelectionSound = "sounds/selection.mp3";
    static constexpr const char* kTouchHearts = "particles/playHeart.plist";
    static constexpr const char* kTouchSparkle = "particles/new/ExStar1.plist";
    static constexpr int kBlackCoverZOrder = 20;
    static constexpr int kButtonZOrder = 1;
    static constexpr int kFingerParticleZOrder = 6;
    static constexpr engine::Vec2 kSparkleSpot{320, 480};
    // The next button's pulse once a stage's work is done: step time, swing and rest scale.
    static constexpr float kPulseStep = 0.3f;
    static constexpr float kPulseScale = 1.1f;
    static constexpr float kPulseRest = 1.0f;

    // --- the four touch operations, bound to the stage's touch listener ---
    // The protocol above; false when the touch is not claimed.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    // A move: the stage's onFingerMoved, easy touch hears it, and unless easy touch is working a
    // tool by itself (no finger to follow) the stage's onStageTouchMoved.
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    // A finger lifted: the stage's onFingerLifted; nothing more while easy touch works a tool; with
    // easy touch on, a tap goes to easyTap() first (true: taken); else onStageTouchEnded.
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); }
    // The accelerometer is on, and its samples are ignored.
    void onAcceleration(engine::Acceleration* /*acceleration*/, engine::Event* /*event*/) {}

    // --- leaving ---
    // Leaves for `target` as `how` says. False when no scene could be made (the stage stays) or
    // the stage is already leaving.
    bool leaveFor(SceneFactory target, const Leave& how);
    bool isLeaving() const { return m_leaving; }

    // --- what the frame built (the scene graph owns it all) ---
    const StageFrame& frame() const { return m_frame; }
    engine::Node* layout() const { return m_layout.get(); }
    engine::Timeline* mainTimeline() const { return m_mainTimeline; }
    engine::Sprite* homeButton() const { return m_homeButton; }
    engine::Sprite* nextButton() const { return m_nextButton; }
    engine::Sprite* blackCover() const { return m_blackCover; }
    engine::ParticleSystem* fingerParticle() const { return m_fingerParticle.get(); }
    exitMenu* exitDialog() const { return m_exitDialog; }
    engine::TouchListener* touchListener() const { return m_touchListener.get(); }
    bool isBusy() const { return m_busy; }
    // The physics world of the stages made by physicsSceneOf(), and the edge box closing it.
    engine::PhysicsWorld* physicsWorld() const { return m_world; }
    engine::Node* edgeBox() const { return m_edgeBox; }

    // --- the physics world (stages in a physics scene) ---
    // Keeps the world, closes it with an edge box of the visible size and registers the contact
    // handlers below (none without a world).
    void setPhyWorld(engine::PhysicsWorld* world);
    // No body of a stage collides; the handlers only say "let them pass".
    bool onContactBegin(const engine::PhysicsContact& contact);
    bool onContactPreSolve(const engine::PhysicsContact& contact);
    void onContactPostSolve(const engine::PhysicsContact& contact);

    // The layer class's own create(): none when the allocation or init() failed, else the layer
    // autoreleased (the scene that adds it takes the reference).
    template <class L>
    static L* initOrDiscard(L* layer) {
        if (!layer) return nullptr;
        if (!layer->init()) {
            delete layer;
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    // The same for the layers of a physics scene, whose init() takes the scene's world.
    template <class L>
    static L* initOrDiscard(L* layer, engine::PhysicsWorld* world) {
        if (!layer) return nullptr;
        if (!layer->init(world)) {
            delete layer;
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
    // A plain engine scene holding one layer made by L::create(); none when the layer is none.
    template <class L>
    static engine::Scene* plainSceneOf() {
        engine::Scene* scene = engine::Scene::create();
        return holdOrDrop(scene, scene ? L::create() : nullptr, typeid(L));
    }
    // A scene with a physics world holding one layer made by L::create(world).
    template <class L>
    static engine::Scene* physicsSceneOf() {
        engine::Scene* scene = engine::Scene::createWithPhysics();
        return holdOrDrop(scene, scene ? L::create(scene->physicsWorld()) : nullptr, typeid(L));
    }

protected:
    StageLayer(const StageFrame& frame, StageTargets targets);

    // --- set-up (call from init) ---
    // Initialises the engine layer (false when that fails), then: texture purge, accelerometer
    // and touch listener, the row's ad call, the black cover, busy flag cleared, finger particle
    // loaded.
    bool initFrame();
    // Loads the layout tree and its main timeline from the same file and runs the timeline on
    // the tree's root. The entry adds the tree at the row's z-order unless the stage added it.
    engine::Node* loadLayout(std::string_view file);
    // The chosen girl (GirlChoice) under the layout's root, made visible and breathing: her own
    // timeline from "char<n><fileSuffix>" runs on her node from frame 0, playing `breathing` for
    // ever. Either part is none when the layout or her file lacks it.
    struct BreathingGirl {
        engine::Node* node = nullptr;
        engine::Timeline* timeline = nullptr;
    };
    BreathingGirl showBreathingGirl(engine::Node* root, const char* fileSuffix, std::string_view breathing);
    // The chosen girl under the layout's root, made visible, with her own timeline from
    // `timelineFile` run on `timelineHost` (her own node when none; the hair cut's tracks address
    // her bones from the stage root), left where it starts. Either part is none when the layout
    // or the file lacks it; with no host and no girl nothing is loaded.
    BreathingGirl findGirl(const std::string& timelineFile, engine::Node* timelineHost = nullptr);
    // The set-up the stages that dress the chosen girl from the item grid share (make-up,
    // dress-up): initFrame(), the physics world (setPhyWorld), their layout added at `zOrder` with
    // its main timeline held on `startFrame`, and the girl breathing (showBreathingGirl). `made`
    // is false when the frame's set-up failed; `root` is none when the layout could not be read
    // (the stage then stays empty).
    struct DressingSetUp {
        bool made = false;
        engine::Node* root = nullptr;
        BreathingGirl girl;
    };
    DressingSetUp setUpDressingStage(engine::PhysicsWorld* world, std::string_view layoutFile, int zOrder,
                                     int startFrame, const char* girlFileSuffix, std::string_view breathing);
    // The item grid of a stage that dresses the chosen girl (make-up, dress-up), built on the
    // layout `root` and `girl`: this layer hosts it and plays its sounds, the busy flag follows its
    // slide, every picture that lands on her is kept in her makeover by `keep`, and `completed`
    // runs once the set is complete. A stage with a category whose items it places itself names
    // it and says what becomes of them (`chooser`, ItemGrid::Hooks); that category's landings go
    // there instead of to `keep`.
    using KeepInMakeover = bool (Makeover::*)(int category, const std::string& picture);
    void buildItemGrid(ItemGrid& grid, engine::Node* root, const BreathingGirl& girl, std::function<void()> completed,
                       KeepInMakeover keep, int choosingCategory = -1, ItemGrid::Hooks::Chooser chooser = {});
    // Particle systems that wait, stopped, at `spot` (z-order of the finger particle) for the
    // bursts of the stage's steps; systems already added or none are left alone.
    void parkStopped(std::initializer_list<engine::ParticleSystem*> systems, engine::Vec2 spot = kSparkleSpot);
    // The next button pulses (kPulseStep, kPulseScale, kPulseRest): the stage's work is done.
    void pulseNextButton();
    // Home and next buttons at the row's places, z-order 1; the entry makes them unless the stage
    // did (make-up and dress-up make them in their button set-up).
    void addHomeButton();
    void addNextButton();

    // --- entry ---
    // Loading step, sound button, finger particle, layout, buttons, enterStage(), exit dialog,
    // then the engine's entry.
    void onEnter() final;
    // The stage's own part of the entry, after the frame's nodes and before the exit dialog.
    virtual void enterStage() {}
    // Called by leaveFor before the target scene is made (its set-up reads what this one kept):
    // a stage left early keeps what the player has done so far.
    virtual void beforeLeaving() {}
    // The intro; the frame's does nothing (the children are not told either).
    void onEnterTransitionDidFinish() override {}

    // --- touches ---
    // Step 9 of the protocol: the stage's own tests. True claims the touch. Easy touch has seen
    // the touch begin just before.
    virtual bool onStageTouchBegan(const StageTouch& /*touch*/) { return true; }
    // Every move and every lift, before easy touch has its say.
    virtual void onFingerMoved(const StageTouch& /*touch*/) {}
    virtual void onFingerLifted(const StageTouch& /*touch*/) {}
    // The stage's own move and end (see onTouchMoved / onTouchEnded).
    virtual void onStageTouchMoved(const StageTouch& /*touch*/) {}
    virtual void onStageTouchEnded(const StageTouch& /*touch*/) {}
    // Easy touch's tap (DragTool.h), in the layer's coordinates: true when the stage took it.
    virtual bool easyTap(engine::Vec2 /*point*/) { return false; }
    // The hair stages' easy touch: the tap slop, the paced rub and the glide.
    EasyTouch& easyTouch() { return m_easy; }
    // The touch's points (for moved / ended handlers).
    StageTouch touchAt(engine::Touch* touch, engine::Event* event = nullptr) const;
    // The hit test of every stage: the node's box in its parent's coordinates holds the point.
    static bool hits(const engine::Node* node, engine::Vec2 point);
    // A tool touched while it can do nothing wiggles (DragTool::wiggle) and nothing else happens.
    // Left alone while the main timeline plays the tool's own animation (`ownAnimations`: it is
    // at work); a stage stops a wiggle when it starts such an animation. True when it wiggles.
    bool wiggleIfIdle(engine::Node* tool, engine::Vec2 point, std::initializer_list<const char*> ownAnimations) const;

    void setBusy(bool busy) { m_busy = busy; }

private:
    // Adds `layer` to `scene` and returns the scene; with no layer, logs and returns none (the
    // scene, autoreleased, goes with the frame).
    static engine::Scene* holdOrDrop(engine::Scene* scene, engine::Layer* layer, const std::type_info& type);
    void registerListeners();
    void addFingerParticle();
    void addExitDialog();

    const StageFrame& m_frame;
    StageTargets m_targets;
    engine::RefPtr<engine::Node> m_layout; // held from set-up until the entry adds it
    engine::Timeline* m_mainTimeline = nullptr;
    engine::Sprite* m_blackCover = nullptr;
    engine::Sprite* m_homeButton = nullptr;
    engine::Sprite* m_nextButton = nullptr;
    engine::RefPtr<engine::ParticleSystem> m_fingerParticle;
    exitMenu* m_exitDialog = nullptr;
    engine::RefPtr<engine::TouchListener> m_touchListener;
    engine::PhysicsWorld* m_world = nullptr;
    engine::Node* m_edgeBox = nullptr;
    bool m_busy = false;
    bool m_leaving = false;
    EasyTouch m_easy;
};

} // namespace salon
