// The grown-up check on its own, over a plain layer: what it asks, the answer tapped on its keys,
// wrong answers (a new question each time, a rest after three), closing, touches it takes from the
// layer below, taking itself away once done, and how seldom random tapping passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/base/Random.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/dialogs/GrownUpCheck.h"
#include "tests/frame/StageFixture.h"

namespace {

using salon::GrownUpCheck;
using Outcome = GrownUpCheck::Outcome;

class GrownUpCheckTest : public test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        engine::Scene* scene = engine::Scene::create();
        m_below = engine::Layer::create();
        scene->addChild(m_below);
        // A listener on the layer below the gate counts the touches that reach it.
        m_listenerBelow = engine::TouchListener::create();
        m_listenerBelow->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++m_touchesBelow;
            return true;
        };
        input().addListenerWithSceneGraphPriority(m_listenerBelow.get(), m_below);
        start(scene);
        m_check = GrownUpCheck::create(nullptr, [this](Outcome outcome) { m_outcomes.push_back(outcome); });
        ASSERT_TRUE(m_check);
        m_below->addChild(m_check.get(), GrownUpCheck::kZOrder);
        frames(1);
    }

    void press(int digit) { tap(centreOf(m_check->key(digit))); }
    static void seconds(float s) { frames(static_cast<int>(s * 30.0f + 0.5f)); }
    void reopen() {
        frames(1);
        m_check = GrownUpCheck::create(nullptr, [this](Outcome outcome) { m_outcomes.push_back(outcome); });
        m_below->addChild(m_check.get(), GrownUpCheck::kZOrder);
    }
    void answerWith(int value) {
        press(value / 10);
        press(value % 10);
    }
    bool stillThere() const {
        for (engine::Node* child : m_below->children())
            if (child == m_check.get()) return true;
        return false;
    }

    engine::Layer* m_below = nullptr;
    engine::RefPtr<engine::TouchListener> m_listenerBelow;
    // Held by the test too: the gate takes itself away once done, and the test still looks at it.
    engine::RefPtr<GrownUpCheck> m_check;
    std::vector<Outcome> m_outcomes;
    int m_touchesBelow = 0;
};

// Every key lies inside the panel's pink inner frame, whichever panel asks, and no two keys
// touch: a key past the panel's edge reads as broken.
TEST_F(GrownUpCheckTest, theKeysLieInsideThePanelApartFromEachOther) {
    // The inner frame's distance from the panel picture's edges (its shadow lies right and below).
    constexpr float kLeft = 28, kRight = 40, kTop = 28, kBottom = 44;
    for (const char* panel :
         {GrownUpCheck::kPanelPicture, GrownUpCheck::kRemovePanelPicture, GrownUpCheck::kParentsPanelPicture}) {
        SCOPED_TRACE(panel);
        auto gate = GrownUpCheck::create(
            nullptr, [](Outcome) {}, panel);
        ASSERT_TRUE(gate);
        const engine::Node* picture = gate->getChildByName("gatePanel");
        ASSERT_NE(picture, nullptr);
        const engine::Rect frame = picture->boundingBox();
        for (int digit = 0; digit <= 9; ++digit) {
            SCOPED_TRACE(digit);
            const engine::Rect key = gate->key(digit)->boundingBox();
            EXPECT_GE(key.minX(), frame.minX() + kLeft);
            EXPECT_LE(key.maxX(), frame.maxX() - kRight);
            EXPECT_GE(key.minY(), frame.minY() + kBottom);
            EXPECT_LE(key.maxY(), frame.maxY() - kTop);
            for (int other = digit + 1; other <= 9; ++other)
                EXPECT_FALSE(key.intersectsRect(gate->key(other)->boundingBox())) << "touches key " << other;
        }
    }
}

