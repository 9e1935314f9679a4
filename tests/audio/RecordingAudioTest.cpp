// The audio front with the recording backend: every call becomes a trace event with the names
// the game passed, and the answers are those of a real device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "SoundFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/TraceJson.h"
#include "engine/io/FileUtils.h"

using namespace engine;
using Json = TraceJson::Json;

namespace {

// Drives the audio front and checks two sides of it: the state it reports and the trace events it
// sends out. Each case starts with fresh sound files in a temporary folder, no asset errors, the
// default backend and a sink that gathers events in m_events. Calls go through audio(), while
// recorder() is the same object seen as its own class, for states the front does not offer.
// events() then picks one kind of event, in call order, to compare with the expected list. The
// bad-file cases reuse the fixture with a file name and a word of the error as parameter.
class RecordingAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder,
        // which TearDown deletes whole.
        m_dir = std::filesystem::temp_directory_path() / ("audio-rec-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir / "sounds");
        audiotest::writeWav(m_dir / "sounds" / "bg.wav", 0.05);
        audiotest::writeWav(m_dir / "sounds" / "pop.wav", 0.05);
        // Only the start looks like an mp3: four bytes of tag and 32 zeros, with no sound in it.
        // That is enough for the recorder to count it as playable, while the text in broken.mp3 is
        // turned down.
        std::ofstream(m_dir / "sounds" / "bg.mp3", std::ios::binary) << "ID3\x03" << std::string(32, '\0');
        std::ofstream(m_dir / "sounds" / "broken.mp3", std::ios::binary) << "<html>not found</html>";
        FileUtils::instance().setAssetRoot(m_dir);
        FileUtils::instance().clearSearchPaths();
        // With this path "pop.wav" is found as well as "sounds/pop.wav", which is looked up from
        // the root; the effect event case uses both forms.
        FileUtils::instance().addSearchPath("sounds");
        // The error list is shared by the whole process, and the bad-file cases count exactly one
        // entry.
        AssetErrors::clear();
        AudioEngine::install(nullptr);
        TraceJson::setSink([this](const Json& e) { m_events.push_back(e); });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        TraceJson::setSink(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    AudioEngine& audio() { return AudioEngine::instance(); }
    // The cast is to a reference, so a different backend throws std::bad_cast here instead of
    // giving a null pointer.
    RecordingAudioEngine& recorder() { return dynamic_cast<RecordingAudioEngine&>(AudioEngine::instance()); }

    // The events with "f" and "kind" taken off, for comparing with expected lines.
    std::vector<Json> events(const std::string& kind) const {
        std::vector<Json> out;
        // Each event is copied, since the erasing below must not change the recorded ones.
        for (Json e : m_events) {
            if (e["kind"] != kind) continue;
            e.erase("f");
            e.erase("kind");
            out.push_back(e);
        }
        return out;
    }

    std::filesystem::path m_dir;
    std::vector<Json> m_events;
};

TEST_F(RecordingAudioTest, theDefaultBackendIsTheRecorder) { EXPECT_STREQ(audio().backendName(), "recording"); }

TEST_F(RecordingAudioTest, musicCallsBecomeMusicEventsInOrder) {
    audio().setBackgroundMusicVolume(0.0f);
    audio().playBackgroundMusic("bg.mp3", true);
    audio().setBackgroundMusicVolume(1.0f);
    audio().stopBackgroundMusic();
    audio().playBackgroundMusic("bg.wav", false);

    // Each event shows the state after its call. The volume outlives a change of track: 0.0 set
    // before any music shows again in the first play, and 1.0 carries over to bg.wav. A stop still
    // names the track it ended.
    std::vector<Json> expected = {
        {{"op", "volume"}, {"file", nullptr}, {"loop", false}, {"volume", 0.0}},
        {{"op", "play"}, {"file", "bg.mp3"}, {"loop", true}, {"volume", 0.0}},
        {{"op", "volume"}, {"file", "bg.mp3"}, {"loop", true}, {"volume", 1.0}},
        {{"op", "stop"}, {"file", "bg.mp3"}, {"loop", true}, {"volume", 1.0}},
        {{"op", "play"}, {"file", "bg.wav"}, {"loop", false}, {"volume", 1.0}},
    };
    EXPECT_EQ(events("music"), expected);
}

TEST_F(RecordingAudioTest, musicPlaysFromPlayUntilStopAndVolumeOnlyMutesIt) {
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    audio().playBackgroundMusic("bg.mp3");
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    audio().setBackgroundMusicVolume(0.0f);
    EXPECT_TRUE(audio().isBackgroundMusicPlaying()) << "muting keeps the track running";
    EXPECT_EQ(audio().backgroundMusicVolume(), 0.0f);
    audio().pauseBackgroundMusic();
    // A paused track counts as playing, so only the recorder's own isMusicPaused tells the two
    // apart.
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    EXPECT_TRUE(recorder().isMusicPaused());
    audio().resumeBackgroundMusic();
    EXPECT_FALSE(recorder().isMusicPaused());
    audio().stopBackgroundMusic();
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
}

TEST_F(RecordingAudioTest, volumeIsClampedAndANonNumberIsIgnored) {
    struct Case {
        float given, kept;
    } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.25f}};
    // The rows share one engine, so their order matters: the NaN row expects 0.0 because the row
    // before it was clamped from -1 to 0. The last row shows that the volume still moves after a
    // NaN.
    for (const Case& c : cases) {
        audio().setBackgroundMusicVolume(c.given);
        EXPECT_EQ(audio().backgroundMusicVolume(), c.kept) << c.given;
    }
}

