// The stand-in for the dress-up stage.
#include "game/scenes/DressUpPlaceholder.h"

#include <new>

#include "engine/base/Log.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Sprite.h"
#include "game/app/GirlChoice.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"

namespace salon {

// Builds a stage that only shows a picture: init() sets up the frame, reads the selected girl
// once, then adds the backdrop and her layout with its looping idle.
engine::Scene* DressUpPlaceholder::createScene() { return plainSceneOf<DressUpPlaceholder>(); }

DressUpPlaceholder* DressUpPlaceholder::create() { return initOrDiscard(new (std::nothrow) DressUpPlaceholder()); }

DressUpPlaceholder::DressUpPlaceholder()
    : StageLayer(StageFrames::dressUp, {.home = &GamePlaySceneLevelSelection::createScene}) {}

bool DressUpPlaceholder::init() {
    if (!initFrame()) return false;
    const GirlChoice girl = selectedGirl();
    m_girlNumber = girl.fileNumber;
    engine::log("DressUpPlaceholder stands in for the dress-up stage (girl %d)", m_girlNumber);

    m_backdrop = engine::Sprite::create(kBackdrop);
    m_backdrop->setPosition(320, 480);
    // Backdrop and girl share one z-order, so only the order of adding tells them apart; keep the
    // backdrop first.
    addChild(m_backdrop, frame().layoutZOrder);

    // Her idle layout from the title, breathing.
    m_girl = engine::Layout::loadNode(girl.girlFile(".csb"));
    // Her layout and its timeline are both optional: without the first the stage opens with no
    // girl, without the second she stands still, and init() still succeeds.
    if (m_girl) {
        m_girl->setPosition(kGirlSpot);
        addChild(m_girl, frame().layoutZOrder);
        if (engine::Timeline* idle = engine::Layout::loadTimeline(girl.girlFile(".csb"))) {
            m_girl->runAction(idle);
            idle->play("ani1", true);
        }
    }
    return true;
}

} // namespace salon
