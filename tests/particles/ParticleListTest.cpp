// Reading particle lists: the agreed example, defaults for missing keys, and damaged input.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/ParticleSystem.h"

using engine::BlendMode;
using engine::parseParticleList;
using engine::ParticleConfig;

namespace {

// The body goes in verbatim with nothing escaped, so an entry that is broken XML stays broken. The
// "cut short" case below counts characters of this wrapper: the declaration with its line break
// takes 39 and the opening plist tag 21, together 60, so changing this text moves the place of
// that cut.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// The declaration has to follow the opening parenthesis directly, because XML allows nothing
// before it, not even a line break. The values stay under the limits tested further down: 60
// particles of at most 32 + 8 = 40 points cover 60 x 40 x 40 = 96000 square points.
const char* kExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>texture</key><string>particles/heart.png</string>
  <key>duration</key><real>-1</real>
  <key>maxParticles</key><integer>60</integer>
  <key>emissionRate</key><real>30</real>
  <key>life</key><real>1.2</real>
  <key>lifeVariance</key><real>0.3</real>
  <key>speed</key><real>120</real>
  <key>speedVariance</key><real>40</real>
  <key>angle</key><real>90</real>
  <key>angleVariance</key><real>30</real>
  <key>gravityX</key><real>0</real>
  <key>gravityY</key><real>-100</real>
  <key>positionVarianceX</key><real>10</real>
  <key>positionVarianceY</key><real>12</real>
  <key>startSize</key><real>32</real>
  <key>startSizeVariance</key><real>8</real>
  <key>endSize</key><real>8</real>
  <key>endSizeVariance</key><real>0</real>
  <key>startColor</key><string>1 0.4 0.6 1</string>
  <key>startColorVariance</key><string>0 0 0 0</string>
  <key>endColor</key><string>1 0.4 0.6 0</string>
  <key>endColorVariance</key><string>0 0 0 0</string>
  <key>spin</key><real>15</real>
  <key>spinVariance</key><real>5</real>
  <key>blend</key><string>additive</string>
</dict>
</plist>
)";

} // namespace

TEST(ParticleList, readsEveryKeyOfTheAgreedExample) {
    ParticleConfig c;
    // A reported problem ends the case here, since the checks below would then read fields the
    // parser had left at their defaults.
    ASSERT_EQ(parseParticleList(kExample, c), "");
    EXPECT_EQ(c.texture, "particles/heart.png");
    EXPECT_EQ(c.duration, -1);
    EXPECT_EQ(c.maxParticles, 60);
    EXPECT_FLOAT_EQ(c.emissionRate, 30);
    // 1.2 and 0.3 have no exact binary form, so the comparison allows a few units in the last
    // place.
    EXPECT_FLOAT_EQ(c.life, 1.2f);
    EXPECT_FLOAT_EQ(c.lifeVariance, 0.3f);
    EXPECT_FLOAT_EQ(c.speed, 120);
    EXPECT_FLOAT_EQ(c.speedVariance, 40);
    EXPECT_FLOAT_EQ(c.angle, 90);
    EXPECT_FLOAT_EQ(c.angleVariance, 30);
    EXPECT_FLOAT_EQ(c.gravity.x, 0);
    EXPECT_FLOAT_EQ(c.gravity.y, -100);
    EXPECT_FLOAT_EQ(c.positionVariance.x, 10);
    EXPECT_FLOAT_EQ(c.positionVariance.y, 12);
    EXPECT_FLOAT_EQ(c.startSize, 32);
    EXPECT_FLOAT_EQ(c.startSizeVariance, 8);
    EXPECT_FLOAT_EQ(c.endSize, 8);
    // Green and blue differ from each other and from the default white, so parts read in the wrong
    // order would show here.
    EXPECT_FLOAT_EQ(c.startColor.g, 0.4f);
    EXPECT_FLOAT_EQ(c.startColor.b, 0.6f);
    EXPECT_FLOAT_EQ(c.endColor.a, 0);
    EXPECT_FLOAT_EQ(c.spin, 15);
    EXPECT_FLOAT_EQ(c.spinVariance, 5);
    EXPECT_EQ(c.blend, BlendMode::Additive);
}

