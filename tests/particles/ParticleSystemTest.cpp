// Particle systems over frames: emission, stop, burst, duration, the pool, free particles,
// drawing, trace events and repeatability under a seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/base/AssetErrors.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Random.h"
#include "engine/base/TraceJson.h"
#include "engine/io/FileUtils.h"
#include "engine/render/RenderList.h"
#include "engine/scene/ParticleSystem.h"

using namespace engine;

namespace {

// Tests count time in frames: 30 make one second. The step is not exact in binary, so sums of it
// drift slightly and many counts below are checked with a tolerance.
constexpr float kFrame = 1.0f / 30.0f;

// The asset root, the error list, the trace sink, the random seed and the autorelease pool are
// reached through static calls and outlive a single test. SetUp therefore puts the first four into
// a known state before each case, and TearDown drops what points back into the fixture.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process: ctest runs the cases side by side.
        m_dir = std::filesystem::temp_directory_path() / ("particle-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        FileUtils::instance().setAssetRoot(m_dir);
        // Tests below expect exactly one error, so errors left by an earlier case in the same
        // process must go.
        AssetErrors::clear();
        // The sink captures this fixture, so it must not stay installed after the fixture is gone.
        TraceJson::setSink([this](const TraceJson::Json& e) { m_events.push_back(e); });
        Random::seed(7);
    }
    // The order matters: the sink goes first, so nothing traced while systems are released lands
    // in m_events. Then the fixture gives up its references, and draining the pool lets go of what
    // it still holds before the folder is deleted.
    void TearDown() override {
        TraceJson::setSink(nullptr);
        m_systems.clear();
        AutoreleasePool::current().drain();
        std::filesystem::remove_all(m_dir);
    }

    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before a test loads the file.
    void writeFile(const std::string& name, const std::string& text) { std::ofstream(m_dir / name) << text; }

    // A kept (retained) system from a config.
    ParticleSystem* make(const ParticleConfig& c, const std::string& name = "test.plist") {
        ParticleSystem* s = ParticleSystem::createWithConfig(c, name);
        m_systems.emplace_back(s);
        return s;
    }
    // Goes through the file lookup and the parser, unlike make(), and keeps the system in the same
    // way even when its list could not be read.
    ParticleSystem* load(const std::string& file) {
        ParticleSystem* s = ParticleSystem::create(file);
        m_systems.emplace_back(s);
        return s;
    }

    // Calls update() directly, so a system needs neither a running scene nor onEnter() to advance
    // in these tests.
    static void run(ParticleSystem* s, int frames) {
        for (int i = 0; i < frames; ++i) s->update(kFrame);
    }

    // A steady emitter: 10 a second, each living exactly 1 s, no motion.
    static ParticleConfig steady() {
        // 10 births a second times 1 s of life gives about 10 living particles, far below the pool
        // of 100, so the pool has no influence until a test lowers it.
        ParticleConfig c;
        c.maxParticles = 100;
        c.emissionRate = 10;
        c.life = 1.0f;
        return c;
    }

    // Copies the matching events in the order they arrived, which lets a test compare them by
    // index.
    std::vector<TraceJson::Json> eventsOf(const std::string& kind) const {
        std::vector<TraceJson::Json> out;
        for (const auto& e : m_events)
            if (e["kind"] == kind) out.push_back(e);
        return out;
    }

    std::filesystem::path m_dir;
    std::vector<TraceJson::Json> m_events;
    // These references keep the raw pointers returned by make() and load() valid until TearDown,
    // even after a parent has let go of its child.
    std::vector<RefPtr<ParticleSystem>> m_systems;
};

// After 15 frames 0.5 s x 10 = 5 particles are expected, and from one second on 10 x 1 s = 10. The
// tolerance of one covers a birth or death that falls on a frame boundary.
TEST_F(ParticleSystemTest, emitsAtItsRateAndSettlesAtRateTimesLife) {
    ParticleSystem* s = make(steady());
    EXPECT_TRUE(s->isActive());
    run(s, 15); // half a second
    EXPECT_NEAR(static_cast<double>(s->particleCount()), 5, 1);
    run(s, 45); // two seconds in: births and deaths balance
    EXPECT_NEAR(static_cast<double>(s->particleCount()), 10, 1);
    run(s, 30);
    EXPECT_NEAR(static_cast<double>(s->particleCount()), 10, 1);
}

