// The audio engine front: trace every call, clamp the arguments, hand the rest to the backend.
#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Trace.h"

namespace engine {
namespace {

// Holds the one installed backend and the non-virtual front of its play, stop, pause, resume and
// volume calls, which trace the call and use the backend's protected virtuals. Music calls share
// the stored file, loop flag and volume, so a trace line shows the state as updated by that call.
// Effects are known by ids handed out here from a running counter, and id 0 is traced but not
// passed on to the backend. The backend sits in a function-local static, filled on first use.
std::unique_ptr<AudioEngine>& installed() {
    static std::unique_ptr<AudioEngine> engine;
    return engine;
}

// std::clamp lets NaN through, so non-finite values take the fallback first; infinity gives the
// fallback too, not the limit.
float clampOr(float value, float low, float high, float fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

} // namespace

AudioEngine& AudioEngine::instance() {
    auto& engine = installed();
    if (!engine) engine = std::make_unique<RecordingAudioEngine>();
    return *engine;
}

// References obtained from instance() before this call dangle after it.
void AudioEngine::install(std::unique_ptr<AudioEngine> engine) {
    installed().reset(); // the old device closes before a new one opens
    installed() = engine ? std::move(engine) : std::make_unique<RecordingAudioEngine>();
}

void AudioEngine::traceMusic(const char* op) const {
    if (!Trace::enabled()) return;
    Trace::emit("music", {{"op", op},
                          {"file", m_musicFile.empty() ? TraceValue(nullptr) : TraceValue(m_musicFile)},
                          {"loop", m_musicLoop},
                          {"volume", m_musicVolume}});
}

void AudioEngine::traceEffect(const char* op, EffectId id) const {
    if (!Trace::enabled()) return;
    std::string file = effectFile(id);
    Trace::emit("effect", {{"op", op}, {"file", file.empty() ? TraceValue(nullptr) : TraceValue(file)}, {"id", id}});
}

void AudioEngine::playBackgroundMusic(std::string_view file, bool loop) {
    // The fields are set before tracing, which reads them; a file that fails to start is therefore
    // still traced and still named by backgroundMusicFile().
    m_musicFile = std::string(file);
    m_musicLoop = loop;
    traceMusic("play");
    haltMusic();
    if (!startMusic(m_musicFile, loop)) return;
    applyMusicVolume(m_musicVolume);
}

void AudioEngine::stopBackgroundMusic() {
    traceMusic("stop");
    haltMusic();
}

void AudioEngine::pauseBackgroundMusic() {
    traceMusic("pause");
    pauseMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    traceMusic("resume");
    resumeMusic();
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    // A non-finite volume keeps the current one.
    m_musicVolume = clampOr(volume, 0.0f, 1.0f, m_musicVolume);
    traceMusic("volume");
    applyMusicVolume(m_musicVolume);
}

EffectId AudioEngine::playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) {
    pitch = clampOr(pitch, 0.25f, 4.0f, 1.0f);
    pan = clampOr(pan, -1.0f, 1.0f, 0.0f);
    gain = clampOr(gain, 0.0f, 1.0f, 1.0f);
    std::string name(file);
    EffectId id = ++m_lastId;
    if (id == 0) id = ++m_lastId; // after wrapping round, 0 stays "nothing"
    // A failed start still uses up its id; the trace comes after the start so that it shows the id
    // the caller gets, 0 on failure.
    if (!startEffect(id, name, loop, pitch, pan, gain)) id = 0;
    if (Trace::enabled()) {
        Trace::emit("effect", {{"op", "play"},
                               {"file", name},
                               {"id", id},
                               {"loop", loop},
                               {"pitch", pitch},
                               {"pan", pan},
                               {"gain", gain}});
    }
    return id;
}

void AudioEngine::pauseEffect(EffectId id) {
    traceEffect("pause", id);
    if (id) pauseEffectById(id);
}

void AudioEngine::resumeEffect(EffectId id) {
    traceEffect("resume", id);
    if (id) resumeEffectById(id);
}

void AudioEngine::stopEffect(EffectId id) {
    // Traced first, because the recording and SDL backends drop the id's file when they stop it.
    traceEffect("stop", id);
    if (id) stopEffectById(id);
}

void AudioEngine::stopAllEffects() {
    if (Trace::enabled()) Trace::emit("effect", {{"op", "stop-all"}});
    stopEveryEffect();
}

void AudioEngine::pauseAllEffects() {
    if (Trace::enabled()) Trace::emit("effect", {{"op", "pause-all"}});
    pauseEveryEffect();
}

void AudioEngine::resumeAllEffects() {
    if (Trace::enabled()) Trace::emit("effect", {{"op", "resume-all"}});
    resumeEveryEffect();
}

} // namespace engine
