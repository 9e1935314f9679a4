// The audio backend of the window program, on SDL2_mixer (wav, mp3, ogg). The device opens
// on the first call that needs it; when no sound device can be opened it falls back to SDL's
// "dummy" driver, and when even that fails it goes on silently like the recording backend.
// Pitch is accepted and traced but not applied: the mixer has no resampling per channel.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace engine {

class SdlAudioEngine : public AudioEngine {
public:
    SdlAudioEngine();
    ~SdlAudioEngine() override;
    const char* backendName() const override { return "sdl"; }
    bool isBackgroundMusicPlaying() const override;

    // The SDL audio driver in use ("alsa", "pulseaudio", "dummy", ...), opening the device if
    // needed; empty when no device could be opened.
    std::string driverName();
    // True while the effect plays (not ended, not stopped; a paused one counts).
    bool isEffectPlaying(EffectId id) const;
    // Where sound may start only later than the game (a web page's, at the first tap), the music
    // that began meanwhile goes on from where it would be by now, not from its start; called
    // again (a file has arrived), a track whose file was missing starts, where it would be.
    void catchUpMusic();
    // Lets go of the decoded samples of every effect no channel plays now (a paused one plays):
    // a whole run's effects, decoded, would otherwise stay in memory to the end. An effect
    // played again is decoded anew; a file that failed stays remembered (reported once).
    // Returns the bytes let go.
    std::size_t releaseIdleEffects();
    // The bytes of decoded effect samples held now.
    std::size_t decodedEffectBytes() const;

protected:
    bool startMusic(const std::string& file, bool loop) override;
    void haltMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void applyMusicVolume(float volume) override;
    bool startEffect(EffectId id, const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void pauseEffectById(EffectId id) override;
    void resumeEffectById(EffectId id) override;
    void stopEffectById(EffectId id) override;
    void stopEveryEffect() override;
    void pauseEveryEffect() override;
    void resumeEveryEffect() override;
    std::string effectFile(EffectId id) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace engine
