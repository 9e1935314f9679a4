// The options of the desktop program (see usageText()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace engine::desktop {

struct DesktopOptions {
    bool headless = false;
    bool help = false;
    bool demo = false;                    // the engine's demo scene instead of the game
    std::optional<std::string> layout;    // show this layout file instead of the game
    std::optional<std::string> animation; // with --layout: the animation to play, looping
    std::optional<std::string> script;
    std::optional<std::string> trace;      // "-" is standard output
    std::optional<std::string> frameTimes; // one line per frame; "-" is standard output
    std::optional<std::string> data;       // the writable folder
    std::optional<std::string> assets;     // the asset root
    std::optional<std::string> lang;       // a two-letter language code, lower case
    std::optional<long> frames;
    std::optional<std::uint64_t> seed;
    int width = 640;
    int height = 960;
};

struct CommandLineError {
    std::string message;
};

std::variant<DesktopOptions, CommandLineError> parseCommandLine(int argc, const char* const* argv);
const char* usageText();

inline constexpr int kLargestFrameSide = 8192;
inline constexpr long kMostFrames = 1000000000L;

} // namespace engine::desktop
