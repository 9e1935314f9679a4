// The SDL2_mixer audio backend: lazy device opening with a fallback driver, one music track,
// effects on mixer channels mapped to ids.
#include "engine/audio/sdl/SdlAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {
namespace {
// Plays music and effects through SDL2_mixer, opening the device lazily and keeping the state its
// methods share in one Impl. Music is a single track whose requested name and start time are also
// remembered, so it can join late at the right position. An effect goes from file name to cached
// decoded chunk to mixer channel; effects maps an id to its channel, and channelIds maps a channel
// back to its latest id. With no device at all, playing a sound comes down to checking its file.
constexpr int kChannels = 32;
}

struct SdlAudioEngine::Impl {
    enum class Device { Unopened, Open, Silent };
    Device device = Device::Unopened;
    bool subsystem = false;
    std::string driver;
    Mix_Music* music = nullptr;
    std::string musicFile;
    bool silentMusic = false; // with no device at all: "playing" from play until stop, as recorded
    // SDL ticks in milliseconds at the latest startMusic request, set even when the file is
    // missing, because catchUpMusic measures the track's position from here.
    Uint64 musicStartedTicks = 0;
    std::string wantedMusic;   // the track the game asked for last (also one that could not start)
    bool soundStarted = false; // catchUpMusic has run: the device plays in real time from then on
    bool musicLoops = false;
    std::map<std::string, Mix_Chunk*> chunks;
    // Indexed by mixer channel, with 0 for none. An id stays here after its sound ends by itself,
    // until the channel is reused or the effect is stopped, so a nonzero slot does not prove that
    // something is playing.
    std::vector<EffectId> channelIds = std::vector<EffectId>(kChannels, 0);
    struct Effect {
        int channel;
        std::string file;
    };
    std::map<EffectId, Effect> effects;

    bool tryOpen() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        subsystem = true;
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
        // SDL picks the audio driver when the subsystem starts, so it is shut down again here;
        // otherwise the second attempt in open() would not pick up the changed driver hint.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
        return false;
    }

    bool open() {
        if (device == Device::Open) return true;
        // A total failure is remembered, so later sounds do not try both drivers again.
        if (device == Device::Silent) return false;
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        bool ok = tryOpen();
        if (!ok) {
            logTagged(LogLevel::Warning, "audio", "no sound device (%s); using the dummy driver", SDL_GetError());
            // Override priority makes the hint win even over a driver set in the environment.
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            ok = tryOpen();
        }
        if (!ok) {
            logTagged(LogLevel::Warning, "audio", "no audio at all (%s); sounds are only recorded", SDL_GetError());
            device = Device::Silent;
            Mix_Quit();
            return false;
        }
        const char* name = SDL_GetCurrentAudioDriver();
        driver = name ? name : "";
        // The mixer starts with only 8 channels; channelIds and the loops up to kChannels count on
        // all 32 existing.
        Mix_AllocateChannels(kChannels);
        device = Device::Open;
        return true;
    }

    // Order matters: playback halts before its samples are freed, music and chunks go before the
    // mixer closes, and the subsystem goes last.
    void close() {
        if (device == Device::Open) {
            Mix_HaltChannel(-1);
            Mix_HaltMusic();
            if (music) Mix_FreeMusic(music);
            music = nullptr;
            for (auto& [file, chunk] : chunks)
                if (chunk) Mix_FreeChunk(chunk);
            chunks.clear();
            Mix_CloseAudio();
            Mix_Quit();
        }
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
        device = Device::Unopened;
    }

    // The effect's channel while that channel still plays this id, else -1.
    int channelOf(EffectId id) const {
        auto it = effects.find(id);
        if (it == effects.end()) return -1;
        int channel = it->second.channel;
        if (channelIds[static_cast<std::size_t>(channel)] != id) return -1;
        return channel;
    }

    // Ids grow with every play, so the smallest id on a channel is the effect started first.
    // (The mixer's own choice ties on effects started in the same millisecond.)
    int oldestChannel() const {
        int oldest = -1;
        for (int channel = 0; channel < kChannels; ++channel) {
            EffectId id = channelIds[static_cast<std::size_t>(channel)];
            // Slots holding 7, 3, 0 and 9 give channel 1, since 3 is the smallest id and 0 is
            // skipped.
            if (id && (oldest < 0 || id < channelIds[static_cast<std::size_t>(oldest)])) oldest = channel;
        }
        return oldest >= 0 ? oldest : 0;
    }

    Mix_Chunk* chunk(const std::string& file) {
        auto found = chunks.find(file);
        if (found != chunks.end()) return found->second;
        Mix_Chunk* loaded = nullptr;
        if (auto path = FileUtils::instance().resolve(file)) {
            loaded = Mix_LoadWAV(path->string().c_str());
            if (!loaded) AssetErrors::report(file, std::string("sound cannot be decoded: ") + Mix_GetError());
        } else {
            AssetErrors::report(file, "sound file not found");
        }
        chunks[file] = loaded; // a failure is remembered too: reported once, never retried
        return loaded;
    }
};

