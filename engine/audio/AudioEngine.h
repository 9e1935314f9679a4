// The audio engine the game talks to: background music (one track, looping or once) and
// sound effects (many at once, each with an id). One backend is installed at a time; the
// default is the recording backend, the desktop window program installs the SDL_mixer one.
//
// Every call is written to the trace here, whatever the backend, with the file names the game
// passed, so a headless run and a window run trace the same events.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace engine {

// 0 means "nothing is playing under this id" (a missing file, no free channel).
using EffectId = unsigned;

class AudioEngine {
public:
    static AudioEngine& instance();
    // Installs a backend (nullptr: a new recording backend). The previous one is destroyed.
    static void install(std::unique_ptr<AudioEngine> engine);

    AudioEngine() = default;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    virtual ~AudioEngine() = default;

    // What this backend is, for logs: "recording", "sdl".
    virtual const char* backendName() const = 0;

    // --- music ---
    // Starts `file` from its beginning, replacing any track that plays.
    void playBackgroundMusic(std::string_view file, bool loop = true);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    // 0..1 (clamped); it applies to the track that plays and to later ones.
    void setBackgroundMusicVolume(float volume);
    float backgroundMusicVolume() const { return m_musicVolume; }
    // True from a successful play until stop (or, for a track played once, its end on a real
    // device). A muted or paused track still counts as playing.
    virtual bool isBackgroundMusicPlaying() const = 0;
    // The track as the game named it, empty when none was started.
    const std::string& backgroundMusicFile() const { return m_musicFile; }

    // --- effects ---
    // pitch 1 = as recorded; pan -1 (left) .. 1 (right); gain 0..1.
    EffectId playEffect(std::string_view file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    void pauseEffect(EffectId id);
    void resumeEffect(EffectId id);
    void stopEffect(EffectId id);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();

protected:
    // Backends: return false when the file cannot be played (and report it once).
    virtual bool startMusic(const std::string& file, bool loop) = 0;
    virtual void haltMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void applyMusicVolume(float volume) = 0;
    // `id` is fresh; false when nothing plays.
    virtual bool startEffect(EffectId id, const std::string& file, bool loop, float pitch, float pan, float gain) = 0;
    virtual void pauseEffectById(EffectId id) = 0;
    virtual void resumeEffectById(EffectId id) = 0;
    virtual void stopEffectById(EffectId id) = 0;
    virtual void stopEveryEffect() = 0;
    virtual void pauseEveryEffect() = 0;
    virtual void resumeEveryEffect() = 0;
    // The file an effect id was started with (for the trace), or empty.
    virtual std::string effectFile(EffectId id) const = 0;

private:
    void traceMusic(const char* op) const;
    void traceEffect(const char* op, EffectId id) const;

    std::string m_musicFile;
    bool m_musicLoop = false;
    float m_musicVolume = 1.0f;
    EffectId m_lastId = 0;
};

} // namespace engine
