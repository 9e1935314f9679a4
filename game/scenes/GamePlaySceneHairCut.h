// The hair cut stage: the chosen girl with rough, uncombed hair, the scissors and the comb. The
// player drags the scissors onto their cutting spot (the scissors snip round her head, locks fall
// away and the rough ends go), then carries the comb over her hair until the messy layers have
// thinned out; a celebration follows and the next button pulses. Home leads to the title and next
// to the hair colour stage at any moment.
//
// Built on the stage frame (StageLayer.h, row StageFrames::hairCut: ads shown, the loading step
// first in the entry, buttons on the left) and the shared drag helper (DragTool.h). The stage
// layout "HairCut.csb" holds all three girls; the chosen one (GirlChoice.h) is made visible and
// her own timeline file ("char<n>_Cut.csb") runs on the stage layout's root, whose tracks address
// her bones by path. The hint hand's timeline ("indication.csb") runs on "pointingHand".
//
// Step chain, each step opened by a flag that the previous timed sequence sets:
//   intro        1 s breathing, 2 s "btnIn", 4 s "scessor" and the scissors can be picked up
//   cut          scissors onto "scessor1": the cutting sequence (6.36 s) opens the comb
//   comb         every overlapping move over "HairDummy" thins "combHair" and "combHair1" by 1;
//                the move that finds "combHair" below 21 completes the stage
//   done         the girl closes her eyes, two celebration bursts, the next button pulses
// A tool released short of its goal glides back to its place and the step stays open. With easy
// touch (DragTool.h) both steps go by taps: the scissors, then their spot; the comb (or her hair),
// then her hair to comb by itself.
#pragma once

#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/scene/ParticleSystem.h"
#include "game/app/DragTool.h"
#include "game/app/StageLayer.h"

namespace engine {
class Node;
class Scene;
class Timeline;
} // namespace engine

namespace salon {

class GamePlaySceneHairCut : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "HairCut.csb";
    static constexpr const char* kHintFile = "indication.csb";
    static constexpr const char* kGirlFileSuffix = "_Cut.csb";
    static constexpr const char* kExplosion = "particles/explosionN.plist";
    static constexpr const char* kEndScene = "particles/endScene.plist";
    static constexpr const char* kScissorsPickUpSound = "sounds/scissor.mp3";
    static constexpr const char* kCuttingSound = "sounds/scessor.mp3";
    static constexpr const char* kCombSound = "sounds/comb.mp3";
    static constexpr const char* kCompletionSound = "sounds/completion.mp3";
    static constexpr const char* kCheerSound = "sounds/exp6.mp3";
    static constexpr const char* kCongratulationSound = "sounds/congratulation2.mp3";

    // Main-timeline frames held while a tool is carried.
    static constexpr int kScissorsHeldFrame = 130;
    static constexpr int kCombHeldFrame = 160;
    // Overlapping combing moves per combing sound.
    static constexpr int kCombSoundEvery = 20;
    // "combHair" thins while it is above this opacity; the move that finds it here completes.
    static constexpr std::uint8_t kCombedOpacity = 20;
    static constexpr std::uint8_t kRoughHalfCut = 200;

    // Made by the hair spa's next button.
    static engine::Scene* createScene();
    static GamePlaySceneHairCut* create();

    bool init() override;
    void onEnterTransitionDidFinish() override;

    // --- what the stage works with (the scene graph owns every node) ---
    engine::Node* girl() const { return m_girl; }
    int girlNumber() const { return m_girlNumber; }
    // Her hair: as the earlier stages left it, her new cut once the scissors are done.
    engine::Sprite* hair() const { return m_hair; }
    engine::Node* roughHair() const { return m_roughHair; }
    engine::Node* combHair() const { return m_combHair; }
    engine::Node* combHair1() const { return m_combHair1; }
    engine::Node* scissors() const { return m_scissors; }
    engine::Node* cuttingSpot() const { return m_cuttingSpot; }
    engine::Node* restingComb() const { return m_restingComb; }
    engine::Node* carriedComb() const { return m_carriedComb; }
    // Where the carried comb rests, as the layout places it: it glides back there when let go.
    engine::Vec2 combRest() const { return m_combRest; }
    // Where released tools glide back to, in the stage layout root's coordinates: the scissors
    // where "btnIn" brings them, the comb where the carried comb stands in the layout.
    engine::Vec2 scissorsRest() const { return m_scissorsRest; }
    engine::Node* hairArea() const { return m_hairArea; }
    engine::Node* pointingHand() const { return m_pointingHand; }
    engine::Timeline* girlTimeline() const { return m_girlTimeline; }
    engine::Timeline* hintTimeline() const { return m_hintTimeline; }
    engine::ParticleSystem* explosion() const { return m_explosion.get(); }
    engine::ParticleSystem* endScene() const { return m_endScene.get(); }

    bool scissorsEnabled() const { return m_scissorsEnabled; }
    bool combEnabled() const { return m_combEnabled; }
    bool draggingScissors() const { return m_draggingScissors; }
    bool combing() const { return m_combing; }
    std::int32_t combCount() const { return m_combCount; }

private:
    GamePlaySceneHairCut();

    void enterStage() override;
    bool onStageTouchBegan(const StageTouch& touch) override;
    void pickUpScissors();
    void pickUpComb();
    // One move of the tool in hand to `p`; the release of a drag; easy touch's taps (DragTool.h).
    void moveTools(engine::Vec2 p);
    void releaseTools();
    bool easyTap(engine::Vec2 p) override;
    void onStageTouchMoved(const StageTouch& touch) override;
    void onStageTouchEnded(const StageTouch& touch) override;

    void lookUpGirl();
    void lookUpTools();
    // The timed sequences of the steps.
    void startCutting();
    void finishCombing();
    // The tool's looping animation runs, the hint hand shows its way and it can be picked up: as
    // its step opens, and again once a tool released short of its goal is back.
    void offerScissors();
    void offerComb();

    engine::Node* m_girl = nullptr;
    int m_girlNumber = 0;
    engine::Sprite* m_hair = nullptr;
    engine::Node* m_roughHair = nullptr;
    engine::Node* m_combHair = nullptr;
    engine::Node* m_combHair1 = nullptr;
    engine::Node* m_pointingHand = nullptr;
    engine::Node* m_scissors = nullptr;
    engine::Node* m_cuttingSpot = nullptr;
    engine::Node* m_restingComb = nullptr;
    engine::Node* m_carriedComb = nullptr;
    engine::Vec2 m_combRest;
    engine::Vec2 m_scissorsRest;
    engine::Node* m_hairArea = nullptr;
    engine::Timeline* m_girlTimeline = nullptr;         // runs on the stage layout's root
    engine::Timeline* m_hintTimeline = nullptr;         // runs on "pointingHand"
    engine::RefPtr<engine::ParticleSystem> m_explosion; // held from set-up until the entry adds it
    engine::RefPtr<engine::ParticleSystem> m_endScene;

    bool m_scissorsEnabled = false;
    bool m_combEnabled = false;
    bool m_draggingScissors = false;
    bool m_combing = false;
    std::int32_t m_combCount = 0;
};

} // namespace salon
