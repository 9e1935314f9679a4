// The engine-wide random generator: xoshiro128** seeded through splitmix64. Written out here
// rather than taken from <random> because the standard distributions differ between standard
// libraries, and runs must repeat exactly under a seed.
#include "engine/base/Random.h"

namespace engine {
namespace {

struct State {
    std::uint32_t s[4];
};

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

State makeState(std::uint64_t seed) {
    State st{};
    std::uint64_t x = seed;
    std::uint64_t a = splitmix(x), b = splitmix(x);
    st.s[0] = static_cast<std::uint32_t>(a);
    st.s[1] = static_cast<std::uint32_t>(a >> 32);
    st.s[2] = static_cast<std::uint32_t>(b);
    st.s[3] = static_cast<std::uint32_t>(b >> 32);
    return st;
}

State& state() {
    static State st = makeState(1);
    return st;
}

std::uint32_t rotl(std::uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }

} // namespace

void Random::seed(std::uint64_t value) { state() = makeState(value); }

std::uint32_t Random::next() {
    std::uint32_t* s = state().s;
    std::uint32_t result = rotl(s[1] * 5, 7) * 9;
    std::uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
}

float Random::uniform(float low, float high) {
    if (!(high > low)) return low;
    // 24 bits fill a float's mantissa exactly, so the value stays below 1.
    float unit = static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
    float value = low + (high - low) * unit;
    return value < high ? value : low;
}

int Random::integer(int low, int high) {
    if (high <= low) return low;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    // Multiply-shift maps 32 random bits onto the span with negligible bias for small spans.
    auto pick = static_cast<std::uint64_t>(next()) * span >> 32;
    return static_cast<int>(static_cast<std::int64_t>(low) + static_cast<std::int64_t>(pick));
}

} // namespace engine
