// The parents' corner settings and the calm-motion rules.
#include "game/app/Settings.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/ParticleSystem.h"
#include "game/app/Flags.h"

namespace salon {

bool Settings::easyTouch() { return Flags::easyTouch.get(); }
bool Settings::voiceOn() { return Flags::voiceState.get(); }
bool Settings::reducedMotion() { return Flags::reducedMotion.get(); }
bool Settings::musicOn() { return Flags::soundState.get(); }

// The match is on the whole path, exact and case-sensitive, so a name given without its "sounds/"
// folder does not count as a voice line.
bool Settings::isVoiceLine(std::string_view file) {
    return std::any_of(kVoiceLines.begin(), kVoiceLines.end(), [file](const VoiceLine& v) { return v.file == file; });
}

// A file outside the table comes back unchanged whatever the voice setting. The result is a view:
// it points either into the caller's own string, which must outlive it, or at a literal of the
// table.
std::string_view Settings::playable(std::string_view file) {
    for (const VoiceLine& line : kVoiceLines)
        if (line.file == file) return voiceOn() ? file : line.instead;
    return file;
}

float Settings::pulseTime(float time) { return reducedMotion() ? time * kCalmSlower : time; }
float Settings::pulseScale(float scale, float rest) {
    // Only the distance from `rest` shrinks: scale 1.2 around rest 0.9 gives 0.9 + 0.3 * 0.4 =
    // 1.02.
    return reducedMotion() ? rest + (scale - rest) * kCalmSwing : scale;
}
float Settings::shakeTime(float time) { return reducedMotion() ? time * kCalmSlower : time; }
float Settings::shakeSwing(float swing) { return reducedMotion() ? swing * kCalmSwing : swing; }

unsigned char Settings::flashOpacity(unsigned char full) {
    // The added 0.5 rounds to nearest, since the cast truncates: 99 gives 39.6 + 0.5 and so 40,
    // not 39.
    return reducedMotion() ? static_cast<unsigned char>(static_cast<float>(full) * kCalmFlash + 0.5f) : full;
}

void Settings::burst(engine::ParticleSystem* system) {
    if (!system) return;
    // Calmed once: a system keeps its calmer description for the scene's life.
    if (reducedMotion()) system->calmDown(kCalmParticles, kCalmParticleSpeed);
    // The restart comes after the calming, so this burst already runs with the lower values.
    system->resetSystem();
}

void Settings::logAtLaunch() {
    engine::log("settings: music %d, voice %d, easy touch %d, reduced motion %d", musicOn() ? 1 : 0, voiceOn() ? 1 : 0,
                easyTouch() ? 1 : 0, reducedMotion() ? 1 : 0);
}

} // namespace salon
