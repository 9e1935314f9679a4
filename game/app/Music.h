// The sound and scene helper that every scene layer carries as its second base: the music
// switch and the sound button, sound effects, the touch gate, the fading scene change and a
// few looping node animations.
//
//   class MyStage : public engine::Layer, public salon::Music { ... };
//   // in the stage's entry:
//   addSoundButton(580, 790, this);
//   // in a touch handler:
//   if (!isSceneTouchEnable()) return false;
//   playEffect("sounds/selection.mp3", false);
//   runScene(NextStage::createScene());
//
// The helper keeps no scene of its own: it works on the layer that carries it and on the
// engine's audio engine, director and key-value store. Constructing it re-applies the stored
// music switch ("soundState") to the music that already plays, so a switch turned off on one
// scene stays off on the next. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Geometry.h"

namespace engine {
class Layer;
class Menu;
class MenuItemImage;
class Node;
class Scene;
} // namespace engine

namespace salon {

class Music {
public:
    // The track the sound button starts when the player turns music on.
    static constexpr const char* kMusicTrack = "bg.mp3";
    static constexpr const char* kSoundOnPicture = "soundOn.png";
    static constexpr const char* kSoundOffPicture = "soundOff.png";
    // Seconds of the fade through black between scenes.
    static constexpr float kSceneFadeSeconds = 0.5f;
    // Local z-order of the sound menu in its layer.
    static constexpr int kSoundMenuZOrder = 1;

    // Reads "soundState" and sets the music volume to 1 (on) or 0 (off).
    Music();
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;
    ~Music() = default;

    // --- music ---
    // Logs "sound is on?? %d"; starts `file` looping from its beginning when the switch is on.
    void playbackGroundMusic(std::string_view file);
    void setbackGroundMusicVolume(float volume);
    // Stops the music, but only while the switch is on (a muted track keeps running).
    void stopbackGroundMusic();
    bool isBackGroundMusicPlaying() const;
    bool isSoundOn() const { return m_soundOn; }

    // --- effects (they play whatever the music switch says) ---
    engine::EffectId playEffect(std::string_view file, bool loop = false);
    void stopAllEffect();
    void pauseEffect(engine::EffectId id);
    void resumeEffect(engine::EffectId id);
    void stopEffect(engine::EffectId id);
    // Plays `file` once after `delay` seconds, as an action on `layer` (stopping the layer's
    // actions cancels it). The name is copied, so any string may be passed.
    void playEffectWithDelay(std::string file, float delay, engine::Layer* layer);

    // --- sound button ---
    // Adds to `layer`, at z-order 1, a one-item menu at (0, 0) holding the sound button at
    // `position` (layer coordinates), showing the picture of the current switch. A touch on the
    // button is taken by the menu and never reaches the layer's own touch listener.
    void addSoundButton(engine::Vec2 position, engine::Layer* layer);
    void addSoundButton(float x, float y, engine::Layer* layer) { addSoundButton(engine::Vec2{x, y}, layer); }
    // The button's call-back: toggles the sound when `sender` is this helper's button.
    void menuSoundCallback(engine::Node* sender);
    // Bounces the button; with the touch gate open, flips the switch (stored at once), mutes
    // or unmutes the music (turning on restarts "bg.mp3") and changes the button's picture.
    void toggleSound();
    // Show / hide (and enable / disable) the sound button; nothing before addSoundButton.
    void showSoundBtn();
    void hideSoundBtn();
    engine::MenuItemImage* soundButton() const { return m_soundButton; }
    engine::Menu* soundMenu() const { return m_soundMenu; }

    // --- touch gate ("touchState"): the first test of every touch-began handler ---
    void enableSceneTouch();
    void disableSceneTouch();
    bool isSceneTouchEnable() const;

    // --- scene change: both replace the running scene through the 0.5 s fade through black ---
    void runScene(engine::Scene* next);
    void runWithInterScene(engine::Scene* next);

    // --- looping node animations (they run until the node's actions are stopped) ---
    // Wait `time`, scale to `scale1` over `time`, wait, scale to `scale2`; the whole eased
    // bounce in-out. The stages pulse their next button with (0.3, 1.1, 1).
    void scaleUpDown(engine::Node* node, float time, float scale1, float scale2);
    // Move by (dx, dy) and back, each over `time`; the pair eased exponential in-out.
    void shakeNodeEase(engine::Node* node, float dx, float dy, float time);
    void shakeNode(engine::Node* node, float dx, float dy, float time);
    // Fade in 0.05 s, stay `openTime`, fade out 0.05 s, stay away 5 s.
    void eyeBlink(engine::Node* node, float openTime);

private:
    void showSoundPicture(const char* picture);

    bool m_soundOn = true;
    engine::MenuItemImage* m_soundButton = nullptr; // owned by the scene graph
    engine::Menu* m_soundMenu = nullptr;            // owned by the scene graph
};

} // namespace salon
