// The stand-in for the hair cut stage.
#include "game/scenes/HairCutPlaceholder.h"

#include <new>

#include "engine/base/Log.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Sprite.h"
#include "game/app/GirlChoice.h"
#include "game/scenes/MainMenu.h"

namespace salon {
namespace {
// The hair cut's row, without the next button (there is nothing to go on to yet).
constexpr StageFrame kPlaceholderFrame = [] {
    StageFrame frame = StageFrames::hairCut;
    frame.nextButton.reset();
    return frame;
}();
} // namespace

engine::Scene* HairCutPlaceholder::createScene() { return plainSceneOf<HairCutPlaceholder>(); }

HairCutPlaceholder* HairCutPlaceholder::create() { return initOrDiscard(new (std::nothrow) HairCutPlaceholder()); }

HairCutPlaceholder::HairCutPlaceholder() : StageLayer(kPlaceholderFrame, {.home = &MainMenu::createScene}) {}

bool HairCutPlaceholder::init() {
    if (!initFrame()) return false;
    const GirlChoice girl = selectedGirl();
    m_girlNumber = girl.fileNumber;
    engine::log("HairCutPlaceholder stands in for the hair cut stage (girl %d)", m_girlNumber);

    engine::Sprite* backdrop = engine::Sprite::create(kBackdrop);
    backdrop->setPosition(320, 480);
    addChild(backdrop, 0);

    // Her idle layout from the title, breathing.
    m_girl = engine::Layout::loadNode(girl.girlFile(".csb"));
    if (m_girl) {
        m_girl->setPosition(kGirlSpot);
        if (engine::Timeline* idle = engine::Layout::loadTimeline(girl.girlFile(".csb"))) {
            m_girl->runAction(idle);
            idle->play("ani1", true);
        }
    }
    return true;
}

void HairCutPlaceholder::enterStage() {
    if (m_girl) addChild(m_girl, frame().layoutZOrder);
}

} // namespace salon
