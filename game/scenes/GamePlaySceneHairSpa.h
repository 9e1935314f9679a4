// The hair spa stage, the first of the salon: the chosen girl stands with dusty hair, and the player
// drags the shampoo onto her hair, scrubs it into foam with the hand, washes the foam off with the
// shower (bubbles stay behind), answers the rate-us panel and dries the bubbles away with the
// dryer. A celebration follows and the next button pulses. Home leads to the title and next to the
// hair cut at any moment.
//
// Built on the stage frame (StageLayer.h, row StageFrames::hairSpa: ads hidden, buttons on the
// right, the touch sparkle, the selection sound on every touch). The stage layout "Spa.csb" holds
// all three girls; the chosen one (GirlChoice.h) is shown and her own file ("char<n>_Spa.csb")
// runs on her node. The hint hand ("indication.csb") and the rate-us panel's blink ("rateUs.csb")
// run on the stage layout's root beside its main timeline.
//
// Step chain, each step opened by a flag that the previous step's timed sequence sets:
//   intro     1 s breathing, 2 s "btnIn", 3 s "shampo": the shampoo can be picked up
//   shampoo   bottle onto "shampo1": it pours (6.36 s), then the hand can be picked up
//   scrub     every move of the hand over "HairDummy" adds one step of foam; the move that finds
//             the foam at 200 completes it: full foam, the dust gone, the shower can be picked up
//   shower    shower onto "shower1": the foam washes off, bubbles come; 7.1 s later the rate-us
//             panel answers
//   rate us   the panel asks its question aloud and "Later" (an arrow, no words needed) pulses
//             like the next button; "Later" or "rateUs1" (the store page, behind the grown-up
//             check) closes the panel; the dryer can be picked up 0.2 s later
//   dryer     dryer onto "dryer1": the bubbles fade away; 9.6 s after the drop the stage is done
// A tool released short of its spot is not moved by the stage: its looping animation, played
// again, holds it at its place. Its step stays open. With easy touch (DragTool.h) every step goes
// by taps: the tool, then its spot; the hand (or her hair), then her hair to scrub by itself.
#pragma once

#include <cstdint>
#include <string>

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

class GrownUpCheck;

class GamePlaySceneHairSpa : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "Spa.csb";
    static constexpr const char* kHintFile = "indication.csb";
    static constexpr const char* kRateUsFile = "rateUs.csb";
    static constexpr const char* kGirlFileSuffix = "_Spa.csb";

    static constexpr const char* kFoamParticles = "particles/spa_shampoo.plist";
    static constexpr const char* kExplosion = "particles/explosionN.plist";
    static constexpr const char* kScrubbedBurst = "particles/expN1.plist";
    static constexpr const char* kShowerBurst = "particles/explosion4.plist";
    static constexpr const char* kEndScene = "particles/endScene.plist";

    static constexpr const char* kSoapSound = "sounds/soap.mp3";
    static constexpr const char* kCompletionSound = "sounds/completion.mp3";
    static constexpr const char* kShampooSound = "sounds/shampoo.mp3";
    static constexpr const char* kDropSound = "sounds/drop.mp3";
    static constexpr const char* kShowerSound = "sounds/shower.mp3";
    static constexpr const char* kShowerSpeakSound = "sounds/showerSpeak.mp3";
    static constexpr const char* kPopupSound = "sounds/popup-come.mp3";
    // The rate-us panel's question, spoken as it comes up (a voice line).
    static constexpr const char* kRateQuestionSound = "sounds/rateQuestion.mp3";
    static constexpr const char* kDryerSound = "sounds/dryer.mp3";
    static constexpr const char* kCongratulationSound = "sounds/congratulation2.mp3";

    // The store page "rateUs1" opens: this prefix and the app's store id (a build setting).
    static constexpr const char* kStoreLinkPrefix = "market://details?id=";
    static const char* storeAppId();
    static std::string storeLink();
    // Whether "rateUs1" asks the grown-up check before the store opens (a build setting, on by
    // default).
    static bool asksGrownUp();

    static constexpr engine::Vec2 kFoamParticleSpot{380, 725};
    static constexpr float kHandGlideSeconds = 0.5f;
    // The hand showing the scrubbing while it waits: a pause at rest, the way onto the middle of
    // her hair, the rubs to and fro about it (each this long, this far), and back.
    static constexpr int kScrubHintTag = 0x5348;
    static constexpr engine::Vec2 kScrubHintSwing{30, 12};
    static constexpr int kScrubHintRubs = 6;
    static constexpr float kScrubHintPause = 0.6f;
    static constexpr float kScrubHintTravel = 0.6f;
    static constexpr float kScrubHintRub = 0.2f;
    static constexpr float kHandSettleSeconds = 0.5f;
    // Overlapping scrubbing moves per scrubbing sound and foam burst.
    static constexpr int kScrubSoundEvery = 20;
    // The foam builds up by one per overlapping move to this opacity; the move after completes.
    static constexpr std::uint8_t kFoamGoal = 200;
    static constexpr std::uint8_t kFull = 255;

    // Made by the character selection stage when the player has chosen a girl.
    static engine::Scene* createScene();
    static GamePlaySceneHairSpa* create();

    bool init() override;
    void onEnterTransitionDidFinish() override;

    // --- what the stage works with (the scene graph owns every node) ---
    engine::Node* girl() const { return m_girl; }
    int girlNumber() const { return m_girlNumber; }
    engine::Node* foam() const { return m_foam; }
    engine::Node* dust() const { return m_dust; }
    engine::Node* bubbles() const { return m_bubbles; }
    engine::Node* shampoo() const { return m_shampoo; }
    engine::Node* shampooSpot() const { return m_shampooSpot; }
    engine::Node* scrubbingHand() const { return m_scrubbingHand; }
    // Where the scrubbing hand rests, as the layout places it (in "pointingHand"'s space): it
    // glides back there when the finger lets go.
    engine::Vec2 handRest() const { return m_handRest; }
    engine::Node* hairArea() const { return m_hairArea; }
    engine::Node* shower() const { return m_shower; }
    engine::Node* showerSpot() const { return m_showerSpot; }
    engine::Node* dryer() const { return m_dryer; }
    engine::Node* dryerSpot() const { return m_dryerSpot; }
    engine::Node* rateUsPanel() const { return m_rateUsPanel; }
    engine::Node* laterButton() const { return m_laterButton; }
    engine::Node* rateButton() const { return m_rateButton; }
    engine::Timeline* girlTimeline() const { return m_girlTimeline; }
    engine::Timeline* hintTimeline() const { return m_hintTimeline; }
    engine::Timeline* rateUsTimeline() const { return m_rateUsTimeline; }
    GrownUpCheck* grownUpCheck() const { return m_grownUpCheck; }

    bool shampooEnabled() const { return m_shampooEnabled; }
    bool handEnabled() const { return m_handEnabled; }
    bool showerEnabled() const { return m_showerEnabled; }
    bool dryerEnabled() const { return m_dryerEnabled; }
    bool rateUsShown() const { return m_rateUsShown; }
    bool draggingShampoo() const { return m_draggingShampoo; }
    bool scrubbing() const { return m_scrubbing; }
    bool draggingShower() const { return m_draggingShower; }
    bool draggingDryer() const { return m_draggingDryer; }
    std::int32_t scrubCount() const { return m_scrubCount; }

