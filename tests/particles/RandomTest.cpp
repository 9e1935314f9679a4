// The engine-wide generator: repeatable under a seed, values inside their ranges, shuffles
// that are permutations.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/base/Random.h"

using engine::Random;

// Each draw seeds first, so the result depends on the seed alone and not on earlier tests.
TEST(Random, sameSeedGivesTheSameSequenceAndAnotherSeedAnother) {
    auto draw = [](std::uint64_t seed) {
        Random::seed(seed);
        std::vector<std::uint32_t> v;
        for (int i = 0; i < 16; ++i) v.push_back(Random::next());
        return v;
    };
    EXPECT_EQ(draw(5), draw(5));
    EXPECT_NE(draw(5), draw(6));
    EXPECT_NE(draw(0), std::vector<std::uint32_t>(16, 0)) << "seed 0 must not give a dead state";
}

TEST(Random, uniformStaysInsideHalfOpenRangeAndCoversIt) {
    Random::seed(11);
    // The starting bounds lie far outside the range, so the first value replaces both.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 20000; ++i) {
        float v = Random::uniform(-2.0f, 3.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LT(v, 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -1.99f);
    EXPECT_GT(hi, 2.99f);
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(Random::uniform(4.0f, 4.0f), 4.0f);
    EXPECT_EQ(Random::uniform(5.0f, 1.0f), 5.0f);
}

// 7000 draws over 7 values average 1000 each, so 800 leaves room for chance while a missing or
// rare end value fails. Adding 3 maps -3..3 to the indexes 0..6, and the ASSERTs above it keep a
// stray value from writing outside the vector.
TEST(Random, integerHitsBothEndsAndNothingOutside) {
    Random::seed(3);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        int v = Random::integer(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        ++seen[static_cast<std::size_t>(v + 3)];
    }
    for (int count : seen) EXPECT_GT(count, 800);
    EXPECT_EQ(Random::integer(9, 9), 9);
    EXPECT_EQ(Random::integer(9, 2), 9);
    int extreme = Random::integer(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    (void)extreme; // the full range must not overflow (the sanitizer build checks)
}

// Sorting the shuffled list must give back 0 to 19, which rules out lost or doubled values. The
// last check rules out a shuffle that does nothing.
TEST(Random, shuffleIsARepeatablePermutation) {
    std::vector<int> a(20);
    std::iota(a.begin(), a.end(), 0);
    std::vector<int> b = a;
    Random::seed(99);
    Random::shuffle(a);
    Random::seed(99);
    Random::shuffle(b);
    EXPECT_EQ(a, b);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(a, expected);
}