SdlAudioEngine::SdlAudioEngine() : m_impl(std::make_unique<Impl>()) {}

SdlAudioEngine::~SdlAudioEngine() { m_impl->close(); }

std::string SdlAudioEngine::driverName() {
    m_impl->open();
    return m_impl->driver;
}

bool SdlAudioEngine::isBackgroundMusicPlaying() const {
    // There is no mixer to ask in this state, so the flag set by startMusic and cleared by
    // haltMusic answers.
    if (m_impl->device == Impl::Device::Silent) return m_impl->silentMusic;
    if (m_impl->device != Impl::Device::Open) return false;
    return m_impl->music && Mix_PlayingMusic() != 0;
}

bool SdlAudioEngine::isEffectPlaying(EffectId id) const {
    if (m_impl->device != Impl::Device::Open) return false;
    int channel = m_impl->channelOf(id);
    // channelOf still finds the channel after a sound has run out, so the mixer has to be asked as
    // well.
    return channel >= 0 && Mix_Playing(channel) != 0;
}

bool SdlAudioEngine::startMusic(const std::string& file, bool loop) {
    // The track the game asked for and when, whether or not it can play now (catchUpMusic).
    m_impl->wantedMusic = file;
    m_impl->musicLoops = loop;
    m_impl->musicStartedTicks = SDL_GetTicks64();
    auto path = FileUtils::instance().resolve(file);
    if (!path) {
        AssetErrors::report(file, "sound file not found");
        return false;
    }
    if (!m_impl->open()) return m_impl->silentMusic = checkSoundFile(file);
    Mix_Music* music = Mix_LoadMUS(path->string().c_str());
    if (!music) {
        AssetErrors::report(file, std::string("music cannot be decoded: ") + Mix_GetError());
        return false;
    }
    // The pointer is overwritten without freeing what it held, so an earlier track must already
    // have been released through haltMusic.
    m_impl->music = music;
    m_impl->musicFile = file;
    if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
        logTagged(LogLevel::Warning, "audio", "cannot play %s: %s", file.c_str(), Mix_GetError());
        return false;
    }
    return true;
}

void SdlAudioEngine::catchUpMusic() {
    if (m_impl->device != Impl::Device::Open) return;
    // A track that is already playing is moved only on the first call with an open device. After
    // that it advances in real time, and another jump would be audible.
    bool seek = !m_impl->soundStarted;
    m_impl->soundStarted = true;
    if (!m_impl->music && !m_impl->wantedMusic.empty()) {
        // Its file arrived after the game asked for it (a web page fetches the music after the
        // title's first frame): it starts now, where it would be.
        auto path = FileUtils::instance().resolve(m_impl->wantedMusic);
        Mix_Music* music = path ? Mix_LoadMUS(path->string().c_str()) : nullptr;
        // wantedMusic is kept, so a later call can try again once the file is there.
        if (!music) return;
        m_impl->music = music;
        m_impl->musicFile = m_impl->wantedMusic;
        if (Mix_PlayMusic(music, m_impl->musicLoops ? -1 : 0) != 0) return;
        applyMusicVolume(backgroundMusicVolume());
        seek = true;
    }
    if (!seek || !m_impl->music || !Mix_PlayingMusic()) return;
    const double length = Mix_MusicDuration(m_impl->music);
    // The mixer reports an unknown length as a negative number, and a zero length would make the
    // fmod below meaningless.
    if (length <= 0) return;
    double at = static_cast<double>(SDL_GetTicks64() - m_impl->musicStartedTicks) / 1000.0;
    // With a 40 s track requested 95 s ago, a looping one goes on at 15 s, while one played once
    // is past its end and is left alone.
    if (m_impl->musicLoops) at = std::fmod(at, length);
    else if (at >= length) return;
    if (Mix_SetMusicPosition(at) == 0)
        logTagged(LogLevel::Info, "audio", "the sound starts: %s goes on at %.1f s", m_impl->musicFile.c_str(), at);
}

void SdlAudioEngine::haltMusic() {
    m_impl->silentMusic = false;
    // Without this, a later catchUpMusic would start a track the game has already stopped.
    m_impl->wantedMusic.clear();
    if (m_impl->device != Impl::Device::Open) return;
    Mix_HaltMusic();
    if (m_impl->music) Mix_FreeMusic(m_impl->music);
    m_impl->music = nullptr;
    m_impl->musicFile.clear();
}

void SdlAudioEngine::pauseMusic() {
    if (m_impl->device == Impl::Device::Open) Mix_PauseMusic();
}