TEST_F(ParticleSystemTest, stopEndsEmissionAndLetsLivingParticlesDie) {
    ParticleSystem* s = make(steady());
    run(s, 60);
    std::size_t before = s->particleCount();
    // Without living particles at this point the countdown below would prove nothing.
    ASSERT_GT(before, 5u);
    s->stopSystem();
    EXPECT_FALSE(s->isActive());
    std::size_t last = before;
    // A life of 1 s is 30 frames, so 31 outlast even a particle born in the last frame before the
    // stop.
    for (int i = 0; i < 31; ++i) {
        s->update(kFrame);
        EXPECT_LE(s->particleCount(), last) << "no particle is born after stop (frame " << i << ")";
        last = s->particleCount();
    }
    EXPECT_EQ(s->particleCount(), 0u);
}

TEST_F(ParticleSystemTest, burstClearsAndEmitsAfreshEvenAfterStopOrTheEndOfItsDuration) {
    ParticleConfig c = steady();
    c.duration = 0.5f;
    ParticleSystem* s = make(c);
    run(s, 20);
    EXPECT_FALSE(s->isActive()) << "a system with a duration stops by itself";
    std::size_t afterDuration = s->particleCount();
    run(s, 5);
    EXPECT_EQ(s->particleCount(), afterDuration) << "nothing more after the duration, none dead yet";

    s->resetSystem();
    EXPECT_TRUE(s->isActive());
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_EQ(s->elapsed(), 0);
    run(s, 12);
    EXPECT_TRUE(s->isActive());
    EXPECT_NEAR(static_cast<double>(s->particleCount()), 4, 1);
    run(s, 6);
    EXPECT_FALSE(s->isActive()) << "the burst has the same duration";

    s->stopSystem();
    // 40 frames are longer than one life, so the reset below starts from an empty, stopped system.
    run(s, 40);
    EXPECT_EQ(s->particleCount(), 0u);
    s->resetSystem();
    run(s, 3);
    EXPECT_GT(s->particleCount(), 0u) << "a stopped system bursts again";
}

// 300 a second is 10 births per frame against a pool of 4, so the pool is the limit from the
// start. The 20 frames end before the 1 s life does, so the count has to stand at exactly 4.
TEST_F(ParticleSystemTest, poolCapsLiveParticlesAndDoesNotBankEmissions) {
    ParticleConfig c = steady();
    c.maxParticles = 4;
    c.emissionRate = 300;
    ParticleSystem* s = make(c);
    for (int i = 0; i < 20; ++i) {
        s->update(kFrame);
        EXPECT_LE(s->particleCount(), 4u);
    }
    EXPECT_EQ(s->particleCount(), 4u);
}

// The rate comes from 20 particles / 2 s = 10 a second. After one second none has reached its life
// of 2 s, so about 10 are alive.
TEST_F(ParticleSystemTest, zeroRateMeansPoolOverLife) {
    ParticleConfig c = steady();
    c.emissionRate = 0;
    c.maxParticles = 20;
    c.life = 2; // 10 a second
    ParticleSystem* s = make(c);
    run(s, 30);
    EXPECT_NEAR(static_cast<double>(s->particleCount()), 10, 1);
}

// At 30 a second about one particle is born per frame, and the 8 frames are too short for one to
// die. So the number near the old place must equal the number born there, neither moved along nor
// lost.
TEST_F(ParticleSystemTest, particlesAreFreeMovingTheSystemLeavesThemBehind) {
    ParticleConfig c = steady();
    c.emissionRate = 30;
    ParticleSystem* s = make(c);
    s->setPosition(100, 100);
    run(s, 5);
    std::vector<Vec2> born;
    for (const auto& p : s->particles()) born.push_back(p.position);
    ASSERT_FALSE(born.empty());
    s->setPosition(400, 300);
    run(s, 3);
    std::size_t near100 = 0, near400 = 0;
    for (const auto& p : s->particles()) {
        if (p.position.distance({100, 100}) < 1) ++near100;
        if (p.position.distance({400, 300}) < 1) ++near400;
    }
    EXPECT_EQ(near100, born.size()) << "earlier particles stay where they were born";
    EXPECT_GT(near400, 0u) << "new particles start at the new place";
}