private:
    GamePlaySceneHairSpa();

    void lookUpGirl();
    void lookUpTools();
    void enterStage() override;
    bool onStageTouchBegan(const StageTouch& touch) override;
    void pickUpShampoo();
    void pickUpShower();
    void pickUpDryer();
    void pickUpHand();
    // The scrubbing step opens: the hand can be taken and shows on its own what to do.
    void offerHand();
    // One move of the tool in hand to `p`; the release of a drag; easy touch's taps (DragTool.h).
    void moveTools(engine::Vec2 p);
    void releaseTools();
    bool easyTap(engine::Vec2 p) override;
    void onStageTouchMoved(const StageTouch& touch) override;
    void onStageTouchEnded(const StageTouch& touch) override;

    // --- the timed chains of the steps ---
    void pourShampoo();
    void finishScrubbing();
    void runShower();
    // Either button: the panel goes and the dryer step opens 0.2 s later.
    void closeRateUs();
    void runDryer();
    // "rateUs1": the store page, behind the grown-up check when the build asks for it.
    void openStorePage();

    engine::Node* m_girl = nullptr;
    int m_girlNumber = 0;
    engine::Node* m_foam = nullptr;
    engine::Node* m_dust = nullptr;
    engine::Node* m_bubbles = nullptr;
    engine::Node* m_shampoo = nullptr;
    engine::Node* m_shampooSpot = nullptr;
    engine::Node* m_pointingHand = nullptr;
    engine::Node* m_scrubbingHand = nullptr;
    engine::Vec2 m_handRest;
    engine::Node* m_hairArea = nullptr;
    engine::Node* m_shower = nullptr;
    engine::Node* m_showerSpot = nullptr;
    engine::Node* m_dryer = nullptr;
    engine::Node* m_dryerSpot = nullptr;
    engine::Node* m_rateUsPanel = nullptr;
    engine::Node* m_laterButton = nullptr;
    engine::Node* m_rateButton = nullptr;
    GrownUpCheck* m_grownUpCheck = nullptr;       // owned by the layer while it is up
    engine::Timeline* m_girlTimeline = nullptr;   // runs on the girl's node
    engine::Timeline* m_hintTimeline = nullptr;   // runs on the stage layout's root
    engine::Timeline* m_rateUsTimeline = nullptr; // runs on the stage layout's root

    // Held from set-up until the entry adds them.
    engine::RefPtr<engine::ParticleSystem> m_foamParticles;
    engine::RefPtr<engine::ParticleSystem> m_explosion;
    engine::RefPtr<engine::ParticleSystem> m_scrubbedBurst;
    engine::RefPtr<engine::ParticleSystem> m_showerBurst;
    engine::RefPtr<engine::ParticleSystem> m_endScene;

    bool m_shampooEnabled = false;
    bool m_handEnabled = false;
    bool m_showerEnabled = false;
    bool m_dryerEnabled = false;
    bool m_rateUsShown = false;
    bool m_draggingShampoo = false;
    bool m_scrubbing = false;
    bool m_draggingShower = false;
    bool m_draggingDryer = false;
    std::int32_t m_scrubCount = 0;
};

} // namespace salon
