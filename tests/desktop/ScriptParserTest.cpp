// Reading automation scripts: every command with its arguments, comments and references, and
// every kind of bad line named by file and line without running anything. Random bytes never
// crash the reader.
#include <random>
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/automation/Script.h"
#include "tests/store/StoreTestSupport.h"

namespace {
using namespace engine::automation;

// Turns script text or a script file into a ParsedScript, a variant that holds either a Script or
// a ScriptError, and checks both outcomes. Good scripts pass through parsedOrFail, which records a
// parse error as a test failure and hands back an empty Script, so its callers assert the command
// count before they index. Bad lines and unreadable paths come from parameter tables whose rows
// give the input and the words the error must contain. Errors about a line carry its number
// counted from 1, while errors about the whole file carry 0.
Script parsedOrFail(const ParsedScript& parsed) {
    if (auto* error = std::get_if<ScriptError>(&parsed)) {
        ADD_FAILURE() << error->describe();
        return {};
    }
    return std::get<Script>(parsed);
}

TEST(ScriptReading, readsEveryCommandWithItsArguments) {
    const char* text = "# a comment line\n"
                       "wait 1.5\n"
                       "frames 12   # trailing comment\n"
                       "down 10 20\n"
                       "move @comb\n"
                       "up @grid/#3\n"
                       "cancel\n"
                       "tap -5 1e2\n"
                       "drag 0 0 @a/b 0.5\n"
                       "key back\n"
                       "key menu\n"
                       "back\n"
                       "accel 0.1 -0.2 9.8\n"
                       "background\n"
                       "foreground\n"
                       "screenshot out/my shot.png\n"
                       "dump tree.json\n"
                       "expect scene TitleLayer\n"
                       "expect node @play visible\n"
                       "expect node dialog hidden\n"
                       "expect node grid/#2\n"
                       "expect store name Ann Lee\n"
                       "expect trace music sounds/a b.mp3\r\n"
                       "quit\n";
    const Script script = parsedOrFail(parseScript(text, "all.salon"));
    ASSERT_EQ(script.commands.size(), 23u);
    const auto& c = script.commands;

    EXPECT_EQ(c[0].kind, CommandKind::Wait);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_DOUBLE_EQ(c[0].seconds, 1.5);
    EXPECT_EQ(c[1].kind, CommandKind::Frames);
    EXPECT_EQ(c[1].frames, 12);
    EXPECT_EQ(c[2].kind, CommandKind::Down);
    EXPECT_FALSE(c[2].from.isNode);
    EXPECT_EQ(c[2].from.point, (engine::Vec2{10, 20}));
    EXPECT_EQ(c[3].kind, CommandKind::Move);
    ASSERT_TRUE(c[3].from.isNode);
    ASSERT_EQ(c[3].from.node.steps.size(), 1u);
    EXPECT_EQ(c[3].from.node.steps[0].name, "comb");
    EXPECT_EQ(c[4].kind, CommandKind::Up);
    ASSERT_EQ(c[4].from.node.steps.size(), 2u);
    EXPECT_EQ(c[4].from.node.steps[0].name, "grid");
    EXPECT_TRUE(c[4].from.node.steps[1].byTag);
    EXPECT_EQ(c[4].from.node.steps[1].tag, 3);
    EXPECT_EQ(c[5].kind, CommandKind::Cancel);
    EXPECT_EQ(c[6].kind, CommandKind::Tap);
    // Coordinates may be negative or use an exponent: 1e2 reads as 100.
    EXPECT_EQ(c[6].from.point, (engine::Vec2{-5, 100}));
    EXPECT_EQ(c[7].kind, CommandKind::Drag);
    EXPECT_EQ(c[7].from.point, (engine::Vec2{0, 0}));
    // The target gives back the reference as it was written, with its '@'.
    EXPECT_EQ(c[7].to.text(), "@a/b");
    EXPECT_DOUBLE_EQ(c[7].seconds, 0.5);
    EXPECT_EQ(c[8].key, engine::KeyCode::Back);
    EXPECT_EQ(c[9].key, engine::KeyCode::Menu);
    // A bare "back" has no kind of its own; it becomes the same Key command as "key back".
    EXPECT_EQ(c[10].kind, CommandKind::Key);
    EXPECT_EQ(c[10].key, engine::KeyCode::Back);
    EXPECT_EQ(c[11].kind, CommandKind::Accel);
    EXPECT_DOUBLE_EQ(c[11].z, 9.8);
    EXPECT_EQ(c[12].kind, CommandKind::Background);
    EXPECT_EQ(c[13].kind, CommandKind::Foreground);
    EXPECT_EQ(c[14].kind, CommandKind::Screenshot);
    // A file name runs to the end of the line, so the space inside it stays.
    EXPECT_EQ(c[14].text, "out/my shot.png");
    EXPECT_EQ(c[15].text, "tree.json");
    EXPECT_EQ(c[16].kind, CommandKind::ExpectScene);
    EXPECT_EQ(c[16].text, "TitleLayer");
    EXPECT_EQ(c[17].kind, CommandKind::ExpectNode);
    // In "expect node" the '@' is optional and is not part of the text: "@play" is kept as "play",
    // and the next two lines leave it out.
    EXPECT_EQ(c[17].node.text, "play");
    EXPECT_EQ(c[17].visibility, Visibility::Visible);
    EXPECT_EQ(c[18].visibility, Visibility::Hidden);
    // With no state after the node, the expectation asks only that the node exists.
    EXPECT_EQ(c[19].visibility, Visibility::Any);
    EXPECT_EQ(c[19].node.steps.size(), 2u);
    EXPECT_EQ(c[20].kind, CommandKind::ExpectStore);
    EXPECT_EQ(c[20].text, "name");
    // The first word after "store" is the key and the rest of the line is the value, spaces
    // included.
    EXPECT_EQ(c[20].value, "Ann Lee");
    EXPECT_EQ(c[21].kind, CommandKind::ExpectTrace);
    EXPECT_EQ(c[21].text, "music");
    // That line ends in \r\n, so a carriage return left on the value would make this comparison
    // fail.
    EXPECT_EQ(c[21].value, "sounds/a b.mp3");
    EXPECT_EQ(c[22].kind, CommandKind::Quit);
    EXPECT_EQ(c[22].line, 24);
}

TEST(ScriptReading, onlyTouchAndKeyCommandsWaitForTransitions) {
    const Script script = parsedOrFail(parseScript("tap 1 1\ndrag 1 1 2 2 1\nkey back\nwait 1\nexpect scene A\n", "s"));
    ASSERT_EQ(script.commands.size(), 5u);
    // isInput() marks the commands that must hold back while a scene change runs. Taps, drags and
    // keys count; waits and expectations do not.
    EXPECT_TRUE(script.commands[0].isInput());
    EXPECT_TRUE(script.commands[1].isInput());
    EXPECT_TRUE(script.commands[2].isInput());
    EXPECT_FALSE(script.commands[3].isInput());
    EXPECT_FALSE(script.commands[4].isInput());
}

struct BadLine {
    const char* name;
    // A std::string and not a char pointer, because one row holds a NUL byte in its middle.
    std::string text;
    int line;
    // Only a part of the message, so the wording around it can change without breaking the row.
    const char* says;
};

// GoogleTest finds this overload by argument type and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }

class BadScript : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadScript, isRefusedNamingFileAndLine) {
    const BadLine& c = GetParam();
    ParsedScript parsed = parseScript(c.text, "bad.salon");
    auto* error = std::get_if<ScriptError>(&parsed);
    // Has to be an ASSERT: error is null when the script was accepted, and the lines below
    // dereference it.
    ASSERT_NE(error, nullptr) << "the script was accepted";
    EXPECT_EQ(error->line, c.line);
    EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
    std::string described = error->describe();
    // rfind with position 0 can match only at the start, so a result of 0 means the description
    // begins with the prefix, such as "bad.salon:2: ".
    EXPECT_EQ(described.rfind("bad.salon:" + std::to_string(c.line) + ": ", 0), 0u) << described;
}

