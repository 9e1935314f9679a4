// The desktop program's options: every option read, both "--opt value" and "--opt=value",
// and every malformed command line refused with a message naming the option.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/desktop/CommandLine.h"

namespace {
using namespace engine::desktop;

// Each test hands parse a list of words and looks at which side of the returned variant is filled:
// the options or an error with its message. The helper puts a program name in front, because the
// parser receives a usual argc and argv whose first word is not an option. The array has no
// closing null, so the count is its only bound. The refused command lines are a table run through
// one parameterised test.
std::variant<DesktopOptions, CommandLineError> parse(std::vector<const char*> words) {
    words.insert(words.begin(), "salon");
    return parseCommandLine(static_cast<int>(words.size()), words.data());
}

TEST(CommandLine, readsEveryOption) {
    // Both spellings are mixed on purpose of coverage: "--seed=42" beside "--frames 12". The lone
    // "-" after "--trace=" must be taken as a value and not as the start of an option.
    auto parsed = parse({"--headless", "--script", "s.salon", "--trace=-", "--data", "d", "--assets", "a", "--frames",
                         "12", "--seed=42", "--size", "320x480", "--lang", "ES", "--demo", "--frame-times",
                         "times.txt"});
    // The message is built only when the assertion fails; on success the variant holds no error
    // and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<DesktopOptions>(parsed)) << std::get<CommandLineError>(parsed).message;
    const auto& o = std::get<DesktopOptions>(parsed);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.salon");
    EXPECT_EQ(o.trace, "-");
    EXPECT_EQ(o.data, "d");
    EXPECT_EQ(o.assets, "a");
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 480);
    EXPECT_TRUE(o.demo);
    // The language was given as ES, so the parser must lower its case.
    EXPECT_EQ(o.lang, "es");
    EXPECT_EQ(o.frameTimes, "times.txt");
}

TEST(CommandLine, defaultsToAWindowOf640By960) {
    auto parsed = parse({});
    ASSERT_TRUE(std::holds_alternative<DesktopOptions>(parsed));
    const auto& o = std::get<DesktopOptions>(parsed);
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.demo);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 960);
    // Each of these is tested for being set at all, which keeps "not given" apart from a given
    // value such as 0 frames.
    EXPECT_FALSE(o.script || o.trace || o.frames || o.seed || o.lang || o.frameTimes);
}

// The name becomes the test's name, and says is a part of the message, not necessarily the whole
// of it.
struct BadCase {
    const char* name;
    std::vector<const char*> words;
    const char* says;
};

// GoogleTest finds this by the argument's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, isRefusedWithAMessage) {
    auto parsed = parse(GetParam().words);
    ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed));
    const std::string& message = std::get<CommandLineError>(parsed).message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
}

// Number cases cover words and minus signs. Size cases cover a missing x, a zero side, a side of
// 100000 and trailing letters, so "640x960px" may not be read as 640x960. Several language cases
// check just the end of the message, where the refused value is quoted. The last argument names
// the tests, and such names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Words, BadCommandLine,
    ::testing::Values(
        BadCase{"unknownOption", {"--fast"}, "unknown option --fast"},
        BadCase{"strayArgument", {"script.salon"}, "unexpected argument 'script.salon'"},
        BadCase{"missingValue", {"--script"}, "--script needs a value"},
        BadCase{"emptyValue", {"--trace="}, "--trace needs a value"},
        BadCase{"flagWithValue", {"--headless=yes"}, "--headless takes no value"},
        BadCase{"framesNotANumber", {"--frames", "ten"}, "--frames needs a whole number"},
        BadCase{"framesNegative", {"--frames", "-1"}, "--frames needs a whole number"},
        BadCase{"seedNegative", {"--seed", "-5"}, "--seed needs a whole number"},
        BadCase{"sizeWithoutX", {"--size", "640"}, "--size needs WIDTHxHEIGHT"},
        BadCase{"sizeZero", {"--size", "0x960"}, "--size needs WIDTHxHEIGHT"},
        BadCase{"sizeTooLarge", {"--size", "640x100000"}, "--size needs WIDTHxHEIGHT"},
        BadCase{"sizeJunk", {"--size", "640x960px"}, "--size needs WIDTHxHEIGHT"},
        BadCase{
            "langThreeLetters", {"--lang", "spa"}, "--lang needs a two-letter language code (es, fr, ...), not 'spa'"},
        BadCase{"langLocale", {"--lang=es_ES"}, "not 'es_ES'"}, BadCase{"langOneLetter", {"--lang", "e"}, "not 'e'"},
        BadCase{"langDigits", {"--lang", "e1"}, "not 'e1'"}, BadCase{"langEmpty", {"--lang="}, "--lang needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