// The third case tells the spaces apart: (100 + 50, 100 + 20) x 2 = (300, 240), whereas adding the
// offset unscaled to the world position would give (250, 220).
TEST_F(ParticleSystemTest, particlesAreBornAtTheSystemsPositionPlusTheListsOffsetInItsParentsSpace) {
    struct Case {
        const char* what;
        Vec2 position, offset;
        float parentScale;
        Vec2 born; // world point
    };
    const Case cases[] = {
        {"no offset: at the system", {320, 480}, {0, 0}, 1, {320, 480}},
        {"an offset moves the birth place", {320, 480}, {200, -175}, 1, {520, 305}},
        {"the offset is in the system's own space", {100, 100}, {50, 20}, 2, {300, 240}},
    };
    for (const Case& k : cases) {
        ParticleConfig c = steady();
        c.emissionRate = 30;
        // With a pool of one, particles()[0] is the single particle born in the first frame.
        c.maxParticles = 1;
        c.offset = k.offset;
        RefPtr<Node> parent(Node::create());
        parent->setScale(k.parentScale);
        ParticleSystem* s = make(c);
        parent->addChild(s);
        // Parent and position have to be set before the first update, since a particle keeps the
        // world point of its birth.
        s->setPosition(k.position);
        run(s, 1);
        ASSERT_EQ(s->particleCount(), 1u) << k.what;
        EXPECT_NEAR(s->particles()[0].position.x, k.born.x, 0.01) << k.what;
        EXPECT_NEAR(s->particles()[0].position.y, k.born.y, 0.01) << k.what;
        EXPECT_EQ(s->position(), k.position) << k.what << ": the system itself stays where it was put";
        // The fixture holds the system longer than this parent lives, so the two are separated
        // while both exist.
        parent->removeAllChildren();
    }
}

// Movement is measured from the end of the first frame, so whatever the birth frame adds does not
// count. 15 frames are 0.5 s: 60 x 0.5 = 30 to the right, with less than one frame's 2 units of
// tolerance. Gravity would give about 0.5 x 100 x 0.25 = 12.5 downwards; the check asks for 5,
// which leaves room for how the steps are summed.
TEST_F(ParticleSystemTest, gravityAndSpeedMoveParticlesInWorldSpace) {
    ParticleConfig c = steady();
    c.emissionRate = 30;
    c.maxParticles = 1;
    c.speed = 60;
    c.angle = 0; // to the right
    c.gravity = {0, -100};
    ParticleSystem* s = make(c);
    run(s, 1);
    ASSERT_EQ(s->particleCount(), 1u);
    Vec2 start = s->particles()[0].position;
    run(s, 15);
    Vec2 later = s->particles()[0].position;
    EXPECT_NEAR(later.x - start.x, 30, 1.5);
    EXPECT_LT(later.y, start.y - 5);
}

// Halfway through life, size 40 to 0 gives 20 and each changing colour part gives 0.5. One frame
// changes the size by 40 / 30 = 1.33 and a colour part by 0.033, so the tolerances allow for being
// one frame off.
TEST_F(ParticleSystemTest, sizeAndColourGoFromStartToEndOverLife) {
    ParticleConfig c = steady();
    c.maxParticles = 1;
    c.emissionRate = 30;
    c.startSize = 40;
    c.endSize = 0;
    c.startColor = {1, 0, 0, 1};
    c.endColor = {0, 0, 1, 0};
    ParticleSystem* s = make(c);
    run(s, 1);
    run(s, 15); // half its life
    ASSERT_EQ(s->particleCount(), 1u);
    const auto& p = s->particles()[0];
    EXPECT_NEAR(p.size, 20, 1.5);
    EXPECT_NEAR(p.color.r, 0.5, 0.06);
    EXPECT_NEAR(p.color.b, 0.5, 0.06);
    EXPECT_NEAR(p.color.a, 0.5, 0.06);

    ParticleConfig keep = c;
    keep.endSize = -1;
    ParticleSystem* k = make(keep);
    run(k, 16);
    ASSERT_EQ(k->particleCount(), 1u);
    EXPECT_FLOAT_EQ(k->particles()[0].size, 40) << "endSize -1 keeps the start size";
}

