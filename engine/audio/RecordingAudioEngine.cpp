// The recording audio backend and the sound file check.
#include "engine/audio/RecordingAudioEngine.h"

#include <array>
#include <cstring>
#include <fstream>

#include "engine/base/AssetErrors.h"
#include "engine/io/FileUtils.h"

namespace engine {
namespace {

// Answers the audio front from plain state instead of a device: two flags for the music and a map
// from effect id to file and paused flag. A start first passes checkSoundFile, which resolves the
// name and compares the file's first bytes with known signatures; only then does the state change.
// An entry in the map means the effect is active, and it stays until it is stopped.
bool looksLikeSound(const std::array<unsigned char, 12>& head, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t offset = 0) {
        std::size_t n = std::strlen(magic);
        // The length test comes first because head is zero-filled beyond the bytes read, and
        // offset + n must stay within them.
        return size >= offset + n && std::memcmp(head.data() + offset, magic, n) == 0;
    };
    // RIFF is a container for other formats too, so the form name at byte 8, after the 4-byte
    // chunk size, must also match; this needs all 12 bytes.
    if (starts("RIFF") && starts("WAVE", 8)) return true;
    if (starts("OggS")) return true;
    if (starts("ID3")) return true;
    // An mp3 frame header without a tag: 11 bits of sync.
    return size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

} // namespace

bool checkSoundFile(const std::string& file) {
    auto path = FileUtils::instance().resolve(file);
    if (!path) {
        AssetErrors::report(file, "sound file not found");
        return false;
    }
    std::array<unsigned char, 12> head{};
    std::ifstream in(*path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // gcount() is the number of bytes really read, so a short, empty or unopenable file is judged
    // on what it gave; 0 bytes match nothing.
    if (!looksLikeSound(head, static_cast<std::size_t>(in.gcount()))) {
        AssetErrors::report(file, "not a wav, mp3 or ogg sound");
        return false;
    }
    return true;
}

RecordingAudioEngine::EffectState RecordingAudioEngine::effectState(EffectId id) const {
    auto it = m_effects.find(id);
    if (it == m_effects.end()) return EffectState::None;
    return it->second.paused ? EffectState::Paused : EffectState::Playing;
}

bool RecordingAudioEngine::startMusic(const std::string& file, bool) {
    if (!checkSoundFile(file)) return false;
    m_musicPlaying = true;
    m_musicPaused = false;
    return true;
}

void RecordingAudioEngine::haltMusic() {
    m_musicPlaying = false;
    m_musicPaused = false;
}

void RecordingAudioEngine::pauseMusic() {
    // Without a track there is nothing to pause, so the paused flag implies the playing flag.
    if (m_musicPlaying) m_musicPaused = true;
}

void RecordingAudioEngine::resumeMusic() { m_musicPaused = false; }

bool RecordingAudioEngine::startEffect(EffectId id, const std::string& file, bool, float, float, float) {
    if (!checkSoundFile(file)) return false;
    m_effects[id] = Effect{file, false};
    return true;
}

void RecordingAudioEngine::pauseEffectById(EffectId id) {
    auto it = m_effects.find(id);
    if (it != m_effects.end()) it->second.paused = true;
}

void RecordingAudioEngine::resumeEffectById(EffectId id) {
    auto it = m_effects.find(id);
    if (it != m_effects.end()) it->second.paused = false;
}

void RecordingAudioEngine::stopEffectById(EffectId id) { m_effects.erase(id); }

void RecordingAudioEngine::pauseEveryEffect() {
    for (auto& [id, effect] : m_effects) effect.paused = true;
}

void RecordingAudioEngine::resumeEveryEffect() {
    for (auto& [id, effect] : m_effects) effect.paused = false;
}

std::string RecordingAudioEngine::effectFile(EffectId id) const {
    auto it = m_effects.find(id);
    return it == m_effects.end() ? std::string() : it->second.file;
}

} // namespace engine
