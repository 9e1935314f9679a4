// Stands in for the dress-up stage until that stage exists: the make-up stage's next button leads
// here. It shows the dress-up backdrop with the chosen girl (through the one girl mapping,
// GirlChoice.h), on the dress-up's row of the stage frame (loading step, sound button, home
// button back to the character selection, exit dialog), and logs that it is a stand-in.
#pragma once

#include "game/app/StageLayer.h"

namespace engine {
class Scene;
} // namespace engine

namespace salon {

class DressUpPlaceholder : public StageLayer {
public:
    static constexpr const char* kBackdrop = "scenes/dressup/bg.png";
    static constexpr engine::Vec2 kGirlSpot{320, 120};

    static engine::Scene* createScene();
    static DressUpPlaceholder* create();

    bool init() override;

    // The girl shown: 1, 2 or 3 (the number in her file names).
    int girlNumber() const { return m_girlNumber; }

private:
    DressUpPlaceholder();

    engine::Node* m_backdrop = nullptr;
    engine::Node* m_girl = nullptr;
    int m_girlNumber = 0;
};

} // namespace salon