// The variances make births draw random numbers, and 45 frames outlast the average life of 1 s, so
// later births are compared too. Systems from earlier calls stay in m_systems but are not updated,
// so they cannot disturb the sequence. Positions are compared exactly, without tolerance.
TEST_F(ParticleSystemTest, sameSeedRepeatsExactlyAndAnotherSeedDiffers) {
    ParticleConfig c = steady();
    c.emissionRate = 40;
    c.speed = 100;
    c.speedVariance = 50;
    c.angleVariance = 180;
    c.positionVariance = {20, 20};
    c.lifeVariance = 0.5f;
    auto positions = [&](std::uint64_t seed) {
        Random::seed(seed);
        ParticleSystem* s = make(c);
        run(s, 45);
        std::vector<std::pair<float, float>> out;
        for (const auto& p : s->particles()) out.emplace_back(p.position.x, p.position.y);
        return out;
    };
    auto a = positions(42), b = positions(42), other = positions(43);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
}

TEST_F(ParticleSystemTest, drawsOneQuadPerParticleWithTheListsBlend) {
    ParticleConfig c = steady();
    c.startSize = 10;
    c.endSize = -1;
    c.blend = BlendMode::Additive;
    ParticleSystem* s = make(c);
    s->setPosition(50, 60);
    run(s, 10);
    RenderList list;
    s->visit(list, Transform::identity(), true);
    ASSERT_EQ(list.size(), s->particleCount());
    ASSERT_GT(list.size(), 0u);
    for (const auto& q : list.quads()) {
        EXPECT_EQ(q.blend, BlendMode::Additive);
        // Corners 0 and 1 share an edge, so their x distance is the width as long as the quad is
        // not rotated. Corners 0 and 3 lie opposite each other, and their midpoint must be the
        // particle's position.
        float w = q.corners[1].position.x - q.corners[0].position.x;
        EXPECT_NEAR(w, 10, 0.01);
        EXPECT_NEAR((q.corners[0].position.x + q.corners[3].position.x) / 2, 50, 0.01);
        EXPECT_NEAR((q.corners[0].position.y + q.corners[3].position.y) / 2, 60, 0.01);
    }
    // The particles stay alive at opacity 0; they just add no quads.
    s->setOpacity(0);
    RenderList hidden;
    s->visit(hidden, Transform::identity(), true);
    EXPECT_EQ(hidden.size(), 0u);
}

TEST_F(ParticleSystemTest, loadsAListThroughTheSearchPaths) {
    writeFile("spark.plist", "<plist><dict><key>life</key><real>1</real><key>emissionRate</key><real>30</real>"
                             "<key>blend</key><string>additive</string></dict></plist>");
    ParticleSystem* s = load("spark.plist");
    EXPECT_TRUE(s->isLoaded());
    EXPECT_EQ(s->config().blend, BlendMode::Additive);
    // pictureName() gives the file of the list, not a texture; this list names none and still
    // loads without an asset error.
    EXPECT_EQ(s->pictureName(), "spark.plist");
    EXPECT_STREQ(s->kindName(), "particles");
    run(s, 10);
    EXPECT_GT(s->particleCount(), 0u);
    EXPECT_FALSE(AssetErrors::any());
}

struct BrokenFile {
    const char* what;
    const char* file;
    const char* content; // nullptr: the file is not written
};

// The parameter comes in through WithParamInterface because TestWithParam would bring a second
// ::testing::Test base next to the one of the fixture.
class ParticleSystemBroken : public ParticleSystemTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(ParticleSystemBroken, missingOrDamagedListIsReportedAndGivesAHarmlessEmptySystem) {
    const BrokenFile& b = GetParam();
    // A null content and an empty one are different cases: the first leaves the file missing, the
    // second writes a file of zero bytes.
    if (b.content) writeFile(b.file, b.content);
    ParticleSystem* s = load(b.file);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isLoaded());
    EXPECT_FALSE(s->isActive());
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, b.file);
    run(s, 30);
    // A reset restarts a stopped system, as the burst test shows, but it must not bring one to
    // life whose list failed to load.
    s->resetSystem();
    run(s, 30);
    EXPECT_EQ(s->particleCount(), 0u);
    RenderList list;
    s->visit(list, Transform::identity(), true);
    EXPECT_EQ(list.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticleSystemBroken,
                         ::testing::Values(BrokenFile{"missing", "none.plist", nullptr},
                                           BrokenFile{"empty", "empty.plist", ""},
                                           BrokenFile{"binary", "bin.plist", "\x01\x02\xff\xfe"},
                                           BrokenFile{"bad value", "bad.plist",
                                                      "<plist><dict><key>life</key><real>x</real></dict></plist>"}),
                         [](const auto& info) {
                             // The space in "bad value" is not allowed in a test name; the other
                             // descriptions can serve as they are.
                             return std::string(info.param.what) == "bad value" ? std::string("bad_value")
                                                                                : std::string(info.param.what);
                         });

