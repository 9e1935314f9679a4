// The SDL_mixer backend on SDL's dummy driver: wav and mp3 files made here play, stop, pause
// and report their state; bad files play nothing; the trace is the same as the recorder's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>
#include <vector>

#include "SoundFiles.h"
#include "engine/audio/sdl/SdlAudioEngine.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/TraceJson.h"
#include "engine/io/FileUtils.h"

using namespace engine;

namespace {

// Runs the real SDL audio engine on real files and in real time, so the cases are built around how
// long sounds last. The suite set-up writes the sound files once into a shared folder. Before each
// case the fixture points the file lookup at that folder, empties the error list and starts
// collecting music and effect trace events. Each case then builds its own engine, which is
// destroyed before the trace sink is removed, and polls with a deadline where a sound has to end
// by itself.
class SdlAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process: ctest runs the cases of this suite side by side.
        s_dir = std::filesystem::temp_directory_path() / ("audio-sdl-test-" + std::to_string(getpid()));
        // The parameterised suite below inherits this set-up and the matching tear-down, so within
        // one process the folder is removed and then made again under the same name.
        std::filesystem::create_directories(s_dir);
        audiotest::writeWav(s_dir / "long.wav", 2.0);
        audiotest::writeWav(s_dir / "short.wav", 0.1);
        // The RIFF and WAVE tags stand where a wav header has them, at bytes 0 and 8, but no
        // usable chunk follows. The file is therefore found and fails only when it is decoded.
        std::ofstream(s_dir / "broken.wav", std::ios::binary) << "RIFF....WAVEjunkjunkjunk";
        std::string command = "sox -q -n '" + (s_dir / "tone.mp3").string() + "' synth 0.5 sine 440 >/dev/null 2>&1";
        // The result is stored instead of asserted, so a machine without sox fails the mp3 cases
        // alone and not the whole suite.
        s_haveMp3 = std::system(command.c_str()) == 0 && std::filesystem::exists(s_dir / "tone.mp3");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    void SetUp() override {
        FileUtils::instance().setAssetRoot(s_dir);
        FileUtils::instance().clearSearchPaths();
        // The error list is shared by the whole process; the cases that expect exactly one entry
        // depend on starting from none.
        AssetErrors::clear();
        TraceJson::setSink([this](const TraceJson::Json& e) {
            // Other kinds of event, such as log lines, would shift the positions that the trace
            // case indexes.
            if (e["kind"] == "music" || e["kind"] == "effect") m_events.push_back(e);
        });
    }
    // The sink holds a pointer to this fixture, which is destroyed after the case, so it has to go
    // first.
    void TearDown() override { TraceJson::setSink(nullptr); }

    template <typename Pred>
    static bool waitFor(Pred pred, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // One last look after the deadline counts a condition that came true during the final
        // sleep, and gives a wait of 0 seconds one check.
        return pred();
    }

    // Static because the suite set-up runs before any fixture object exists.
    static inline std::filesystem::path s_dir;
    static inline bool s_haveMp3 = false;
    std::vector<TraceJson::Json> m_events;
};

TEST_F(SdlAudioTest, opensTheDummyDeviceOnlyWhenFirstNeeded) {
    SdlAudioEngine audio;
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_EQ(audio.driverName(), "dummy");
}