const BadLine kBadLines[] = {
    {"unknownCommand", "wait 1\ntapp 1 2\n", 2, "unknown command 'tapp'"},
    {"commandsAreLowerCase", "Wait 1\n", 1, "unknown command 'Wait'"},
    {"waitWithoutDuration", "wait\n", 1, "needs a duration"},
    {"waitNotANumber", "wait soon\n", 1, "'soon' is not a number"},
    {"waitNegative", "wait -1\n", 1, "negative"},
    {"waitTooLong", "wait 999999\n", 1, "out of range"},
    {"waitNotFinite", "wait inf\n", 1, "not a number"},
    {"waitNan", "wait nan\n", 1, "not a number"},
    {"waitTrailingJunk", "wait 1s\n", 1, "'1s' is not a number"},
    {"waitExtraWord", "wait 1 2\n", 1, "unexpected '2'"},
    {"framesFraction", "frames 1.5\n", 1, "not a whole number"},
    {"framesNegative", "frames -3\n", 1, "out of range"},
    {"framesHuge", "frames 99999999999999999999\n", 1, "not a whole number"},
    {"tapMissingY", "tap 10\n", 1, "needs a point"},
    {"tapBadX", "\n\ntap x 10\n", 3, "'x' is not a number"},
    {"tapFarAway", "tap 1e9 0\n", 1, "out of range"},
    {"referenceWithoutName", "tap @\n", 1, "needs a name"},
    {"referenceEmptyStep", "tap @a//b\n", 1, "empty step"},
    {"referenceTrailingSlash", "tap @a/\n", 1, "empty step"},
    {"tagNotANumber", "tap @grid/#x\n", 1, "not a whole number"},
    {"tagEmpty", "tap @grid/#\n", 1, "not a whole number"},
    {"tagNegative", "tap @#-1\n", 1, "'#-1'"},
    {"tagNegativeInAPath", "wait 1\nexpect node grid/#-2 visible\n", 2, "'#-2'"},
    {"tagWithAPlusSign", "tap @grid/#+3\n", 1, "not a whole number"},
    {"byteOrderMarkOnlyAtTheStart", "wait 1\n\xEF\xBB\xBFwait 1\n", 2, "unknown command"},
    {"dragMissingDuration", "drag 0 0 10 10\n", 1, "needs a duration"},
    {"dragMissingEnd", "drag @a\n", 1, "needs a point"},
    {"cancelTakesNothing", "cancel now\n", 1, "unexpected 'now'"},
    {"unknownKey", "key home\n", 1, "unknown key 'home'"},
    {"keyWithoutName", "key\n", 1, "needs a key name"},
    {"accelTwoNumbers", "accel 1 2\n", 1, "needs X Y Z"},
    {"accelHuge", "accel 1 2 5000\n", 1, "out of range"},
    {"screenshotWithoutFile", "screenshot   \n", 1, "needs a file name"},
    {"dumpWithoutFile", "dump # only a comment\n", 1, "needs a file name"},
    {"expectNothing", "expect\n", 1, "needs what to expect"},
    {"expectUnknown", "expect weather sunny\n", 1, "cannot expect 'weather'"},
    {"expectSceneWithoutName", "expect scene\n", 1, "needs a scene name"},
    {"expectSceneTwoNames", "expect scene A B\n", 1, "unexpected 'B'"},
    {"expectNodeBadState", "expect node play shown\n", 1, "'visible' or 'hidden'"},
    {"expectStoreWithoutValue", "expect store key\n", 1, "needs a value"},
    {"expectTraceWithoutText", "expect trace music\n", 1, "needs a text"},
    {"quitTakesNothing", "quit now\n", 1, "unexpected 'now'"},
    {"nulByte", std::string("wait 1\nwa\0it 1\n", 15), 2, "NUL byte"},
    {"lineTooLong", "wait 1\n" + std::string(5000, 'x') + "\n", 2, "longer than"},
    {"controlBytesQuotedSafely", "\x01\x02zap\n", 1, "unknown command '??zap'"},
};

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, BadScript, ::testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptReading, hashInsideAWordIsNotAComment) {
    // A '#' opens a comment only where a word begins. The one in "grid/#3" marks a tag and the one
    // in "a#b" is plain text, but the one before "the third" ends the command.
    const Script script = parsedOrFail(parseScript("tap @grid/#3 # the third\nexpect store k a#b\n", "s"));
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].from.node.steps.size(), 2u);
    EXPECT_EQ(script.commands[1].value, "a#b");
}