TEST(ParticleList, missingKeysTakeTheAgreedDefaults) {
    ParticleConfig c;
    // The list has to give a life because the last check divides the default pool by it: 50
    // particles / 2 s = 25 a second.
    ASSERT_EQ(parseParticleList(plist("<key>life</key><real>2</real>\n"), c), "");
    EXPECT_EQ(c.duration, -1);
    EXPECT_EQ(c.maxParticles, 50);
    EXPECT_EQ(c.blend, BlendMode::Normal);
    EXPECT_EQ(c.startColor, (engine::Color4F{1, 1, 1, 1}));
    // The default end colour is white with alpha 0, so a list without colours fades its particles
    // out.
    EXPECT_EQ(c.endColor, (engine::Color4F{1, 1, 1, 0}));
    EXPECT_EQ(c.speed, 0);
    EXPECT_EQ(c.texture, "");
    // emissionRate 0 means maxParticles / life
    EXPECT_FLOAT_EQ(c.effectiveRate(), 25);
}

TEST(ParticleList, readsTheEmissionOffsetWhichDefaultsToTheSystemsPosition) {
    ParticleConfig moved;
    // One offset is written as a real and the other as an integer; both element types have to be
    // taken for either sign.
    ASSERT_EQ(parseParticleList(
                  plist("<key>offsetX</key><real>200</real>\n<key>offsetY</key><integer>-175</integer>\n"), moved),
              "");
    EXPECT_FLOAT_EQ(moved.offset.x, 200);
    EXPECT_FLOAT_EQ(moved.offset.y, -175);
    ParticleConfig plain;
    ASSERT_EQ(parseParticleList(plist("<key>life</key><real>2</real>\n"), plain), "");
    EXPECT_EQ(plain.offset, (engine::Vec2{0, 0}));
    ParticleConfig far;
    // 5e7 is past the limit of 1000000 for plain numbers. Searching the message for the key checks
    // two things at once: that the list was refused and that the culprit is named.
    EXPECT_NE(parseParticleList(plist("<key>offsetX</key><real>5e7</real>\n"), far).find("offsetX"), std::string::npos)
        << "an offset is a number like the others, within their limit";
}

TEST(ParticleList, acceptsWhitespaceIntegersForRealsDoctypeAndUnknownKeys) {
    ParticleConfig c;
    // Spaces around a key or a number are trimmed, a leading plus is taken, and an unknown key is
    // skipped together with its value. The DOCTYPE points to an outside definition that the test
    // does not supply, so parsing has to succeed without it.
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"http://127.0.0.1:9/never.dtd\">\n"
                       "<plist version=\"1.0\"><dict>"
                       "<key> speed </key><integer>7</integer>"
                       "<key>angle</key><real>  +45.5 </real>"
                       "<key>sparkleMode</key><string>whatever</string>"
                       "<key>endSize</key><real>-1</real>"
                       "<key>duration</key><real>0</real>"
                       "</dict></plist>";
    ASSERT_EQ(parseParticleList(text, c), "");
    EXPECT_FLOAT_EQ(c.speed, 7);
    EXPECT_FLOAT_EQ(c.angle, 45.5f);
    // -1 stays in the config as a marker for "keep the start size"; the parser does not replace it
    // with the start size itself.
    EXPECT_EQ(c.endSize, -1);
    EXPECT_EQ(c.duration, 0);
}

// One damaged input. The text is the whole file rather than a dict body, so that a case can also
// damage the wrapper, as the ones without a plist root or a dict do.
struct BadList {
    const char* what;
    std::string text;
    const char* mentions; // a word the error message must carry
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadList. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BadList& b, std::ostream* os) { *os << b.what; }

class ParticleListRejects : public ::testing::TestWithParam<BadList> {};

TEST_P(ParticleListRejects, damagedInputGivesAnErrorAndKeepsDefaults) {
    ParticleConfig c;
    c.speed = 123; // must survive a failed parse
    std::string problem = parseParticleList(GetParam().text, c);
    ASSERT_NE(problem, "") << GetParam().what;
    // Looking for one word leaves the wording of the message free to change, as long as the key or
    // the kind of damage is still named.
    EXPECT_NE(problem.find(GetParam().mentions), std::string::npos) << problem;
    // 123 is neither the default speed of 0 nor a speed used in the cases, so both a reset and a
    // half-applied list would be noticed.
    EXPECT_EQ(c.speed, 123);
}