// Both the pool of 5000 and the size of 1500 are over their limits, yet a single error is
// expected, and it names the pool.
TEST_F(ParticleSystemTest, aListOverALimitIsAnAssetErrorNamingFileAndLimit) {
    writeFile("flood.plist", "<plist><dict><key>maxParticles</key><integer>5000</integer><key>startSize</key>"
                             "<real>1500</real><key>life</key><real>5</real></dict></plist>");
    ParticleSystem* s = load("flood.plist");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isLoaded());
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, "flood.plist");
    EXPECT_EQ(AssetErrors::all()[0].reason,
              "over a limit of particle lists: maxParticles 5000 is over the limit of 2000");
    run(s, 30);
    EXPECT_EQ(s->particleCount(), 0u);
}

// Calls made after onEnter() are traced with the position at that moment. setPositionX(35) keeps
// y, hence (35, 40), and the stop repeats that point because frames move no system.
TEST_F(ParticleSystemTest, gameCallsAreTracedWithFileOpAndPosition) {
    ParticleSystem* s = make(steady(), "starsPop/star.plist");
    s->setPosition(10, 20); // placed before it runs: not a move
    s->onEnter();
    s->resetSystem();
    s->setPosition(30, 40);
    s->setPosition(30, 40); // no change: no event
    s->setPositionX(35);
    run(s, 30); // frames of its own: no event
    s->stopSystem();
    s->onExit();

    auto events = eventsOf("particle");
    // The fixed arrays below are indexed by event, so a different count has to end the test here.
    ASSERT_EQ(events.size(), 4u);
    const char* ops[] = {"burst", "move", "move", "stop"};
    float xs[] = {10, 30, 35, 35};
    float ys[] = {20, 40, 40, 40};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["file"], "starsPop/star.plist");
        EXPECT_EQ(events[i]["op"], ops[i]) << i;
        EXPECT_FLOAT_EQ(events[i]["x"].get<float>(), xs[i]) << i;
        EXPECT_FLOAT_EQ(events[i]["y"].get<float>(), ys[i]) << i;
    }
}

TEST_F(ParticleSystemTest, movesThroughTheNodeInterfaceAreNotTraced) {
    ParticleSystem* s = make(steady());
    s->onEnter();
    // The call through Node* must reach the untraced setPosition, while the same call through
    // ParticleSystem* is traced, so the choice depends on the static type. Making the function
    // virtual would fill the trace with one event per frame of a move action.
    static_cast<Node*>(s)->setPosition(5, 5); // what a move action does each frame
    s->onExit();
    EXPECT_TRUE(eventsOf("particle").empty());
    EXPECT_EQ(s->position(), (Vec2{5, 5}));
}

// 10 frames are 0.33 s, past the duration of 0.2 s, but the particles live for 1 s. The last of
// them is gone by about 1.2 s, well before the 50 frames or 1.67 s are over. Updates go on after
// the removal, which is valid because m_systems still holds the system.
TEST_F(ParticleSystemTest, autoRemoveTakesAFinishedSystemOutOfItsParent) {
    RefPtr<Node> parent(Node::create());
    ParticleConfig c = steady();
    c.duration = 0.2f;
    ParticleSystem* s = make(c);
    s->setAutoRemoveOnFinish(true);
    parent->addChild(s);
    run(s, 10);
    EXPECT_EQ(parent->childCount(), 1u) << "still has living particles";
    run(s, 40);
    EXPECT_EQ(parent->childCount(), 0u);
}

} // namespace