TEST(ScriptReading, missingFileIsAnErrorOfTheWholeFile) {
    ParsedScript parsed = loadScript("/nonexistent/folder/x.salon");
    auto* error = std::get_if<ScriptError>(&parsed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 0);
    EXPECT_NE(error->describe().find("/nonexistent/folder/x.salon"), std::string::npos);
}

TEST(ScriptReading, aLeadingByteOrderMarkIsSkipped) {
    const Script script = parsedOrFail(parseScript("\xEF\xBB\xBFwait 1\ntap 1 2\n", "s"));
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].kind, CommandKind::Wait);
    EXPECT_EQ(script.commands[1].line, 2);
}

// A script path that cannot be read says why: the real reason, not always "no such file".
struct UnreadableCase {
    const char* name;
    // Puts the obstacle at the path before it is loaded. A plain function pointer is enough
    // because the lambdas in the table capture nothing.
    void (*make)(const std::filesystem::path& path);
    const char* says;
};
void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }
class UnreadableScript : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableScript, namesTheRealReason) {
    storetest::TempFolder folder;
    const std::filesystem::path path = folder / "s.salon";
    GetParam().make(path);
    ParsedScript parsed = loadScript(path);
    auto* error = std::get_if<ScriptError>(&parsed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 0);
    EXPECT_EQ(error->describe().rfind(path.string() + ": ", 0), 0u) << error->describe();
    EXPECT_NE(error->message.find(GetParam().says), std::string::npos) << error->message;
}

