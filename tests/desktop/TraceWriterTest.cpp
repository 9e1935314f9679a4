// The trace file: one valid JSON object a line in the order emitted, even for text that is not
// UTF-8, and the memory of events that "expect trace" searches by kind.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/base/Trace.h"
#include "engine/automation/TraceWriter.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using engine::Trace;
using engine::TraceJson;
using engine::automation::TraceWriter;

// Emits events through the static Trace functions and checks them where they arrive: as lines in a
// file, as JSON objects handed to a sink, and in the memory that TraceWriter::contains searches.
// The sink and the frame number are shared by the whole process, so a test that installs a sink
// takes it off again before it ends. The file is read back only after its writer is gone, when all
// lines have been written.
std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TraceFile, everyEventIsOneJsonLineInOrder) {
    rendertest::TempFolder folder;
    const auto path = folder / "trace.jsonl";
    {
        // The writer lives only in this inner block. Its destructor takes it off the trace, which
        // the check after the block relies on.
        TraceWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.open(path.string(), reason)) << reason;
        writer.install();
        Trace::setFrame(7);
        // The line break in the text has to be escaped in the JSON. Written raw, it would split
        // the event and give four lines instead of three.
        Trace::emit("log", {{"tag", "game"}, {"text", "line one\nwith a break"}});
        // The bytes FF and FE can't occur in UTF-8, and nlohmann's dump throws on such text by
        // default, so the writer needs its own way to turn it into valid JSON.
        Trace::emit("log", {{"tag", "game"}, {"text", std::string("bad \xff\xfe bytes")}});
        Trace::emit("store", {{"key", "k"}, {"type", "bool"}, {"value", true}});
    }
    EXPECT_FALSE(Trace::enabled()) << "the writer leaves the sink when it goes";
    auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> kinds;
    for (const std::string& line : lines) {
        // With false as the last argument a bad line gives a discarded value instead of an
        // exception, so the failure can show the line.
        auto event = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(event.is_discarded()) << line;
        EXPECT_EQ(event["f"], 7);
        kinds.push_back(event["kind"]);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"log", "log", "store"}));
    // A line starts with a brace and a quote at positions 0 and 1, so the name of the first field
    // stands at 2.
    EXPECT_EQ(lines[0].find("f"), 2u) << "\"f\" comes first: " << lines[0];
    EXPECT_EQ(nlohmann::json::parse(lines[2])["value"], true);
}

// A flat event keeps its fields in the order given and each value's kind: null stays null, a
// text never turns into a truth value, unsigned numbers keep their full range, a float its value.
TEST(TraceFields, flatEventsKeepOrderAndKindOfEveryValue) {
    std::vector<std::string> seen;
    // The sink refers to the local vector, so it must be removed before the function returns.
    TraceJson::setSink([&](const TraceJson::Json& event) { seen.push_back(event.dump()); });
    const long before = Trace::frame();
    Trace::setFrame(7);
    const std::string owned = "owned";
    const char* pointer = "pointer";
    // The unsigned value is 2^64 - 1, which a signed number can't hold and a double would round.
    // 0.5 is exact in a float, so it prints without extra digits. The field "z" comes before "a"
    // to show that names are not sorted.
    Trace::emit("probe", {{"none", nullptr},
                          {"yes", true},
                          {"negative", -3},
                          {"unsigned", std::uint64_t{18446744073709551615u}},
                          {"half", 0.5f},
                          {"pointer", pointer},
                          {"view", std::string_view("view")},
                          {"owned", owned},
                          {"z", 1},
                          {"a", 2}});
    Trace::emit("bare");
    TraceJson::setSink(nullptr);
    Trace::setFrame(before);
    // Goes nowhere, as the sink is already removed; the count of 2 below proves it.
    Trace::emit("unseen", {{"x", 1}});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], R"({"f":7,"kind":"probe","none":null,"yes":true,"negative":-3,"unsigned":18446744073709551615,)"
                       R"("half":0.5,"pointer":"pointer","view":"view","owned":"owned","z":1,"a":2})");
    EXPECT_EQ(seen[1], R"({"f":7,"kind":"bare"})");
}

TEST(TraceFile, aFolderThatCannotHoldItIsRefused) {
    TraceWriter writer;
    // Receives the reason when open() returns false, so it must not stay empty here.
    std::string reason;
    EXPECT_FALSE(writer.open("/nonexistent/folder/trace.jsonl", reason));
    EXPECT_FALSE(reason.empty());
}

struct SearchCase {
    const char* kind;
    const char* text;
    bool found;
};

class TraceSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TraceSearch, findsTextOnlyInEventsOfTheKind) {
    TraceWriter writer;
    // No file is opened: with recording on, the writer keeps the events in memory, and they can
    // still be searched after uninstall().
    writer.setRecording(true);
    writer.install();
    Trace::emit("music", {{"op", "play"}, {"file", "sounds/title music.mp3"}, {"loop", true}});
    Trace::emit("log", {{"tag", "game"}, {"text", "say \"hi\" to Ann"}});
    Trace::emit("effect", {{"op", "play"}, {"file", "sounds/pop.mp3"}, {"id", 3}});
    writer.uninstall();
    EXPECT_EQ(writer.contains(GetParam().kind, GetParam().text), GetParam().found);
}

// A search matches the event as JSON, such as "loop":true, and also the plain text of a field,
// where quotes carry no backslash. "title music" under "effect" fails because only the music event
// holds it, and no event of kind "url" was emitted.
INSTANTIATE_TEST_SUITE_P(Events, TraceSearch,
                         ::testing::Values(SearchCase{"music", "title music", true},
                                           SearchCase{"music", "\"loop\":true", true},
                                           SearchCase{"log", "say \"hi\"", true}, // the text as written, unescaped
                                           SearchCase{"effect", "\"id\":3", true},
                                           SearchCase{"effect", "title music", false},
                                           SearchCase{"url", "sounds", false}, SearchCase{"music", "stop", false}));

} // namespace
