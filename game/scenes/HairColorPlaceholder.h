// Stands in for the hair colour stage until that stage exists: the hair cut's next button leads
// here. It shows the hair colour backdrop with the chosen girl (through the one girl mapping,
// GirlChoice.h), the sound button and the home button back to the title, on the hair colour's
// row of the stage frame, and logs that it is a stand-in. It has no next button: the make-up
// stage is not reachable from here.
#pragma once

#include "game/app/StageLayer.h"

namespace engine {
class Scene;
} // namespace engine

namespace salon {

class HairColorPlaceholder : public StageLayer {
public:
    static constexpr const char* kBackdrop = "scenes/haircolor/bg.png";
    static constexpr engine::Vec2 kGirlSpot{300, 120};

    static engine::Scene* createScene();
    static HairColorPlaceholder* create();

    bool init() override;

    // The girl shown: 1, 2 or 3 (the number in her file names).
    int girlNumber() const { return m_girlNumber; }

private:
    HairColorPlaceholder();
    void enterStage() override;

    engine::Node* m_girl = nullptr;
    int m_girlNumber = 0;
};

} // namespace salon
