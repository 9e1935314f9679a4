// The interstitial loading step a stage runs on itself before an interstitial ad: it asks the
// host to load ad kind 2, lays out a loading panel with a progress bar (built hidden: what the
// player sees is the host's interstitial), asks the host to show the ad one action step later,
// and takes the panel down 0.2 s after the bar has filled. While it runs, the optional host
// menu is disabled and "isOnLoading" is true.
//
//   class GamePlaySceneHairCut : public engine::Layer, public salon::loadAd { ... };
//   void GamePlaySceneHairCut::onEnter() {
//       loadInterAd(this, nullptr);   // first thing in the entry
//       ...
//       Layer::onEnter();
//   }
//
// Flags: "BigBannerload" false at the start and true at take-down; "isOnLoading" true at the
// start and false when the bar is full; "load" written 0 and read back as the fill time (so the
// bar fills at once); "useCase" (default 2) must be 1 or 2 for the two timed sequences to run,
// any other value leaves the hidden panel in place, "isOnLoading" true and the menu disabled
// until the scene is left; "show" is read and not used.
//
// Timing at 30 frames per second, counted from the frame whose entry started the step (the
// actions take their first step on the next frame): frame +1 asks for showAds(2), fills the bar,
// writes "isOnLoading" false and logs "i am back form hell"; about 0.2 s (6 frames) later the
// panel is removed and "BigBannerload" is true.
#pragma once

#include "engine/base/Geometry.h"
#include "game/app/Music.h"

namespace engine {
class Layer;
class Menu;
class ProgressTimer;
class Sprite;
} // namespace engine

namespace salon {

class loadAd : public Music {
public:
    static constexpr const char* kBackgroundPicture = "promotion/Adloading/bg.png";
    static constexpr const char* kStripPicture = "promotion/Adloading/strip.png";
    static constexpr const char* kBarPicture = "promotion/Adloading/bar.png";
    static constexpr int kInterstitialKind = 2;
    static constexpr int kOverlayZOrder = 11;
    static constexpr int kStripZOrder = 3;
    static constexpr int kBarZOrder = 5;
    static constexpr float kBarStartDelay = 0.0001f;
    static constexpr float kHoldAfterFull = 0.2f;
    static constexpr float kShowDelay = 0.00001f;

    loadAd() = default;

    // Runs the step on `host` (the stage itself); `menu` may be nullptr.
    void loadInterAd(engine::Layer* host, engine::Menu* menu);
    // Builds the panel and starts the two sequences (called by loadInterAd).
    void showImage();

    // The panel while it is up (nullptr before the step and after take-down).
    engine::Sprite* overlayBackground() const { return m_overlayBackground; }
    engine::ProgressTimer* progressBar() const { return m_progressBar; }
    engine::Vec2 barSpot() const { return m_barSpot; }

private:
    void takeDown();

    engine::Layer* m_hostLayer = nullptr;
    engine::Menu* m_hostMenu = nullptr;
    engine::Sprite* m_overlayBackground = nullptr; // owned by the host layer
    engine::Sprite* m_strip = nullptr;             // owned by the overlay background
    engine::Vec2 m_barSpot;
    engine::ProgressTimer* m_progressBar = nullptr; // owned by the overlay background
};

} // namespace salon
