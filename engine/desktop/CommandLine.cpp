// Reading the desktop program's options.
#include "engine/desktop/CommandLine.h"

#include <cctype>
#include <charconv>
#include <string_view>
#include <system_error>

namespace engine::desktop {
namespace {
// Turns the argument words into a DesktopOptions, or stops at the first bad word with a message
// for the user. parseCommandLine() walks the words once, splits off an attached value, handles the
// flags, then fetches and checks the value of every other option. Numbers go through
// parseNumber(), which accepts a text only if std::from_chars consumes all of it: "12" passes,
// while "12a", "+12", " 12" and a number too large for the type fail. Nothing is kept between
// calls, and a repeated option overwrites its earlier value.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool parseSize(std::string_view text, int& width, int& height) {
    // Splits at the first x: "640x960" gives 640 and 960, while "640x960x2" leaves "960x2" for the
    // height, which parseNumber() refuses. The outputs may already be changed when this returns
    // false.
    std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    return parseNumber(text.substr(0, x), width) && parseNumber(text.substr(x + 1), height) && width > 0 &&
           height > 0 && width <= kLargestFrameSide && height <= kLargestFrameSide;
}
} // namespace

const char* usageText() {
    // The default size and the exit codes are written out by hand here, so they must be changed
    // together with DesktopOptions and the runner's constants.
    return "usage: salon [--headless] [--script FILE] [--trace FILE] [--data DIR] [--assets DIR]\n"
           "             [--frames N] [--seed N] [--size WxH] [--frame-times FILE] [--lang CODE] [--demo]\n"
           "             [--layout FILE [--animation NAME]]\n"
           "  --headless      no window and no sound device; fixed 1/30 s frames, as fast as possible\n"
           "  --script FILE   play the script, then quit\n"
           "  --trace FILE    write every event as one JSON line (- for standard output)\n"
           "  --data DIR      the folder for saved settings and captured pictures\n"
           "  --assets DIR    the folder of the game's pictures, sounds and layouts\n"
           "  --frames N      quit after N frames (with no script)\n"
           "  --seed N        seed of every random choice\n"
           "  --size WxH      window or off-screen frame size in pixels (default 640x960)\n"
           "  --frame-times FILE  one line per frame: frame, update ms, draw ms, present ms,\n"
           "                  ms since the previous frame began (- for standard output)\n"
           "  --lang CODE     the game's language, a two-letter code (es, fr, ...), over the saved\n"
           "                  and the system's; one the game lacks falls back to English\n"
           "  --demo          show the engine's demo scene instead of the game\n"
           "  --layout FILE   show a layout file (its tree and timeline) instead of the game\n"
           "  --animation N   with --layout: play that named animation, looping\n"
           "exit codes: 0 done, 2 bad command line or script, 3 an expectation failed,\n"
           "            4 an asset is missing or damaged, 5 the trace or frame times could not be written\n";
}

std::variant<DesktopOptions, CommandLineError> parseCommandLine(int argc, const char* const* argv) {
    DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i] ? argv[i] : "";
        std::string_view value;
        bool hasValue = false;
        // Only words starting with two dashes are split, and at the first equals sign, so
        // "--data=a=b" gives "--data" and "a=b". "-h=1" stays whole and ends as an unknown option.
        if (auto equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string_view::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            hasValue = true;
        }
        // Taking the value from the next word advances the loop's own index, so call this at most
        // once per option. The next word is taken whatever it looks like, which lets "-" stand for
        // standard output.
        auto takeValue = [&]() -> std::optional<std::string_view> {
            if (hasValue) return value;
            if (i + 1 >= argc || !argv[i + 1]) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        const std::string option(word);
        // Parsing continues after --help, so a bad word later on still returns an error instead of
        // the help.
        if (option == "--headless" || option == "--demo" || option == "--help" || option == "-h") {
            if (hasValue) return CommandLineError{"option " + option + " takes no value"};
            if (option == "--headless") options.headless = true;
            else if (option == "--demo") options.demo = true;
            else options.help = true;
            continue;
        }
        // Keep this list in step with the chain below: a name missing here is refused before its
        // branch, and one without a branch would be accepted and ignored.
        const bool known = option == "--script" || option == "--trace" || option == "--data" || option == "--assets" ||
                           option == "--frames" || option == "--seed" || option == "--size" || option == "--layout" ||
                           option == "--animation" || option == "--lang" || option == "--frame-times";
        if (!known) {
            if (option.rfind("-", 0) == 0) return CommandLineError{"unknown option " + option};
            return CommandLineError{"unexpected argument '" + option + "'"};
        }
        auto given = takeValue();
        if (!given) return CommandLineError{"option " + option + " needs a value"};
        // Catches "--data=" as well as a quoted empty word.
        if (given->empty()) return CommandLineError{"option " + option + " needs a value, not an empty one"};
        const std::string text(*given);
        if (option == "--script") options.script = text;
        else if (option == "--trace") options.trace = text;
        else if (option == "--frame-times") options.frameTimes = text;
        else if (option == "--data") options.data = text;
        else if (option == "--assets") options.assets = text;
        else if (option == "--layout") options.layout = text;
        else if (option == "--animation") options.animation = text;
        else if (option == "--lang") {
            // The casts matter: std::isalpha and std::tolower are undefined for negative values,
            // which a plain char holding a non-ASCII byte can have.
            const bool letters = text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                                 std::isalpha(static_cast<unsigned char>(text[1]));
            if (!letters)
                return CommandLineError{"--lang needs a two-letter language code (es, fr, ...), not '" + text + "'"};
            std::string code = text;
            for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            options.lang = code;
        } else if (option == "--frames") {
            long frames = 0;
            // A signed type lets "-5" parse and then fail the range check; 0 is accepted and means
            // no frames at all.
            if (!parseNumber(*given, frames) || frames < 0 || frames > kMostFrames)
                return CommandLineError{"--frames needs a whole number from 0 to " + std::to_string(kMostFrames) +
                                        ", not '" + text + "'"};
            options.frames = frames;
        } else if (option == "--seed") {
            std::uint64_t seed = 0;
            // std::from_chars takes no minus sign for an unsigned type, so "-1" is an error rather
            // than wrapping to a huge seed.
            if (!parseNumber(*given, seed)) return CommandLineError{"--seed needs a whole number, not '" + text + "'"};
            options.seed = seed;
        } else if (option == "--size") {
            // Writes straight into the options; a half-parsed size does no harm, as the error is
            // returned in their place.
            if (!parseSize(*given, options.width, options.height))
                return CommandLineError{"--size needs WIDTHxHEIGHT in pixels (1 to " +
                                        std::to_string(kLargestFrameSide) + " each), not '" + text + "'"};
        }
    }
    return options;
}

} // namespace engine::desktop
