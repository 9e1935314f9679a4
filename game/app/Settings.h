// The settings a grown-up chooses in the parents' corner, read where the game needs them: easy
// touch (taps instead of drags and rubs, see DragTool.h), the spoken lines, calm motion, and the
// music switch the sound button also turns. Each is one key of the store (Flags.h), so it is kept
// across runs, and the store is read afresh each time: a change in the corner holds from the next
// touch on.
//
// Calm motion is applied here, once, for every looping pulse, shake and burst of the game: the
// stages pulse, shake and burst through these functions (Music's node animations and the stages'
// bursts call them), so no stage tests the setting itself.
#pragma once

#include <array>
#include <string_view>

namespace engine {
class ParticleSystem;
} // namespace engine

namespace salon {

struct Settings {
    static bool easyTouch();
    static bool voiceOn();
    static bool reducedMotion();
    static bool musicOn();

    // The effects that speak (the synthesized voice lines), each with what plays instead while
    // the voice is off: nothing, or its take without the words (the congratulation's fanfare).
    struct VoiceLine {
        std::string_view file;
        std::string_view instead;
    };
    static constexpr std::array<VoiceLine, 11> kVoiceLines{{
        {"sounds/choose_girl.mp3", ""},
        {"sounds/showerSpeak.mp3", ""},
        {"sounds/congratulation2.mp3", "sounds/voiceless/congratulation2.mp3"},
        {"sounds/dressUpstart.mp3", ""},
        {"sounds/DressUpExp/0.mp3", ""},
        {"sounds/DressUpExp/1.mp3", ""},
        {"sounds/DressUpExp/2.mp3", ""},
        {"sounds/DressUpExp/3.mp3", ""},
        {"sounds/DressUpExp/4.mp3", ""},
        {"sounds/DressUpExp/5.mp3", ""},
        {"sounds/rateQuestion.mp3", ""},
    }};
    static bool isVoiceLine(std::string_view file);
    // The effect to play now for `file`: itself, or while the voice is off and it speaks, what
    // plays instead (empty: nothing).
    static std::string_view playable(std::string_view file);

    // --- calm motion ---
    // How much slower a looping pulse or shake runs, how much of its swing it keeps, and what
    // part of a burst's particles come, at what part of their speed.
    static constexpr float kCalmSlower = 2.0f;
    static constexpr float kCalmSwing = 0.4f;
    static constexpr float kCalmParticles = 0.35f;
    static constexpr float kCalmParticleSpeed = 0.5f;
    // A pulse's step time and the part of its swing that stays (scale 1.1 → 1.04 around 1).
    static float pulseTime(float time);
    static float pulseScale(float scale, float rest);
    // A shake's length and distance.
    static float shakeTime(float time);
    static float shakeSwing(float swing);
    // A full-screen flash's starting opacity (the camera's white flash).
    static constexpr float kCalmFlash = 0.4f;
    static unsigned char flashOpacity(unsigned char full);
    // Bursts `system` once more from where it stands, calmed first when calm motion is on.
    static void burst(engine::ParticleSystem* system);

    // Writes the launch log line with every setting.
    static void logAtLaunch();
};

} // namespace salon
