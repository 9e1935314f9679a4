// The stand-in for the hair colour stage.
#include "game/scenes/HairColorPlaceholder.h"

#include <new>

#include "engine/base/Log.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Sprite.h"
#include "game/app/GirlChoice.h"
#include "game/scenes/MainMenu.h"

namespace salon {
namespace {
// The hair colour's row, without the next button (there is nothing to go on to yet).
constexpr StageFrame kPlaceholderFrame = [] {
    StageFrame frame = StageFrames::hairColor;
    frame.nextButton.reset();
    return frame;
}();
} // namespace

engine::Scene* HairColorPlaceholder::createScene() { return plainSceneOf<HairColorPlaceholder>(); }

HairColorPlaceholder* HairColorPlaceholder::create() { return initOrDiscard(new (std::nothrow) HairColorPlaceholder()); }

HairColorPlaceholder::HairColorPlaceholder() : StageLayer(kPlaceholderFrame, {.home = &MainMenu::createScene}) {}

bool HairColorPlaceholder::init() {
    if (!initFrame()) return false;
    const GirlChoice girl = selectedGirl();
    m_girlNumber = girl.fileNumber;
    engine::log("HairColorPlaceholder stands in for the hair colour stage (girl %d)", m_girlNumber);

    if (engine::Sprite* backdrop = engine::Sprite::create(kBackdrop)) {
        backdrop->setPosition(320, 480);
        addChild(backdrop, 0);
    }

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

void HairColorPlaceholder::enterStage() {
    if (m_girl) addChild(m_girl, frame().layoutZOrder);
}

} // namespace salon
