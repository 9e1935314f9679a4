// The hair colour stage: the chosen girl with a big colour bottle, a mixing jug and a brush. The
// player taps the bottle (a grid of six colours comes in, each a bottle with her face on the
// label), one colour (bottle, mixture and her new hair take it), the jug (it mixes), the bottle
// again (it pours), the brush (a loaded brush is left ready), then picks up the loaded brush and
// paints her hair until the new colour has faded in; a celebration follows and the next button
// pulses. Home leads to the title and next to the make-up stage at any moment.
//
// Built on the stage frame (StageLayer.h, row StageFrames::hairColor: ads hidden, buttons on the
// right, touch sparkle) and the shared drag helper (DragTool.h). The stage layout
// "Hair_color_g1.csb" holds all three girls; the chosen one (GirlChoice.h) is made visible and her
// own timeline file runs on her node. Her pictures come from folders of her number g:
// "bottle/g/k.png", "mixture/g/k.png" and "hair/g/k.png" for colour k = 1..6. The poured stream
// ("pourStream") and the drops splashing in the bowl ("particles/explosion1.plist") are drawn in
// white and greys and take colour k as a tint when it is chosen.
//
// Step chain, each step opened by a flag that the end of the previous timed sequence sets and
// closed by its own tap:
//   intro     1 s breathing, 2 s the bottle hint and the bottle answers
//   grid      bottle: the grid comes in, the six cells answer 1.2 s later
//   colour    cell k: the three pictures take colour k, the grid leaves, the jug answers at 1.7 s
//   mix       jug: it works, the mixture shows (50, 100), the bottle answers at 5.16 s
//   pour      bottle: it pours (mixture 155), the brush answers at 4.1 s
//   brush     brush: it dips into the bowl (from 1 s); at 3.67 s it rests loaded (mixture 255)
//             and can be picked up, and the pointer hint shows it. A finger that tapped the brush
//             and is still down then picks it up where it is and paints
//   paint     every move of the carried brush over "hairDummy" raises the new hair by 1; the
//             move that finds it at 200 completes. Lifting the finger sends the brush back to
//             rest, but painting stays on: a later drag started anywhere colours with the
//             (hidden) brush, so small fingers that miss the brush still get there. With easy
//             touch (DragTool.h) a tap on her hair paints by itself.
//   done      new hair opaque, old hair hidden, bursts, sounds, the next button pulses
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/ParticleSystem.h"
#include "game/app/DragTool.h"
#include "game/app/StageLayer.h"

namespace engine {
class Node;
class Scene;
class Sprite;
class Timeline;
} // namespace engine

namespace salon {

class GamePlaySceneHairColor : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "Hair_color_g1.csb";
    static constexpr int kColourCount = 6;

    static constexpr const char* kGridBurst = "particles/explosionN.plist";
    static constexpr const char* kColourBurst = "particles/expN1.plist";
    static constexpr const char* kMixedBurst = "particles/explosion4.plist";
    static constexpr const char* kPouredBurst = "particles/explosion1.plist";
    static constexpr const char* kColouredBurst = "particles/explosion_1.plist";
    static constexpr const char* kEndScene = "particles/endScene.plist";

    static constexpr const char* kRubbingSound = "sounds/rubbing.mp3";
    static constexpr const char* kCompletionSound = "sounds/completion.mp3";
    static constexpr const char* kCongratulationSound = "sounds/congratulation2.mp3";

    // Counted moves per rubbing sound.
    static constexpr int kRubbingEvery = 20;
    // The new hair rises while below this opacity; the move that finds it here completes.
    static constexpr std::uint8_t kColouredOpacity = 200;

    // Colour k's liquid as the mixture pictures show it (the ".liq" tone of palette ck in
    // haircolor.pics.json): the tint of what is poured. White for a number outside 1..6.
    static engine::Color3B pourTint(int colour);

    // The girl's own timeline file ("Breathing"), by her number: girl 1's name breaks the
    // pattern of the other two ("Hair_colorG1.csb", "char2_HairColor.csb", "char3_HairColor.csb").
    static std::string girlTimelineFile(int girlNumber);
    // "bottle/g/k.png", "mixture/g/k.png", "hair/g/k.png".
    static std::string bottlePicture(int girlNumber, int colour);
    static std::string mixturePicture(int girlNumber, int colour);
    static std::string hairPicture(int girlNumber, int colour);

    // Made by the hair cut's next button.
    static engine::Scene* createScene();
    static GamePlaySceneHairColor* create();

    bool init() override;
    void onEnterTransitionDidFinish() override;

