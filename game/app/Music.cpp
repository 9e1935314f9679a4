// The sound and scene helper.
#include "game/app/Music.h"

#include "engine/actions/Actions.h"
#include "engine/actions/Ease.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "game/app/Flags.h"
#include "game/app/Settings.h"

namespace salon {
namespace {
constexpr float kEffectPitch = 1.0f;
constexpr float kEffectPan = 0.0f;
constexpr float kEffectGain = 1.0f;

// The sound button's press bounce; a new press replaces a bounce still running.
constexpr int kPressActionTag = 0x50D;
constexpr float kPressScale = 0.8f;
// Length of each half, so a full bounce takes 0.4 s.
constexpr float kPressSeconds = 0.2f;

engine::AudioEngine& audio() { return engine::AudioEngine::instance(); }
} // namespace

// Touches the volume only and starts no track, so a scene that wants music still has to call
// playbackGroundMusic.
Music::Music() : m_soundOn(Flags::soundState.get()) { audio().setBackgroundMusicVolume(m_soundOn ? 1.0f : 0.0f); }

// --- music ---

void Music::playbackGroundMusic(std::string_view file) {
    engine::log("sound is on?? %d", m_soundOn ? 1 : 0);
    if (m_soundOn) audio().playBackgroundMusic(file, true);
}

// Goes straight to the audio engine: neither the switch nor the stored "soundState" is asked or
// changed.
void Music::setbackGroundMusicVolume(float volume) { audio().setBackgroundMusicVolume(volume); }

void Music::stopbackGroundMusic() {
    if (m_soundOn) audio().stopBackgroundMusic();
}

bool Music::isBackGroundMusicPlaying() const { return audio().isBackgroundMusicPlaying(); }

// --- effects ---

engine::EffectId Music::playEffect(std::string_view file, bool loop) {
    // With the voice off in the parents' corner, a spoken line plays its take without words, or
    // nothing (no id).
    const std::string_view playable = Settings::playable(file);
    // Callers that keep the id must expect 0 here, meaning that nothing was started.
    if (playable.empty()) return 0;
    return audio().playEffect(playable, loop, kEffectPitch, kEffectPan, kEffectGain);
}

void Music::stopAllEffect() { audio().stopAllEffects(); }
void Music::pauseEffect(engine::EffectId id) { audio().pauseEffect(id); }
void Music::resumeEffect(engine::EffectId id) { audio().resumeEffect(id); }
void Music::stopEffect(engine::EffectId id) { audio().stopEffect(id); }

// The id of the delayed effect is not handed back, so once it sounds it can't be stopped singly
// through stopEffect; stopAllEffect still reaches it.
void Music::playEffectWithDelay(std::string file, float delay, engine::Layer* layer) {
    if (!layer) return;
    layer->runAction(
        engine::Sequence::create({engine::Wait::create(delay), engine::CallBack::create([file = std::move(file)] {
                                      // Asked when the delay ends, not when the effect is ordered,
                                      // so a voice setting changed during the wait still counts.
                                      const std::string_view playable = Settings::playable(file);
                                      if (playable.empty()) return;
                                      audio().playEffect(playable, false, kEffectPitch, kEffectPan, kEffectGain);
                                  })}));
}

// --- sound button ---

void Music::addSoundButton(engine::Vec2 position, engine::Layer* layer) {
    if (!layer) return;
    // One picture serves as normal and pressed picture: the item shows its normal picture
    // while pressed when it has no pressed picture of its own.
    const char* picture = m_soundOn ? kSoundOnPicture : kSoundOffPicture;
    // The call-back holds a bare `this`, so the helper has to live as long as the button can be
    // pressed. Passing the layer that carries this helper ties the two lifetimes together.
    m_soundButton = engine::MenuItemImage::create(picture, "",
                                                  [this](engine::Node* sender) { menuSoundCallback(sender); });
    m_soundButton->setPosition(position);
    m_soundMenu = engine::Menu::create({m_soundButton});
    // With the menu at the origin, the button's position inside it reads as layer coordinates.
    m_soundMenu->setPosition(0, 0);
    layer->addChild(m_soundMenu, kSoundMenuZOrder);
}

void Music::menuSoundCallback(engine::Node* sender) {
    if (sender && sender == m_soundButton) toggleSound();
}

void Music::toggleSound() {
    // Read once, so the log line and the decision below rest on the same value.
    const bool touchOpen = isSceneTouchEnable();
    if (m_soundButton) {
        // Two bounces at once would both drive the button's scale. The new one ends at the
        // absolute scale 1, so a press that cuts into a running bounce leaves no lasting shrink.
        m_soundButton->stopActionByTag(kPressActionTag);
        engine::Action* press = m_soundButton->runAction(
            engine::Sequence::create({engine::easeCubicInOut(engine::ScaleTo::create(kPressSeconds, kPressScale)),
                                      engine::easeCubicInOut(engine::ScaleTo::create(kPressSeconds, 1.0f))}));
        press->setTag(kPressActionTag);
    }
    engine::log("is touch :: %d", touchOpen ? 1 : 0);
    // With the gate closed the player still sees the bounce, but the switch, the store, the volume
    // and the picture stay as they were.
    if (!touchOpen) return;

    if (!m_soundOn) {
        // The stored flag and m_soundOn change together: this helper goes by the member, while the
        // helper of the next scene starts from the flag.
        Flags::soundState.set(true);
        m_soundOn = true;
        // The volume was left at 0 by the constructor or by the last switching off, so it is
        // raised before the track starts.
        audio().setBackgroundMusicVolume(1.0f);
        engine::log("sound on call");
        engine::log("sound is on?? %d", 1);
        audio().playBackgroundMusic(kMusicTrack, true);
        showSoundPicture(kSoundOnPicture);
    } else {
        Flags::soundState.set(false);
        m_soundOn = false;
        // Muted, not stopped: turning music on again restarts the track.
        audio().setBackgroundMusicVolume(0.0f);
        engine::log("sound off call");
        showSoundPicture(kSoundOffPicture);
    }
}

void Music::showSoundPicture(const char* picture) {
    // Before addSoundButton there is no button to change, yet toggleSound may still flip the
    // switch.
    if (m_soundButton) m_soundButton->setNormalImage(picture);
}

void Music::showSoundBtn() {
    if (!m_soundMenu) return;
    m_soundMenu->setVisible(true);
    // Visibility and enabling go together, so that a hidden button takes no touches and a shown
    // one answers them.
    m_soundMenu->setEnabled(true);
}

void Music::hideSoundBtn() {
    if (!m_soundMenu) return;
    m_soundMenu->setVisible(false);
    m_soundMenu->setEnabled(false);
}

// --- touch gate ---

void Music::enableSceneTouch() { Flags::touchState.set(true); }
// The gate is a shared flag, not a member of this helper, so closing it also holds for other
// layers until enableSceneTouch is called.
void Music::disableSceneTouch() { Flags::touchState.set(false); }
bool Music::isSceneTouchEnable() const { return Flags::touchState.get(); }

// --- scene change ---

void Music::runScene(engine::Scene* next) {
    engine::Director::instance().replaceSceneWithFade(next, kSceneFadeSeconds, engine::Color3B::black());
}

void Music::runWithInterScene(engine::Scene* next) { runScene(next); }

// --- node animations ---

// With calm motion on (the parents' corner) the pulses and shakes run slower and swing less.
void Music::scaleUpDown(engine::Node* node, float time, float scale1, float scale2) {
    if (!node) return;
    time = Settings::pulseTime(time);
    // scale2 is the size the node rests at between pulses; it goes in as the reference and is not
    // itself changed.
    scale1 = Settings::pulseScale(scale1, scale2);
    // The ease spans the whole sequence, waits included, so single steps don't keep an even `time`
    // each. A round still lasts four times the adjusted value: 0.3 gives 1.2 s.
    node->runAction(engine::RepeatForever::create(engine::easeBounceInOut(
        engine::Sequence::create({engine::Wait::create(time), engine::ScaleTo::create(time, scale1),
                                  engine::Wait::create(time), engine::ScaleTo::create(time, scale2)}))));
}

void Music::shakeNodeEase(engine::Node* node, float dx, float dy, float time) {
    if (!node) return;
    time = Settings::shakeTime(time);
    dx = Settings::shakeSwing(dx);
    dy = Settings::shakeSwing(dy);
    // The second move undoes the first, so the node does not drift over many rounds. Stopping the
    // action midway leaves it off its starting place.
    node->runAction(engine::RepeatForever::create(engine::easeExponentialInOut(
        engine::Sequence::create({engine::MoveBy::create(time, {dx, dy}), engine::MoveBy::create(time, {-dx, -dy})}))));
}

void Music::shakeNode(engine::Node* node, float dx, float dy, float time) {
    if (!node) return;
    time = Settings::shakeTime(time);
    dx = Settings::shakeSwing(dx);
    dy = Settings::shakeSwing(dy);
    // Without an ease the node moves at constant speed and turns sharply at both ends.
    node->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::MoveBy::create(time, {dx, dy}), engine::MoveBy::create(time, {-dx, -dy})})));
}

void Music::eyeBlink(engine::Node* node, float openTime) {
    if (!node) return;
    // A round lasts openTime plus 5.1 s: an openTime of 2 gives 7.1 s. The calm motion setting is
    // not asked here.
    node->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::FadeIn::create(0.05f), engine::Wait::create(openTime),
                                  engine::FadeOut::create(0.05f), engine::Wait::create(5.0f)})));
}

} // namespace salon