// The cases go from the file as a whole, through the pairing of keys and values, to single values.
// Several sit next to a value that is accepted: duration -2 and endSize -4 are refused although -1
// has a meaning for both, and 2.5 is a fine number but not a pool size. "nan" and "inf" have to be
// refused explicitly or by their range, since common number parsers accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleListRejects,
    ::testing::Values(
        BadList{"empty file", "", "XML"}, BadList{"not xml", "this is not a list", "XML"},
        BadList{"cut short", plist("<key>speed</key><real>1</real>").substr(0, 60), "XML"},
        BadList{"no plist root", "<dict><key>speed</key><real>1</real></dict>", "plist"},
        BadList{"no dict", "<plist version=\"1.0\"><array/></plist>", "dict"},
        BadList{"value without key", plist("<real>1</real>"), "expected <key>"},
        BadList{"key without value", plist("<key>speed</key>"), "no value"},
        BadList{"two keys in a row", plist("<key>speed</key><key>life</key><real>1</real>"), "no value"},
        BadList{"text for a number", plist("<key>speed</key><real>fast</real>"), "speed"},
        BadList{"trailing junk in a number", plist("<key>life</key><real>1.5s</real>"), "life"},
        BadList{"string element for a number", plist("<key>life</key><string>1</string>"), "life"},
        BadList{"not a number", plist("<key>speed</key><real>nan</real>"), "speed"},
        BadList{"infinite", plist("<key>speed</key><real>inf</real>"), "speed"},
        BadList{"absurdly large", plist("<key>speed</key><real>1e30</real>"), "speed"},
        BadList{"negative life", plist("<key>life</key><real>-1</real>"), "life"},
        BadList{"negative variance", plist("<key>speedVariance</key><real>-3</real>"), "speedVariance"},
        BadList{"negative duration other than -1", plist("<key>duration</key><real>-2</real>"), "duration"},
        BadList{"zero pool", plist("<key>maxParticles</key><integer>0</integer>"), "maxParticles"},
        BadList{"huge pool", plist("<key>maxParticles</key><integer>100000000</integer>"), "maxParticles"},
        BadList{"fractional pool", plist("<key>maxParticles</key><real>2.5</real>"), "maxParticles"},
        BadList{"negative end size", plist("<key>endSize</key><real>-4</real>"), "endSize"},
        BadList{"three colour parts", plist("<key>startColor</key><string>1 1 1</string>"), "startColor"},
        BadList{"five colour parts", plist("<key>endColor</key><string>1 1 1 1 1</string>"), "endColor"},
        BadList{"colour part above one", plist("<key>startColor</key><string>1 2 1 1</string>"), "startColor"},
        BadList{"colour as a number", plist("<key>startColor</key><real>1</real>"), "startColor"},
        BadList{"unknown blend", plist("<key>blend</key><string>multiply</string>"), "blend"},
        BadList{"texture as a number", plist("<key>texture</key><integer>3</integer>"), "texture"}),
    [](const ::testing::TestParamInfo<BadList>& info) {
        // googletest wants names of letters, digits and underscores, each unique within the suite,
        // so two descriptions that differ just in punctuation would clash. "negative duration
        // other than -1" becomes "negative_duration_other_than__1". The cast matters because
        // std::isalnum is undefined for negative char values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A list that is sound but asks for more than the engine draws is refused with the key, the value
// as written and the limit it passed, so whoever made it knows what to change.
struct OverLimit {
    const char* what;
    // Just the entries of the dict, unlike the text of BadList; the test puts the wrapper around
    // them.
    std::string body;
    std::string problem; // the whole message
};

void PrintTo(const OverLimit& o, std::ostream* os) { *os << o.what; }

class ParticleListLimits : public ::testing::TestWithParam<OverLimit> {};

// The message is compared in full, so a change to a limit or to the wording has to be made here as
// well. The value must appear as the list wrote it: -2e6 stays "-2e6" and is not printed as
// -2000000.
TEST_P(ParticleListLimits, namesTheKeyTheValueAndTheLimit) {
    ParticleConfig c;
    EXPECT_EQ(parseParticleList(plist(GetParam().body), c), GetParam().problem);
    EXPECT_EQ(c.maxParticles, 50); // the defaults survive
}

// Sizes are judged with their variance added: 200 + 100 = 300 is over 256 although 200 alone is
// not. The area limit multiplies the pool by the square of the largest size, at the start or at
// the end: 2000 x 256 x 256 = 131072000, and 100 x 210.5 x 210.5 = 4431025. In those two cases the
// pool and the size each pass their own limit, and the product alone is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleListLimits,
    ::testing::Values(
        OverLimit{"ten million particles", "<key>maxParticles</key><integer>10000000</integer>",
                  "maxParticles 10000000 is over the limit of 2000"},
        OverLimit{"five thousand particles", "<key>maxParticles</key><integer>5000</integer>",
                  "maxParticles 5000 is over the limit of 2000"},
        OverLimit{"particles of 1,500 points", "<key>startSize</key><real>1500</real>",
                  "startSize 1500 is over the limit of 256 points"},
        OverLimit{"a size pushed over by its variance",
                  "<key>startSize</key><real>200</real><key>startSizeVariance</key><real>100</real>",
                  "startSize 200 with startSizeVariance 100 is over the limit of 256 points"},
        OverLimit{"an end size over", "<key>endSize</key><real>300</real>",
                  "endSize 300 is over the limit of 256 points"},
        OverLimit{"a speed past the limit of every number", "<key>speed</key><real>2000000</real>",
                  "speed 2000000 is over the limit of 1000000"},
        OverLimit{"a gravity past it the other way", "<key>gravityY</key><real>-2e6</real>",
                  "gravityY -2e6 is under the limit of -1000000"},
        OverLimit{"an emission rate written as an integer", "<key>emissionRate</key><integer>1000001</integer>",
                  "emissionRate 1000001 is over the limit of 1000000"},
        OverLimit{"the largest pool of the largest particles",
                  "<key>maxParticles</key><integer>2000</integer><key>startSize</key><real>256</real>",
                  "maxParticles 2000 of up to 256 points cover 131072000 square points, over the limit of 4000000"},
        OverLimit{"a pool whose end size covers too much",
                  "<key>maxParticles</key><integer>100</integer><key>startSize</key><real>10</real>"
                  "<key>endSize</key><real>200</real><key>endSizeVariance</key><real>10.5</real>",
                  "maxParticles 100 of up to 210.5 points cover 4431025 square points, over the limit of 4000000"}),
    [](const ::testing::TestParamInfo<OverLimit>& info) {
        // Same naming rule as above; "particles of 1,500 points" becomes
        // "particles_of_1_500_points".
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// These lists sit on or just under a limit. 2000 x 44 x 44 = 3872000 stays below 4000000, while a
// size of 45 would give 4050000. 61 x 256 x 256 = 3997696 fits, while 62 particles would not, and
// 200 + 56 is exactly 256. With endSize -1 the end variance has no effect, so 900 must not count
// as a size.
TEST(ParticleList, listsAtTheLimitsAreAccepted) {
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"the largest pool", "<key>maxParticles</key><integer>2000</integer><key>startSize</key><real>44</real>"},
        {"the largest size with its variance",
         "<key>maxParticles</key><integer>61</integer><key>startSize</key><real>200</real>"
         "<key>startSizeVariance</key><real>56</real><key>endSize</key><real>256</real>"},
        {"an end size of -1 (the start size kept) with any variance",
         "<key>startSize</key><real>8</real><key>endSize</key><real>-1</real><key>endSizeVariance</key><real>900</"
         "real>"},
        {"the largest other numbers", "<key>speed</key><real>-1000000</real><key>life</key><integer>1000000</integer>"},
    };
    // Each case gets a fresh config and a non-fatal check, so one refused list neither affects nor
    // hides the next.
    for (const Case& c : cases) {
        ParticleConfig config;
        EXPECT_EQ(parseParticleList(plist(c.body), config), "") << c.what;
    }
}