TEST_F(SdlAudioTest, loopingWavMusicPlaysUntilStopped) {
    SdlAudioEngine audio;
    audio.playBackgroundMusic("short.wav", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // longer than the track
    EXPECT_TRUE(audio.isBackgroundMusicPlaying()) << "a looping track wraps round";
    audio.setBackgroundMusicVolume(0);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_F(SdlAudioTest, musicPlayedOnceEndsByItself) {
    SdlAudioEngine audio;
    audio.playBackgroundMusic("short.wav", false);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // The 3 seconds are only a limit for slow machines: the wait returns within about 20 ms of the
    // 0.1 s track ending.
    EXPECT_TRUE(waitFor([&] { return !audio.isBackgroundMusicPlaying(); }, 3.0));
}

TEST_F(SdlAudioTest, mp3MusicAndEffectPlay) {
    // The game's sounds are all mp3: a machine that cannot make the test file is not set up
    // (scripts/bootstrap installs sox with its mp3 format), which is a failure, not a reason to
    // leave mp3 untried.
    ASSERT_TRUE(s_haveMp3) << "sox could not write tone.mp3: are sox and libsox-fmt-mp3 installed?";
    SdlAudioEngine audio;
    audio.playBackgroundMusic("tone.mp3", true);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    EffectId id = audio.playEffect("tone.mp3", false, 1.0f, 0.5f, 0.5f);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(id));
    EXPECT_FALSE(AssetErrors::any());
}

TEST_F(SdlAudioTest, effectsPauseResumeStopAndEndByThemselves) {
    SdlAudioEngine audio;
    EffectId longOne = audio.playEffect("long.wav", false, 1.0f, -1.0f, 1.0f);
    EffectId shortOne = audio.playEffect("short.wav");
    ASSERT_NE(longOne, 0u);
    ASSERT_NE(shortOne, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(longOne));
    audio.pauseEffect(longOne);
    EXPECT_TRUE(audio.isEffectPlaying(longOne)) << "paused still counts as playing";
    audio.resumeEffect(longOne);
    EXPECT_TRUE(waitFor([&] { return !audio.isEffectPlaying(shortOne); }, 3.0)) << "a 0.1 s effect ends";
    audio.stopEffect(longOne);
    EXPECT_FALSE(audio.isEffectPlaying(longOne));
    // Looped, so it cannot run out: only the stop below can make it count as not playing.
    EffectId again = audio.playEffect("long.wav", true);
    audio.stopAllEffects();
    EXPECT_FALSE(audio.isEffectPlaying(again));
}

TEST_F(SdlAudioTest, aStaleIdDoesNotTouchTheEffectThatTookItsChannel) {
    SdlAudioEngine audio;
    EffectId first = audio.playEffect("short.wav");
    // An assertion, because the stale id means something only once the first effect has ended and
    // given up its channel.
    ASSERT_TRUE(waitFor([&] { return !audio.isEffectPlaying(first); }, 3.0));
    EffectId second = audio.playEffect("long.wav");
    audio.stopEffect(first); // its channel may now belong to `second`
    EXPECT_TRUE(audio.isEffectPlaying(second));
    audio.stopAllEffects();
}

TEST_F(SdlAudioTest, moreEffectsThanChannelsNeverFail) {
    SdlAudioEngine audio;
    std::vector<EffectId> ids;
    // Each effect lasts 2 s, far longer than the loop takes, so the first one is gone afterwards
    // only if a later one took its place.
    for (int i = 0; i < 40; ++i) ids.push_back(audio.playEffect("long.wav"));
    for (EffectId id : ids) EXPECT_NE(id, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(ids.back()));
    EXPECT_FALSE(audio.isEffectPlaying(ids.front())) << "the oldest gave way";
    audio.stopAllEffects();
}

TEST_F(SdlAudioTest, idleEffectsLetGoOfTheirSamplesAndPlayAgainDecodedAnew) {
    ASSERT_TRUE(s_haveMp3) << "sox could not write tone.mp3";
    SdlAudioEngine audio;
    EXPECT_EQ(audio.releaseIdleEffects(), 0u) << "nothing decoded yet";
    EffectId longOne = audio.playEffect("long.wav", true);
    EffectId paused = audio.playEffect("tone.mp3", true);
    EffectId shortOne = audio.playEffect("short.wav");
    ASSERT_NE(longOne, 0u);
    ASSERT_NE(shortOne, 0u);
    ASSERT_NE(paused, 0u);
    audio.pauseEffect(paused);
    // Until the short effect has ended its samples are in use, and the release below would find
    // nothing to free.
    ASSERT_TRUE(waitFor([&] { return !audio.isEffectPlaying(shortOne); }, 3.0));
    // Sum of the three decoded files; the checks below measure against it.
    const std::size_t all = audio.decodedEffectBytes();
    ASSERT_GT(all, 0u);
    const std::size_t released = audio.releaseIdleEffects();
    EXPECT_GT(released, 0u) << "the ended short effect goes";
    EXPECT_EQ(audio.decodedEffectBytes(), all - released);
    EXPECT_GT(audio.decodedEffectBytes(), 0u) << "the looping and the paused effect keep theirs";
    EXPECT_TRUE(audio.isEffectPlaying(longOne));
    EXPECT_TRUE(audio.isEffectPlaying(paused));
    EXPECT_EQ(audio.releaseIdleEffects(), 0u) << "what plays stays";

    EffectId again = audio.playEffect("short.wav");
    EXPECT_NE(again, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(again)) << "decoded anew";
    // Back to the same total: the short file was decoded once more, and the two sounds still held
    // were not counted twice.
    EXPECT_EQ(audio.decodedEffectBytes(), all);

    // A file that failed stays remembered: let go of the rest, it is still reported once.
    EXPECT_EQ(audio.playEffect("broken.wav"), 0u);
    audio.stopAllEffects();
    // With everything stopped the whole total comes back, so the broken file added no bytes to it.
    EXPECT_EQ(audio.releaseIdleEffects(), all);
    EXPECT_EQ(audio.decodedEffectBytes(), 0u);
    EXPECT_EQ(audio.playEffect("broken.wav"), 0u);
    EXPECT_EQ(AssetErrors::all().size(), 1u);
}

struct BadSound {
    const char* file;
    // Only a part of the reported reason, matched as a substring.
    const char* reason;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadSound. Without it the parameter is printed as raw bytes, pointers included, which can differ
// from run to run.
void PrintTo(const BadSound& b, std::ostream* os) { *os << b.file; }

class SdlAudioBadFile : public SdlAudioTest, public ::testing::WithParamInterface<BadSound> {};

TEST_P(SdlAudioBadFile, missingOrDamagedFileIsReportedOnceAndPlaysNothing) {
    SdlAudioEngine audio;
    EXPECT_EQ(audio.playEffect(GetParam().file), 0u);
    EXPECT_EQ(audio.playEffect(GetParam().file), 0u);
    audio.playBackgroundMusic(GetParam().file);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // Two effect attempts and one music attempt on the same file leave one entry between them. The
    // assertion also guards the index below.
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_NE(AssetErrors::all()[0].reason.find(GetParam().reason), std::string::npos) << AssetErrors::all()[0].reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, SdlAudioBadFile,
                         ::testing::Values(BadSound{"nothere.wav", "not found"}, BadSound{"broken.wav", "decoded"}),
                         [](const auto& info) {
                             // Test names must be unique and may not contain the dot of a file
                             // name. "nothere.wav" gives "missing" and anything not starting with
                             // n gives "damaged", so a third file needs a name of its own here.
                             return info.param.file[0] == 'n' ? std::string("missing") : std::string("damaged");
                         });

TEST_F(SdlAudioTest, tracesTheSameEventsAsTheRecorder) {
    SdlAudioEngine audio;
    audio.playBackgroundMusic("short.wav", true);
    EffectId id = audio.playEffect("short.wav", false, 1.0f, 0.0f, 1.0f);
    audio.stopAllEffects();
    audio.stopBackgroundMusic();
    // Exactly one event for each of the four calls, in call order; the size is asserted because
    // the lines below index up to 3.
    ASSERT_EQ(m_events.size(), 4u);
    EXPECT_EQ(m_events[0]["kind"], "music");
    EXPECT_EQ(m_events[0]["op"], "play");
    EXPECT_EQ(m_events[0]["file"], "short.wav");
    EXPECT_EQ(m_events[1]["kind"], "effect");
    EXPECT_EQ(m_events[1]["id"], id);
    EXPECT_EQ(m_events[2]["op"], "stop-all");
    EXPECT_EQ(m_events[3]["op"], "stop");
}

// Last in the file: it leaves the dummy driver forced for the rest of the process.
TEST_F(SdlAudioTest, zzUnknownDriverFallsBackToDummyInsteadOfFailing) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer from getenv; a null pointer must not
    // reach std::string.
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        // The inner block destroys the engine before the variable is put back.
        SdlAudioEngine audio;
        audio.playBackgroundMusic("short.wav", true);
        EXPECT_EQ(audio.driverName(), "dummy");
        EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    }
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

} // namespace
