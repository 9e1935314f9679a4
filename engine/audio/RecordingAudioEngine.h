// The audio backend of tests and headless runs: plays nothing, but keeps the state a real
// device would have (which track plays, which effects play or are paused), so the game's
// questions get the answers they would get on a phone. Sound files are checked: a missing
// file or one that is not a wav, mp3 or ogg file is reported once and plays nothing.
#pragma once

#include <map>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace engine {

class RecordingAudioEngine : public AudioEngine {
public:
    const char* backendName() const override { return "recording"; }
    bool isBackgroundMusicPlaying() const override { return m_musicPlaying; }
    bool isMusicPaused() const { return m_musicPaused; }

    enum class EffectState { None, Playing, Paused };
    // None for an id that never played or was stopped. Effects do not end by themselves here:
    // the length of a sound is not known without decoding it.
    EffectState effectState(EffectId id) const;
    std::size_t activeEffectCount() const { return m_effects.size(); }

protected:
    bool startMusic(const std::string& file, bool loop) override;
    void haltMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void applyMusicVolume(float) override {}
    bool startEffect(EffectId id, const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void pauseEffectById(EffectId id) override;
    void resumeEffectById(EffectId id) override;
    void stopEffectById(EffectId id) override;
    void stopEveryEffect() override { m_effects.clear(); }
    void pauseEveryEffect() override;
    void resumeEveryEffect() override;
    std::string effectFile(EffectId id) const override;

private:
    struct Effect {
        std::string file;
        bool paused = false;
    };
    bool m_musicPlaying = false;
    bool m_musicPaused = false;
    std::map<EffectId, Effect> m_effects;
};

// True when the file is found through the search paths and starts like a wav, mp3 or ogg
// file; otherwise reports it as an asset error (once per file) and returns false.
bool checkSoundFile(const std::string& file);

} // namespace engine