// The missing case creates nothing at the path. Opening a FIFO for reading normally blocks until a
// writer appears, so the loader has to recognise one by its type or the fifo case would hang
// instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnreadableScript,
    ::testing::Values(
        UnreadableCase{"missing", [](const std::filesystem::path&) {}, "no such file"},
        UnreadableCase{"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                       "is a folder"},
        UnreadableCase{"linkLoop",
                       [](const std::filesystem::path& p) {
                           // A relative link target is resolved from the folder of the link, so
                           // "other" and "s.salon" point at each other inside the temporary folder
                           // and following either one never ends.
                           std::filesystem::create_symlink("other", p);
                           std::filesystem::create_symlink("s.salon", p.parent_path() / "other");
                       },
                       "Too many levels of symbolic links"},
        UnreadableCase{"brokenLink",
                       [](const std::filesystem::path& p) { std::filesystem::create_symlink("gone.salon", p); },
                       "a link to gone.salon, which does not exist"},
        UnreadableCase{"fifo", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0600); }, "is a FIFO"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptReading, randomBytesGiveAScriptOrAnErrorWithALine) {
    // The fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Made of the letters of real commands plus separators, digits, '#', '@' and two odd bytes, so
    // that some texts get past the command word and reach the argument parsing.
    const std::string alphabet =
        "wait frames tap drag @#/ -.0123456789eE\n\t key back expect node store trace \x01\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Lengths run from 0 to 119, so the empty text can come up as well.
        int length = static_cast<int>(random() % 120);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        ParsedScript parsed = parseScript(text, "fuzz");
        if (auto* error = std::get_if<ScriptError>(&parsed)) {
            EXPECT_GE(error->line, 1) << text;
            EXPECT_FALSE(error->message.empty());
        } else {
            for (const Command& c : std::get<Script>(parsed).commands) EXPECT_GE(c.line, 1);
        }
    }
}

} // namespace
