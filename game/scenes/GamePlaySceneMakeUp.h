// The make-up stage: the chosen girl breathes in front of a vanity mirror; a tray of five
// category buttons (lips, blush, eye shadow, lenses, lashes) opens the sliding item grid, and an
// item tapped there flies onto her face and replaces that part's picture (ItemGrid.h, row
// ItemGridRows::makeUp). With all five applied, sparkles, a congratulation and a pulsing next
// button reward the player; the next button leads to the dress-up stage at any time, home to
// the character selection. "Up" and "Down" bring the tray back and take it away, and send the
// grid off. Built on the stage frame (StageLayer.h, row StageFrames::makeUp) in a scene with a
// physics world, which the layer closes with an edge box.
#pragma once

#include "game/app/ItemGrid.h"
#include "game/app/StageLayer.h"

namespace engine {
class Node;
class ParticleSystem;
class PhysicsWorld;
class Scene;
class Sprite;
class Timeline;
} // namespace engine

namespace salon {

class GamePlaySceneMakeUp : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "MakeUp.csb";
    static constexpr const char* kGirlFileSuffix = "_MakeUp.csb";
    static constexpr const char* kIntroSound = "sounds/dressUpstart.mp3";
    static constexpr const char* kCompletionSound = "sounds/congratulation2.mp3";
    static constexpr const char* kCompletionBurst = "particles/endScene.plist";
    static constexpr float kIntroDelay = 1.0f;
    static constexpr int kLayoutZOrder = 0;

    // A scene with a physics world holding one make-up layer; none when the layer could not be
    // made. The hair colour's next button leads here.
    static engine::Scene* createScene();
    static GamePlaySceneMakeUp* create(engine::PhysicsWorld* world);

    bool init(engine::PhysicsWorld* world);
    void onEnterTransitionDidFinish() override;

    // The grid's operations, as the stage names them.
    void gridFun() { m_grid.gridFun(); }
    void gridFunOut() { m_grid.gridFunOut(); }
    void updateTexture(int category, const std::string& file, engine::Sprite* target, engine::Vec2 start) {
        m_grid.updateTexture(category, file, target, start);
    }

    const ItemGrid& itemGrid() const { return m_grid; }
    engine::Node* girl() const { return m_girl; }
    engine::Timeline* girlTimeline() const { return m_girlTimeline; }
    engine::Node* upButton() const { return m_up; }
    engine::Node* downButton() const { return m_down; }
    engine::ParticleSystem* completionBurst() const { return m_completionBurst; }

private:
    GamePlaySceneMakeUp();
    using StageLayer::init;

    // Next, home and sound buttons, then the particle systems.
    void LoadButton();
    // "Up", "Down", then the grid.
    bool onStageTouchBegan(const StageTouch& touch) override;
    // The tray moves (`animation`) and the grid slides away; only the grid's slide is stopped.
    void moveTray(const char* animation);
    // The reward of a completed set: burst, congratulation, the next button pulsing.
    void celebrate();

    ItemGrid m_grid;
    engine::Node* m_girl = nullptr;
    engine::Timeline* m_girlTimeline = nullptr;
    engine::Node* m_up = nullptr;
    engine::Node* m_down = nullptr;
    engine::ParticleSystem* m_completionBurst = nullptr;
};

} // namespace salon
