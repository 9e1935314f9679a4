// The grown-up check on its own, over a plain layer: what it asks, the answer tapped on its keys,
// wrong answers (a new sum each time), closing, touches it takes from the layer below, and taking
// itself away once done.
#include <gtest/gtest.h>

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
        m_listenerBelow->onTouchBegan = [this](engine::Touch*, engine::Event*) { ++m_touchesBelow; return true; };
        input().addListenerWithSceneGraphPriority(m_listenerBelow.get(), m_below);
        start(scene);
        m_check = GrownUpCheck::create(nullptr, [this](Outcome outcome) { m_outcomes.push_back(outcome); });
        ASSERT_TRUE(m_check);
        m_below->addChild(m_check.get(), GrownUpCheck::kZOrder);
        frames(1);
    }

    void press(int digit) { tap(centreOf(m_check->key(digit))); }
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

TEST_F(GrownUpCheckTest, asksASumWithATwoDigitAnswer) {
    EXPECT_GE(m_check->firstAddend(), GrownUpCheck::kSmallestAddend);
    EXPECT_LE(m_check->secondAddend(), GrownUpCheck::kLargestAddend);
    EXPECT_GE(m_check->answer(), 10);
    EXPECT_LE(m_check->answer(), 18);
    EXPECT_TRUE(m_check->isOpen());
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

TEST_P(WrongAnswer, asksANewSumAndStaysUp) {
    const int wrong = m_check->answer() + GetParam().offset;
    answerWith(wrong);
    EXPECT_TRUE(m_outcomes.empty());
    EXPECT_TRUE(m_check->isOpen());
    EXPECT_EQ(m_check->wrongAnswers(), 1);
    EXPECT_EQ(m_check->entered(), "");
    EXPECT_EQ(countOf("log", {{"text", "grown-up check: wrong answer " + std::to_string(wrong)}}), 1u);
    // Two sums asked in all, and the new one can be answered.
    std::size_t asks = 0;
    for (const test::Json& e : eventsOf("log"))
        if (e["text"].get<std::string>().rfind("grown-up check: asks", 0) == 0) ++asks;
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

// Random taps on the keys seldom pass: about one pair of taps in a hundred. A gate with fewer
// choices (a one-digit answer, four buttons) would pass ten to twenty-five times as often.
TEST_F(GrownUpCheckTest, randomTapsPassAboutOnceInAHundredTries) {
    engine::Random::seed(11);
    constexpr int kTries = 1000;
    int passes = 0;
    for (int i = 0; i < kTries; ++i) {
        answerWith(engine::Random::integer(0, 9) * 10 + engine::Random::integer(0, 9));
        if (m_check->isOpen()) continue;
        ++passes;
        frames(1);
        m_check = GrownUpCheck::create(nullptr, [this](Outcome outcome) { m_outcomes.push_back(outcome); });
        m_below->addChild(m_check.get(), GrownUpCheck::kZOrder);
    }
    EXPECT_EQ(static_cast<int>(m_outcomes.size()), passes);
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 30);
}

} // namespace