TEST_F(GrownUpCheckTest, asksAProductOfTwoNumbersFromSixToNineInWords) {
    EXPECT_TRUE(m_check->isOpen());
    EXPECT_FALSE(m_check->isResting());
    for (int digit = 0; digit <= 9; ++digit) {
        ASSERT_NE(m_check->key(digit), nullptr);
        EXPECT_EQ(m_check->key(digit)->pictureName(), GrownUpCheck::keyPicture(digit));
        // Large enough for a grown-up's finger, and apart from every other key.
        EXPECT_GE(m_check->key(digit)->boundingBox().size.width, 90.0f);
        for (int other = digit + 1; other <= 9; ++other)
            EXPECT_FALSE(m_check->key(digit)->boundingBox().intersectsRect(m_check->key(other)->boundingBox()));
    }
    EXPECT_EQ(m_check->key(10), nullptr);
    EXPECT_EQ(m_check->key(-1), nullptr);
    // Over many questions (a wrong answer asks the next): every factor 6..9 on both sides, shown in
    // words, and no answer with fewer than two digits.
    std::set<std::pair<int, int>> asked;
    for (int i = 0; i < 200; ++i) {
        const int first = m_check->firstFactor(), second = m_check->secondFactor();
        EXPECT_GE(first, GrownUpCheck::kSmallestFactor);
        EXPECT_LE(first, GrownUpCheck::kLargestFactor);
        EXPECT_GE(second, GrownUpCheck::kSmallestFactor);
        EXPECT_LE(second, GrownUpCheck::kLargestFactor);
        EXPECT_EQ(m_check->answer(), first * second);
        EXPECT_GE(m_check->answer(), 36);
        EXPECT_EQ(m_check->question()->pictureName(), GrownUpCheck::questionPicture(first, second));
        asked.insert({first, second});
        answerWith(m_check->answer() == 99 ? 98 : 99);
        if (m_check->isResting()) seconds(GrownUpCheck::kRestSeconds + 0.5f);
    }
    EXPECT_EQ(asked.size(), 16u);
    EXPECT_TRUE(m_outcomes.empty());
}

TEST_F(GrownUpCheckTest, rightAnswerPassesOnceAndTheGateGoes) {
    answerWith(m_check->answer());
    EXPECT_EQ(m_outcomes, (std::vector<Outcome>{Outcome::Passed}));
    EXPECT_FALSE(m_check->isOpen());
    EXPECT_TRUE(logged("grown-up check: passed"));
    frames(2);
    EXPECT_FALSE(stillThere());
    tap({320, 480});
    EXPECT_EQ(m_outcomes.size(), 1u);
    EXPECT_EQ(m_touchesBelow, 1); // once gone, touches reach the layer below again
}

struct WrongCase {
    const char* name;
    int offset; // from the right answer
};

class WrongAnswer : public GrownUpCheckTest, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongAnswer, asksANewQuestionAndStaysUp) {
    const int wrong = m_check->answer() + GetParam().offset;
    answerWith(wrong);
    EXPECT_TRUE(m_outcomes.empty());
    EXPECT_TRUE(m_check->isOpen());
    EXPECT_EQ(m_check->wrongAnswers(), 1);
    EXPECT_EQ(m_check->entered(), "");
    EXPECT_EQ(countOf("log", {{"text", "grown-up check: wrong answer " + std::to_string(wrong)}}), 1u);
    // Two questions asked in all, and the new one can be answered.
    std::size_t asks = 0;
    for (const test::Json& e : eventsOf("log"))
        if (e["text"].get<std::string>().rfind("grown-up check: asks", 0) == 0) ++asks;
    EXPECT_TRUE(logged("grown-up check: asks " + std::to_string(m_check->firstFactor()) + " x " +
                       std::to_string(m_check->secondFactor())));
    EXPECT_EQ(asks, 2u);
    answerWith(m_check->answer());
    EXPECT_EQ(m_outcomes, (std::vector<Outcome>{Outcome::Passed}));
}