TEST_F(RecordingAudioTest, effectCallsBecomeEffectEventsWithIdsAndParameters) {
    EffectId a = audio().playEffect("pop.wav", false, 1.0f, 0.0f, 1.0f);
    EffectId b = audio().playEffect("sounds/pop.wav", true, 1.5f, -0.5f, 0.25f);
    // Id 0 means that nothing was played, so the rest would be pointless with it.
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    audio().pauseEffect(a);
    audio().resumeEffect(a);
    audio().stopEffect(a);
    audio().stopAllEffects();

    // File names are traced as the caller wrote them, not as resolved paths. The numbers 1.5, -0.5
    // and 0.25 are exact in binary, so a float compares equal to the double written here. Effect b
    // is still active at the end, and stop-all covers it without naming an id.
    std::vector<Json> expected = {
        {{"op", "play"}, {"file", "pop.wav"}, {"id", a}, {"loop", false}, {"pitch", 1.0}, {"pan", 0.0}, {"gain", 1.0}},
        {{"op", "play"},
         {"file", "sounds/pop.wav"},
         {"id", b},
         {"loop", true},
         {"pitch", 1.5},
         {"pan", -0.5},
         {"gain", 0.25}},
        {{"op", "pause"}, {"file", "pop.wav"}, {"id", a}},
        {{"op", "resume"}, {"file", "pop.wav"}, {"id", a}},
        {{"op", "stop"}, {"file", "pop.wav"}, {"id", a}},
        {{"op", "stop-all"}},
    };
    EXPECT_EQ(events("effect"), expected);
}

TEST_F(RecordingAudioTest, effectStatesFollowPauseResumeStopAndTheAllCalls) {
    EffectId a = audio().playEffect("pop.wav");
    EffectId b = audio().playEffect("pop.wav");
    using S = RecordingAudioEngine::EffectState;
    EXPECT_EQ(recorder().effectState(a), S::Playing);
    audio().pauseEffect(a);
    EXPECT_EQ(recorder().effectState(a), S::Paused);
    EXPECT_EQ(recorder().effectState(b), S::Playing);
    audio().pauseAllEffects();
    EXPECT_EQ(recorder().effectState(b), S::Paused);
    // Resuming all also wakes a, which had been paused by its own call before the pause of all.
    audio().resumeAllEffects();
    EXPECT_EQ(recorder().effectState(a), S::Playing);
    audio().stopEffect(b);
    EXPECT_EQ(recorder().effectState(b), S::None);
    audio().stopEffect(b);     // twice: harmless
    audio().pauseEffect(9999); // never played: harmless
    audio().stopAllEffects();
    EXPECT_EQ(recorder().activeEffectCount(), 0u);
}

