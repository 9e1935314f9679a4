// The character selection stage: three girls side by side after the title's "Play". Touching one
// stores the choice under "selecChar" (1, 2, 3 for "g1", "g2", "g3") and leads on to the hair
// spa with her; the home button goes back to the title. Its entry adds the exit dialog, whose
// creation opens the touch gate that the title's "Play" closed. Built on the stage frame
// (StageLayer.h), row StageFrames::selection.
#pragma once

#include "game/app/StageLayer.h"

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace salon {

class GamePlaySceneLevelSelection : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "Selection.csb";
    static constexpr const char* kIntroVoice = "sounds/choose_girl.mp3";
    static constexpr float kIntroDelay = 0.5f;

    // A plain scene holding one selection layer; none when the layer could not be made.
    static engine::Scene* createScene();
    // The make-up and dress-up stages' home button: marks the hand pointer's place for the
    // selection, then the selection.
    static engine::Scene* createFromHome();
    static GamePlaySceneLevelSelection* create();

    bool init() override;
    void onEnterTransitionDidFinish() override;

    engine::Node* firstGirl() const { return m_firstGirl; }
    engine::Node* secondGirl() const { return m_secondGirl; }
    engine::Node* thirdGirl() const { return m_thirdGirl; }

private:
    GamePlaySceneLevelSelection();

    // The girls, tested against the world point in the order "g1", "g2", "g3".
    bool onStageTouchBegan(const StageTouch& touch) override;
    void chooseGirl(int choice);

    engine::Node* m_firstGirl = nullptr;  // "g1"
    engine::Node* m_secondGirl = nullptr; // "g2"
    engine::Node* m_thirdGirl = nullptr;  // "g3"
};

} // namespace salon