void SdlAudioEngine::resumeMusic() {
    if (m_impl->device == Impl::Device::Open) Mix_ResumeMusic();
}

void SdlAudioEngine::applyMusicVolume(float volume) {
    if (!m_impl->open()) return;
    // Scales 0..1 to the mixer's 0..128, so 0.5 becomes 64.
    Mix_VolumeMusic(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

bool SdlAudioEngine::startEffect(EffectId id, const std::string& file, bool loop, float, float pan, float gain) {
    if (!m_impl->open()) return checkSoundFile(file);
    Mix_Chunk* chunk = m_impl->chunk(file);
    if (!chunk) return false;
    // Finds a channel that is not playing; a paused one counts as playing and is not offered.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) channel = m_impl->oldestChannel(); // all busy: the oldest effect gives way
    if (channel < 0 || channel >= kChannels) return false;
    // Volume and panning are set before the sound starts, so its first samples are right.
    Mix_Volume(channel, static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)));
    // Panning only lowers the opposite side: pan 0.5 gives left 128 and right 255, pan -1 gives
    // left 255 and right 0, and the centre leaves both at 255.
    auto left = static_cast<Uint8>(std::lround(255 * (pan > 0 ? 1 - pan : 1.0f)));
    auto right = static_cast<Uint8>(std::lround(255 * (pan < 0 ? 1 + pan : 1.0f)));
    Mix_SetPanning(channel, left, right);
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        logTagged(LogLevel::Warning, "audio", "cannot play %s: %s", file.c_str(), Mix_GetError());
        return false;
    }
    // The tables change only once the new sound has started. Dropping the channel's former id
    // turns later pause or stop calls on it into no-ops, so they cannot hit the new sound.
    EffectId previous = m_impl->channelIds[static_cast<std::size_t>(channel)];
    if (previous) m_impl->effects.erase(previous);
    m_impl->channelIds[static_cast<std::size_t>(channel)] = id;
    m_impl->effects[id] = Impl::Effect{channel, file};
    return true;
}

void SdlAudioEngine::pauseEffectById(EffectId id) {
    int channel = m_impl->channelOf(id);
    if (channel >= 0) Mix_Pause(channel);
}

void SdlAudioEngine::resumeEffectById(EffectId id) {
    int channel = m_impl->channelOf(id);
    if (channel >= 0) Mix_Resume(channel);
}

void SdlAudioEngine::stopEffectById(EffectId id) {
    int channel = m_impl->channelOf(id);
    if (channel >= 0) {
        Mix_HaltChannel(channel);
        m_impl->channelIds[static_cast<std::size_t>(channel)] = 0;
    }
    m_impl->effects.erase(id);
}

void SdlAudioEngine::stopEveryEffect() {
    if (m_impl->device == Impl::Device::Open) Mix_HaltChannel(-1);
    m_impl->effects.clear();
    std::fill(m_impl->channelIds.begin(), m_impl->channelIds.end(), 0);
}

void SdlAudioEngine::pauseEveryEffect() {
    if (m_impl->device == Impl::Device::Open) Mix_Pause(-1);
}

void SdlAudioEngine::resumeEveryEffect() {
    if (m_impl->device == Impl::Device::Open) Mix_Resume(-1);
}

std::size_t SdlAudioEngine::releaseIdleEffects() {
    if (m_impl->device != Impl::Device::Open) return 0;
    std::size_t released = 0;
    for (auto it = m_impl->chunks.begin(); it != m_impl->chunks.end();) {
        Mix_Chunk* chunk = it->second;
        bool playing = false;
        // Several channels may share one chunk, so it is kept if even one still plays it.
        // Mix_Playing is tested first because a channel goes on naming its last chunk after the
        // sound has ended.
        for (int channel = 0; chunk && channel < kChannels && !playing; ++channel)
            playing = Mix_Playing(channel) && Mix_GetChunk(channel) == chunk;
        // Null entries stay, as they are the record of files that failed to load.
        if (!chunk || playing) {
            ++it;
            continue;
        }
        // The size is read before the chunk is freed, since alen belongs to the chunk.
        released += chunk->alen;
        Mix_FreeChunk(chunk);
        it = m_impl->chunks.erase(it);
    }
    return released;
}

std::size_t SdlAudioEngine::decodedEffectBytes() const {
    std::size_t bytes = 0;
    for (const auto& [file, chunk] : m_impl->chunks)
        if (chunk) bytes += chunk->alen;
    return bytes;
}

// Still answers for an effect that ended by itself, until its channel is reused or it is stopped.
std::string SdlAudioEngine::effectFile(EffectId id) const {
    auto it = m_impl->effects.find(id);
    return it == m_impl->effects.end() ? std::string() : it->second.file;
}

} // namespace engine