// The first call goes past each limit: pitch 10 becomes 4, pan -3 becomes -1 and gain 2 becomes 1.
// In the second call NaN gives the neutral values 1, 0 and 1, unlike the music volume, where NaN
// leaves the last value in place.
TEST_F(RecordingAudioTest, effectParametersOutOfRangeAreClamped) {
    audio().playEffect("pop.wav", false, 10.0f, -3.0f, 2.0f);
    audio().playEffect("pop.wav", false, std::nanf(""), std::nanf(""), std::nanf(""));
    auto e = events("effect");
    // Stops the case before the indexing below if an event is absent.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["pitch"], 4.0);
    EXPECT_EQ(e[0]["pan"], -1.0);
    EXPECT_EQ(e[0]["gain"], 1.0);
    EXPECT_EQ(e[1]["pitch"], 1.0);
    EXPECT_EQ(e[1]["pan"], 0.0);
    EXPECT_EQ(e[1]["gain"], 1.0);
}

struct BadSound {
    const char* file;
    const char* reason; // a word of the asset error
};

// GoogleTest finds this by argument lookup and uses it to show the parameter in its messages, in
// place of a dump of the struct's bytes.
void PrintTo(const BadSound& b, std::ostream* os) { *os << b.file; }

class RecordingAudioBadFile : public RecordingAudioTest, public ::testing::WithParamInterface<BadSound> {};

// Three tries at the same file, two as effect and one as music, leave one asset error but three
// trace events. The trace therefore tells what the game asked for, even when nothing sounded; a
// failed effect is traced with id 0.
TEST_P(RecordingAudioBadFile, missingOrDamagedSoundIsReportedOncePlaysNothingButIsTraced) {
    const BadSound& bad = GetParam();
    EXPECT_EQ(audio().playEffect(bad.file), 0u);
    EXPECT_EQ(audio().playEffect(bad.file), 0u);
    audio().playBackgroundMusic(bad.file);
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    ASSERT_EQ(AssetErrors::all().size(), 1u) << "reported once";
    EXPECT_EQ(AssetErrors::all()[0].file, bad.file);
    EXPECT_NE(AssetErrors::all()[0].reason.find(bad.reason), std::string::npos) << AssetErrors::all()[0].reason;
    auto effects = events("effect");
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0]["file"], bad.file);
    EXPECT_EQ(effects[0]["id"], 0);
    ASSERT_EQ(events("music").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingAudioBadFile,
                         ::testing::Values(BadSound{"nothere.mp3", "not found"}, BadSound{"broken.mp3", "not a wav"},
                                           BadSound{"", "not found"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite, so the file name itself won't do. As a
                             // std::string it compares by content rather than by pointer. Another
                             // absent file added to the list would also be called "missing" and
                             // clash.
                             const std::string file = info.param.file;
                             return file.empty()           ? std::string("emptyName")
                                    : file == "broken.mp3" ? std::string("damaged")
                                                           : std::string("missing");
                         });

// A failed play is not a no-op: it ends the running track, and the name kept is the one asked for
// last.
TEST_F(RecordingAudioTest, playingAnotherTrackReplacesTheFirst) {
    audio().playBackgroundMusic("bg.mp3");
    audio().playBackgroundMusic("nothere.mp3");
    EXPECT_FALSE(audio().isBackgroundMusicPlaying()) << "the old track stopped, the new one is missing";
    EXPECT_EQ(audio().backgroundMusicFile(), "nothere.mp3");
}

} // namespace
