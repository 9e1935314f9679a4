// The interstitial loading step.
#include "game/app/loadAd.h"

#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"
#include "game/app/Root.h"

namespace salon {

// Both pointers are kept as plain members without taking a reference, and the delayed call-backs
// use them later, so host and menu must outlive the step. They are stored first because
// showImage() takes no arguments and reads them; with a null host it returns before any flag, menu
// or ad call is touched.
void loadAd::loadInterAd(engine::Layer* host, engine::Menu* menu) {
    m_hostLayer = host;
    m_hostMenu = menu;
    showImage();
}

void loadAd::showImage() {
    if (!m_hostLayer) return;

    m_overlayBackground = engine::Sprite::create(kBackgroundPicture);
    m_overlayBackground->setPosition(0, 0);
    // With the anchor and position both at zero, the panel's lower left corner lies on the host's
    // origin, so m_barSpot, worked out from the visible size, serves its children unchanged.
    m_overlayBackground->setAnchorPoint({0, 0});
    m_hostLayer->addChild(m_overlayBackground, kOverlayZOrder);
    m_overlayBackground->setVisible(false);

    Flags::bigBannerLoad.set(false);
    if (m_hostMenu) m_hostMenu->setEnabled(false);
    Root::shared()->loadAds(kInterstitialKind);

    // Centred, 16 % of the visible height above the bottom.
    const engine::Size visible = engine::Director::instance().visibleSize();
    // For a visible size of 640 x 960 this gives x = 320 and y = 480 - 326.4 = 153.6.
    m_barSpot = {visible.width * 0.5f, visible.height * 0.5f + visible.height * -34.0f / 100.0f};

    Flags::isOnLoading.set(true);
    m_hostLayer->setScaleY(1.0f);

    m_strip = engine::Sprite::create(kStripPicture);
    m_strip->setPosition(m_barSpot);
    m_overlayBackground->addChild(m_strip, kStripZOrder);

    m_progressBar = engine::ProgressTimer::create(engine::Sprite::create(kBarPicture));
    m_progressBar->setPosition(m_barSpot);
    m_progressBar->setBarChangeRate({1, 0});
    m_progressBar->setMidpoint({0, 0.5f});
    m_progressBar->setPercentage(0);
    m_overlayBackground->addChild(m_progressBar, kBarZOrder);

    const int useCase = Flags::useCase.get();
    // Whatever another writer left in "load", the fill time read back is 0.
    Flags::load.set(0);
    const int fillSeconds = Flags::load.get();
    (void)Flags::show.get();

    if (useCase != 1 && useCase != 2) return;

    m_progressBar->runAction(engine::Sequence::create({
        engine::Wait::create(kBarStartDelay),
        engine::ProgressTo::create(static_cast<float>(fillSeconds), 100.0f),
        engine::CallBack::create([] {
            Flags::isOnLoading.set(false);
            engine::log("i am back form hell");
        }),
        engine::Wait::create(kHoldAfterFull),
        engine::CallBack::create([this] { takeDown(); }),
    }));
    // Runs on the host layer rather than the bar, so removing the panel cannot cancel the request
    // to show the ad.
    engine::TimedChain::run(m_hostLayer, {{kShowDelay, [] { Root::shared()->showAds(kInterstitialKind); }}});
}

void loadAd::takeDown() {
    // The call-back runs on the bar, inside the panel: the engine keeps the running call-back
    // alive while its node goes.
    if (m_overlayBackground) m_overlayBackground->removeFromParent(true);
    // Removing the background releases the strip and bar with it, so all three pointers are
    // cleared together; a repeated call then skips the removal.
    m_overlayBackground = nullptr;
    m_strip = nullptr;
    m_progressBar = nullptr;
    if (m_hostMenu) m_hostMenu->setEnabled(true);
    Flags::bigBannerLoad.set(true);
}

} // namespace salon