    // --- what the stage works with (the scene graph owns every node) ---
    int girlIndex() const { return m_girlIndex; }
    engine::Node* girl() const { return m_girl; }
    engine::Timeline* girlTimeline() const { return m_girlTimeline; }
    engine::Sprite* bottle() const { return m_bottle; }
    engine::Node* jug() const { return m_jug; }
    engine::Node* brush() const { return m_brush; }
    engine::Node* loadedBrush() const { return m_loadedBrush; }
    engine::Node* carriedBrush() const { return m_carriedBrush; }
    // Where the carried brush goes, in the stage layout root's coordinates, as the layout places
    // the brushes: back to rest (the loaded brush's place) when the finger lifts, down to the
    // counter (the clean brush's place) when the colouring is done.
    engine::Vec2 brushRest() const { return m_brushRest; }
    engine::Vec2 brushHome() const { return m_brushHome; }
    engine::Node* grid() const { return m_grid; }
    engine::Sprite* colourCell(int colour) const;
    engine::Sprite* mixture() const { return m_mixture; }
    engine::Node* pourStream() const { return m_pourStream; }
    engine::Node* hairArea() const { return m_hairArea; }
    engine::Node* hair() const { return m_hair; }
    engine::Sprite* newHair() const { return m_newHair; }
    engine::ParticleSystem* gridBurst() const { return m_gridBurst.get(); }
    engine::ParticleSystem* colourBurst() const { return m_colourBurst.get(); }
    engine::ParticleSystem* mixedBurst() const { return m_mixedBurst.get(); }
    engine::ParticleSystem* pouredBurst() const { return m_pouredBurst.get(); }
    engine::ParticleSystem* colouredBurst() const { return m_colouredBurst.get(); }
    engine::ParticleSystem* endScene() const { return m_endScene.get(); }

    // --- the step flags ---
    bool bottleTapEnabled() const { return m_bottleTapEnabled; }
    bool colourEnabled(int colour) const;
    bool jugEnabled() const { return m_jugEnabled; }
    bool bottlePourEnabled() const { return m_bottlePourEnabled; }
    bool brushEnabled() const { return m_brushEnabled; }
    bool brushPickEnabled() const { return m_brushPickEnabled; }
    bool painting() const { return m_painting; }
    int rubCount() const { return m_rubCount; }

private:
    GamePlaySceneHairColor();

    void enterStage() override;
    void beforeLeaving() override;
    // Keeps the colour painted on her (any of it) in her makeover record.
    void recordColour();
    bool onStageTouchBegan(const StageTouch& touch) override;
    // One painting move to `p`; easy touch's taps (DragTool.h).
    void paintAt(engine::Vec2 p);
    bool easyTap(engine::Vec2 p) override;
    void onFingerMoved(const StageTouch& touch) override;
    void onFingerLifted(const StageTouch& touch) override;
    void onStageTouchMoved(const StageTouch& touch) override;
    void onStageTouchEnded(const StageTouch& touch) override;

    void lookUpTools();
    void lookUpGirl();

    // The timed sequences of the steps, each run on the layer from the tap.
    void openGrid();
    void chooseColour(int colour);
    void mix();
    void pour();
    void readyBrush();
    void pickUpBrush();
    // The move that finds the new hair at its goal.
    void completeColouring();

    void setAllColoursEnabled(bool enabled);
    void playMain(const char* animation, bool loop);
    void setMixtureOpacity(std::uint8_t opacity);

    int m_girlIndex = 0;
    engine::Node* m_girl = nullptr;
    engine::Timeline* m_girlTimeline = nullptr; // runs on her node
    engine::Sprite* m_bottle = nullptr;
    engine::Node* m_jug = nullptr;
    engine::Node* m_brush = nullptr;
    engine::Node* m_loadedBrush = nullptr;
    engine::Node* m_carriedBrush = nullptr;
    engine::Vec2 m_brushRest;
    engine::Vec2 m_brushHome;
    engine::Node* m_grid = nullptr;
    std::array<engine::Sprite*, kColourCount> m_colourCells{};
    engine::Sprite* m_mixture = nullptr;
    engine::Node* m_pourStream = nullptr;
    engine::Node* m_hairArea = nullptr;
    engine::Node* m_hair = nullptr;
    engine::Sprite* m_newHair = nullptr;
    // Held from set-up until the entry adds them.
    engine::RefPtr<engine::ParticleSystem> m_gridBurst;
    engine::RefPtr<engine::ParticleSystem> m_colourBurst;
    engine::RefPtr<engine::ParticleSystem> m_mixedBurst;
    engine::RefPtr<engine::ParticleSystem> m_pouredBurst;
    engine::RefPtr<engine::ParticleSystem> m_colouredBurst;
    engine::RefPtr<engine::ParticleSystem> m_endScene;

    bool m_bottleTapEnabled = false;
    std::array<bool, kColourCount> m_colourEnabled{};
    bool m_jugEnabled = false;
    bool m_bottlePourEnabled = false;
    bool m_brushEnabled = false;
    bool m_brushPickEnabled = false;
    bool m_painting = false;
    int m_rubCount = 0;
    // The finger that tapped the brush while it is still down, and where it is now.
    std::optional<int> m_heldFinger;
    engine::Vec2 m_heldAt;
};

} // namespace salon
