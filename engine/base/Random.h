// The engine-wide random generator: particles and any shuffling draw from it, so one seed
// (the desktop runner's --seed) makes a whole run repeatable. Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class Random {
public:
    // Restarts the sequence; the same seed gives the same numbers on every machine.
    static void seed(std::uint64_t value);
    // The next raw 32 bits.
    static std::uint32_t next();
    // A float in [low, high) (low when the range is empty).
    static float uniform(float low, float high);
    // A float in [-1, 1): for "value plus or minus variance".
    static float symmetric() { return uniform(-1.0f, 1.0f); }
    // An integer in [low, high], both ends included (low when high < low).
    static int integer(int low, int high);

    // Fisher-Yates with this generator.
    template <typename T>
    static void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            auto j = static_cast<std::size_t>(integer(0, static_cast<int>(i - 1)));
            std::swap(items[i - 1], items[j]);
        }
    }
};

} // namespace engine