INSTANTIATE_TEST_SUITE_P(Answers, WrongAnswer,
                         ::testing::Values(WrongCase{"oneMore", 1}, WrongCase{"oneLess", -1}, WrongCase{"tenMore", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GrownUpCheckTest, singleDigitWaitsForTheSecond) {
    press(1);
    EXPECT_EQ(m_check->entered(), "1");
    EXPECT_TRUE(m_outcomes.empty());
    EXPECT_EQ(m_check->wrongAnswers(), 0);
}

TEST_F(GrownUpCheckTest, closeGivesUp) {
    press(1);
    tap(centreOf(m_check->closeButton()));
    EXPECT_EQ(m_outcomes, (std::vector<Outcome>{Outcome::Closed}));
    EXPECT_TRUE(logged("grown-up check: closed"));
    frames(2);
    EXPECT_FALSE(stillThere());
}

TEST_F(GrownUpCheckTest, takesEveryTouchWhileUp) {
    for (engine::Vec2 p : {engine::Vec2{5, 5}, engine::Vec2{320, 900}, engine::Vec2{320, 480}}) tap(p);
    EXPECT_EQ(m_touchesBelow, 0);
    EXPECT_TRUE(m_outcomes.empty());
}

// Three wrong answers and the keys rest for 30 s: no digit counts, not even the right answer, the
// close button still gives up, and after the rest a new question can be answered.
struct RestCase {
    const char* name;
    int wrongAnswers;
    float waitSeconds; // after the last wrong answer
    bool resting;      // the keys rest then
    bool rightAnswerPasses;
};

class Rest : public GrownUpCheckTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(Rest, keysRestAfterThreeWrongAnswers) {
    const RestCase& c = GetParam();
    for (int i = 0; i < c.wrongAnswers; ++i) answerWith(m_check->answer() == 99 ? 98 : 99);
    seconds(c.waitSeconds);
    EXPECT_EQ(m_check->isResting(), c.resting);
    EXPECT_EQ(logged("grown-up check: keys rest for 30 s"), c.wrongAnswers >= 3);
    if (c.resting) {
        EXPECT_EQ(m_check->key(5)->opacity(), GrownUpCheck::kRestingKeyOpacity);
        press(5);
        EXPECT_EQ(m_check->entered(), "");
    }
    answerWith(m_check->answer());
    EXPECT_EQ(m_outcomes.size(), c.rightAnswerPasses ? 1u : 0u);
    EXPECT_EQ(m_check->isOpen(), !c.rightAnswerPasses);
    if (c.resting) {
        tap(centreOf(m_check->closeButton()));
        EXPECT_EQ(m_outcomes, (std::vector<Outcome>{Outcome::Closed}));
    }
}

INSTANTIATE_TEST_SUITE_P(WrongAnswers, Rest,
                         ::testing::Values(RestCase{"twoWrongStillAnswer", 2, 0.0f, false, true},
                                           RestCase{"threeWrongRest", 3, 0.0f, true, false},
                                           RestCase{"stillRestingJustBeforeThirtySeconds", 3, 29.5f, true, false},
                                           RestCase{"answerAgainAfterThirtySeconds", 3, 30.5f, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child who taps keys at random gets one typed answer in a hundred right (two digits, ten keys):
// about one in a hundred. A one-digit answer or a gate that took a near miss would pass far more.
TEST_F(GrownUpCheckTest, randomlyTypedAnswersPassAboutOnceInAHundred) {
    engine::Random::seed(11);
    constexpr int kAnswers = 1500;
    int passes = 0;
    for (int i = 0; i < kAnswers; ++i) {
        if (m_check->isResting()) seconds(GrownUpCheck::kRestSeconds + 0.1f);
        answerWith(engine::Random::integer(0, 9) * 10 + engine::Random::integer(0, 9));
        if (m_check->isOpen()) continue;
        ++passes;
        reopen();
    }
    EXPECT_EQ(static_cast<int>(m_outcomes.size()), passes);
    EXPECT_GE(passes, 3);
    EXPECT_LE(passes, 40);
    std::printf("randomly typed answers: %d answers, %d passes\n", kAnswers, passes);
}

// Random tapping anywhere on the screen, four taps a second for an hour, as a child bashing the
// screen would: the gate opens again whenever it has gone (passed or closed). Passes per tap stay
// under one in a thousand, because after three wrong answers the taps of the next 30 s do nothing.
// Without the rest they would not: the keys cover about a fifth of the screen, so one tap in ten
// ends a typed answer, and one answer in a hundred is right: about one pass in 800 taps.
TEST_F(GrownUpCheckTest, randomTappingOverTheScreenPassesFewerThanOnceInAThousandTaps) {
    engine::Random::seed(23);
    constexpr int kTapsPerSecond = 4;
    constexpr int kTaps = 3600 * kTapsPerSecond;
    int passes = 0, closes = 0, rests = 0;
    bool wasResting = false;
    for (int i = 0; i < kTaps; ++i) {
        const engine::Vec2 point{static_cast<float>(engine::Random::integer(0, 639)) + 0.5f,
                                 static_cast<float>(engine::Random::integer(0, 959)) + 0.5f};
        tap(point);
        frames(30 / kTapsPerSecond - 1);
        if (m_check->isResting() && !wasResting) ++rests;
        wasResting = m_check->isResting();
        if (m_check->isOpen()) continue;
        (m_outcomes.back() == Outcome::Passed ? passes : closes) += 1;
        wasResting = false;
        reopen();
    }
    EXPECT_EQ(m_touchesBelow, 0);
    EXPECT_GT(rests, 0);
    EXPECT_GT(closes, 0);
    EXPECT_LT(passes * 1000, kTaps);
    std::printf("random tapping: %d taps, %d passes, %d closes, %d rests\n", kTaps, passes, closes, rests);
}

} // namespace
