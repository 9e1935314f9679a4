// The `salon` program end to end, headless, as outside scripts drive it: a script that taps,
// drags, takes a screenshot and dumps the tree; the exit codes for bad command lines and
// scripts (2, naming file and line), failed expectations (3, saying expected and found) and
// damaged assets (4, naming the file); the trace as JSON lines; and never a crash.
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/render/sdl/PngFile.h"
#include "tests/render/RenderTestSupport.h"

// Each test puts its inputs in a scratch folder, runs the program as a child process until it
// ends, and judges it from outside: by exit code, the two captured output streams and the files
// left behind. script() and headless() prepare the arguments, so they come before salon(), which
// starts the program; traceLines() and ofKind() then turn trace text into events that can be
// counted and indexed. The parameterised fixtures add tables of cases to the same helpers. Runs
// within one test share the folder, so a later run overwrites the captured output of an earlier
// one and sees the same data folder.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The initial values describe a run that never ended normally. A real exit status lies between 0
// and 255, so an exitCode of -1 can't match a case's expected code when the child was killed or
// could not start.
struct Outcome {
    int exitCode = -1;
    int signal = 0;
    std::string out, err;
};

// A file that can't be opened reads as an empty string, not as an error, so callers that need the
// contents have to notice emptiness themselves. Binary mode keeps the bytes exact, which the
// picture comparisons rely on.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SalonProgram : public ::testing::Test {
protected:
    // Takes the arguments by value because the program's path is inserted in front as argv[0]. It
    // blocks until the child ends, with no time limit.
    Outcome salon(std::vector<std::string> args) {
        args.insert(args.begin(), SALON_PROGRAM);
        std::vector<char*> argv;
        // The pointers refer into the strings held by args, so args must not grow or change
        // between this loop and the spawn. The closing null is what marks the end of the argument
        // list.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = (m_folder / "stdout.txt").string(), errPath = (m_folder / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's output goes to files and not to pipes, so a long trace can't fill a pipe and
        // stall the child while the parent is waiting. O_TRUNC matters when a test runs the
        // program twice: a shorter second output must not keep the tail of the first.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Outcome run;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return run;
        }
        int status = 0;
        // The output files are complete only once the child has ended, so this wait has to come
        // before they are read. It also reaps the child.
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
        run.out = readFile(outPath);
        run.err = readFile(errPath);
        // Checked here so that a crash is reported whatever exit code a test expects. It has to be
        // an EXPECT, since googletest's ASSERT macros return without a value and can't be used in
        // a function that returns one.
        EXPECT_EQ(run.signal, 0) << "salon died of a signal; stderr:\n" << run.err;
        return run;
    }
    // A script file in the scratch folder; "@OUT@" stands for the folder.
    std::string script(const std::string& name, std::string text) {
        // Replaces each occurrence, searching from the start again every time. That ends only
        // because the folder's path does not itself contain the marker.
        for (std::size_t at; (at = text.find("@OUT@")) != std::string::npos;)
            text.replace(at, 5, m_folder.path().string());
        fs::path path = m_folder / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program is started to read it.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // The data folder lies inside the scratch folder, so stored values such as demoTaps start from
    // nothing in a test's first run. The caller's options follow the common ones.
    std::vector<std::string> headless(std::vector<std::string> more) {
        std::vector<std::string> args{"--headless", "--demo", "--data", (m_folder / "data").string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Splits the text into lines and checks that each is an object with an integer "f" and a
    // string "kind". Failures are recorded without stopping, so one bad line does not hide the
    // rest.
    static std::vector<json> traceLines(const std::string& text) {
        std::vector<json> events;
        std::size_t start = 0;
        while (start < text.size()) {
            // Without a final newline, end is npos and substr takes the remainder; start then
            // jumps to the size and the loop ends. For "a\nb" start goes 0, 2, 3. A newline at the
            // very end adds no empty line, but an empty line in the middle counts as a failure.
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            // The last argument turns exceptions off: malformed text gives a discarded value,
            // which is not an object and so is caught by the next check.
            json event = json::parse(line, nullptr, false);
            EXPECT_TRUE(event.is_object()) << "not a JSON object: " << line;
            if (!event.is_object()) continue;
            EXPECT_TRUE(event.contains("f") && event["f"].is_number_integer()) << line;
            EXPECT_TRUE(event.contains("kind") && event["kind"].is_string()) << line;
            events.push_back(event);
        }
        return events;
    }
    // Keeps the order of the trace, so index 0 is the first event of that kind and back() the
    // last.
    static std::vector<json> ofKind(const std::vector<json>& events, const std::string& kind) {
        std::vector<json> found;
        for (const json& e : events)
            if (e["kind"] == kind) found.push_back(e);
        return found;
    }

    rendertest::TempFolder m_folder;
};

TEST_F(SalonProgram, scriptTapsDragsCapturesAndDumps) {
    // Two taps, one by coordinates and one on a node, should bring demoTaps to 2; the drag must
    // not count as a tap. The screenshot and the dump come after the drag, so both show the comb
    // in its new place. Nothing here creates the "shots" folder, so the program has to.
    std::string s = script("walk.salon", "wait 1\n"
                                         "expect scene DemoLayer\n"
                                         "tap 100 500\n"
                                         "wait 0.2\n"
                                         "tap @backdrop\n"
                                         "drag @comb 500 300 0.5\n"
                                         "wait 0.5\n"
                                         "screenshot @OUT@/shots/demo.png\n"
                                         "dump @OUT@/tree.json\n"
                                         "expect node comb visible\n"
                                         "expect store demoTaps 2\n"
                                         "expect trace log tap 2 at (320, 480)\n"
                                         "expect trace particle burst\n");
    const std::string tracePath = (m_folder / "trace.jsonl").string();
    // A failed expectation in the script would give exit code 3, so a code of 0 already confirms
    // the script's own expect lines. What follows checks the files the run wrote.
    Outcome run = salon(headless({"--script", s, "--trace", tracePath}));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::string reason;
    auto picture = engine::readPngFile(m_folder / "shots/demo.png", reason);
    ASSERT_TRUE(picture) << reason;
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 960);
    // the backdrop's pink shows in a corner nothing else covers
    auto corner = rendertest::colourAt(*picture, {640, 960}, {20, 940});
    EXPECT_GT(corner[0], 180) << "red " << corner[0];
    EXPECT_GT(corner[2], 180) << "blue " << corner[2];

    auto events = traceLines(readFile(tracePath));
    auto logs = ofKind(events, "log");
    auto mentions = [&](const std::string& text) {
        for (const json& e : logs)
            if (e["text"].get<std::string>().find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("tap 1 at (100, 500)"));
    EXPECT_TRUE(mentions("tap 2 at (320, 480)"));
    EXPECT_TRUE(mentions("comb picked up at (320, 200)"));
    EXPECT_TRUE(mentions("comb put down at (500, 300)"));
    // One burst for each of the two taps and none for the drag. The effects and store writes below
    // are counted in the same way, and those counts are asserted because the elements are indexed
    // next.
    EXPECT_EQ(ofKind(events, "particle").size(), 2u);
    auto effects = ofKind(events, "effect");
    ASSERT_EQ(effects.size(), 2u) << "a pop for each tap";
    EXPECT_EQ(effects[0]["op"], "play");
    EXPECT_EQ(effects[0]["file"], "demo/pop.wav");
    auto stores = ofKind(events, "store");
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[1]["key"], "demoTaps");
    EXPECT_EQ(stores[1]["value"], 2);
    auto app = ofKind(events, "app");
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app[0]["event"], "launch");
    // frames only go forward
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1]["f"], events[i]["f"]);

    // A missing or malformed dump becomes a discarded value here, so the next assertion fails
    // instead of an exception ending the test.
    json tree = json::parse(readFile(m_folder / "tree.json"), nullptr, false);
    ASSERT_TRUE(tree.is_object());
    EXPECT_EQ(tree["kind"], "scene");
    ASSERT_EQ(tree["children"].size(), 1u);
    const json& layer = tree["children"][0];
    EXPECT_EQ(layer["kind"], "layer");
    // Points into tree, which must stay alive and unchanged while the pointer is used. It stays
    // null if no child has the name, which the assertion after the loop catches.
    const json* comb = nullptr;
    for (const json& child : layer["children"])
        if (child["name"] == "comb") comb = &child;
    ASSERT_NE(comb, nullptr);
    EXPECT_EQ((*comb)["x"], 500) << "the drag moved the comb";
    EXPECT_EQ((*comb)["y"], 300);
    EXPECT_EQ((*comb)["picture"], "demo/comb.png");
}

TEST_F(SalonProgram, traceToStandardOutputHoldsOnlyJsonLines) {
    std::string s = script("short.salon", "tap 320 480\nwait 0.1\nbackground\nforeground\n");
    Outcome run = salon(headless({"--script", s, "--trace", "-"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Here the trace shares standard output with whatever else the program might print, so a
    // single stray message would fail the object check in traceLines.
    auto events = traceLines(run.out);
    auto app = ofKind(events, "app");
    // The third event is the launch at index 0. With background and foreground filling the other
    // two places, a script that simply runs out adds no app event of its own.
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ(app[1]["event"], "background");
    EXPECT_EQ(app[2]["event"], "foreground");
}

TEST_F(SalonProgram, backKeyEndsTheDemoWithAnAppEndEvent) {
    // The wait and the tap after the back key must never run. The tap would otherwise log "tap 1
    // at", the text searched for at the end.
    std::string s = script("back.salon", "wait 0.1\nkey back\nwait 1\ntap 1 1\n");
    Outcome run = salon(headless({"--script", s, "--trace", "-"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto app = ofKind(traceLines(run.out), "app");
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back()["event"], "end");
    EXPECT_EQ(run.out.find("tap 1 at"), std::string::npos) << "nothing runs after the end";
}

// Runs killed while writing a picture or a download left temporary files in the data folder:
// the launch removes those of runs that are no longer alive, and nothing else.
TEST_F(SalonProgram, theLaunchRemovesTemporaryFilesThatKilledRunsLeft) {
    // Gets a process id that belongs to no live process: the child ends at once and is then waited
    // for, since an unreaped child would still hold its id. _exit keeps the child from running the
    // test program's exit handlers or flushing its copied buffers.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const fs::path data = m_folder / "data";
    fs::create_directories(data / "gallery");
    fs::create_directories(data / "gallery" / "thumbs");
    // Covers both name shapes, with a leading dot and ".part-", and without the dot and the dash,
    // as well as two levels of subfolder.
    const std::vector<std::string> leftovers = {
        ".GalleryImageName.png.part-" + dead + "-0", "gameName1.jpg.part" + dead + "-4",
        "gallery/.g.png.part-" + dead + "-1", "gallery/thumbs/.t.png.part-" + dead + "-2"};
    // Near misses that must survive: a finished picture, a name with the dead id but neither
    // leading dot nor trailing counter, and a well-formed temporary name whose id is this test's
    // own process, alive throughout the run.
    const std::vector<std::string> kept = {"GalleryImageName.png", "GalleryImageName.png.part-" + dead,
                                           ".GalleryImageName.png.part-" + std::to_string(::getpid()) + "-0"};
    for (const auto& name : leftovers) std::ofstream(data / name) << "left";
    for (const auto& name : kept) std::ofstream(data / name) << "keep";

    Outcome run = salon(headless({"--frames", "1"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(data / name)) << name;
    // Comparing the contents covers both removal and emptying, as a missing file would read as "".
    for (const auto& name : kept) EXPECT_EQ(readFile(data / name), "keep") << name;
    EXPECT_NE(run.err.find("removed 4 temporary file(s)"), std::string::npos) << run.err;
}

TEST_F(SalonProgram, framesWithoutAScriptRunThatManyFrames) {
    Outcome run = salon(headless({"--frames", "5", "--trace", "-"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto events = traceLines(run.out);
    ASSERT_FALSE(events.empty());
    // Only an upper limit, because the last traced event may come from an earlier frame. The exact
    // number of frames is checked through --frame-times below.
    EXPECT_LE(events.back()["f"].get<int>(), 5);
}

// --frame-times: one line per frame with five numbers, the frames counted from 0 without a
// gap, the times never negative, and the time since the previous frame's start known from the
// second frame on; "-" sends them to standard output.
TEST_F(SalonProgram, frameTimesGiveOneLinePerFrame) {
    const fs::path file = m_folder / "times.txt";
    // The same checks run for both destinations; only the place the lines are read from differs.
    for (const std::string& target : {file.string(), std::string("-")}) {
        Outcome run = salon(headless({"--frames", "6", "--frame-times", target}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(target == "-" ? run.out : readFile(file));
        std::string text;
        long expected = 0;
        while (std::getline(lines, text)) {
            std::istringstream fields(text);
            long frame = -1;
            double update = -1, draw = -1, present = -1, since = -1;
            std::string more;
            ASSERT_TRUE(fields >> frame >> update >> draw >> present >> since) << text;
            // After five successful reads, a sixth one that succeeds means the line has an extra
            // field.
            EXPECT_FALSE(fields >> more) << "more than five fields: " << text;
            EXPECT_EQ(frame, expected) << text;
            EXPECT_GE(std::min({update, draw, present}), 0.0) << text;
            // Frame 0 has no predecessor, so its value must be exactly 0; from frame 1 on it must
            // be above 0.
            if (expected == 0) EXPECT_EQ(since, 0.0) << text;
            else EXPECT_GT(since, 0.0) << text;
            ++expected;
        }
        // expected has counted the lines, so frames 0 to 5 leave it at 6. This also catches empty
        // output, for which the loop body never runs.
        EXPECT_EQ(expected, 6) << target;
    }
    Outcome refused = salon(headless({"--frames", "1", "--frame-times", (m_folder / "no/such/folder/t.txt").string()}));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("frame-times"), std::string::npos) << refused.err;
}

TEST_F(SalonProgram, theSameSeedGivesTheSamePicture) {
    // The two scripts differ only in the picture's name, so both pictures remain for the
    // comparison.
    std::string s = script("seeded.salon", "tap 320 480\nwait 0.3\nscreenshot @OUT@/a.png\n");
    std::string t = script("seeded2.salon", "tap 320 480\nwait 0.3\nscreenshot @OUT@/b.png\n");
    ASSERT_EQ(salon(headless({"--script", s, "--seed", "5"})).exitCode, 0);
    ASSERT_EQ(salon(headless({"--script", t, "--seed", "5"})).exitCode, 0);
    std::string a = readFile(m_folder / "a.png"), b = readFile(m_folder / "b.png");
    // Guards the comparison: two missing pictures would both read as empty and count as equal.
    ASSERT_FALSE(a.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print the raw bytes of two pictures.
    EXPECT_TRUE(a == b) << "the two runs drew different sparks";
}

struct Failing {
    const char* name;
    std::string script; // empty: no script
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> says; // in standard error; "@S@" is the script's path
};

// googletest finds this by argument-dependent lookup, so it has to stay in the type's own
// namespace. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const Failing& c, std::ostream* out) { *out << c.name; }

class SalonFailure : public SalonProgram, public ::testing::WithParamInterface<Failing> {};

TEST_P(SalonFailure, endsWithTheCodeAndSaysWhy) {
    const Failing& c = GetParam();
    std::vector<std::string> args = c.args;
    std::string path;
    if (!c.script.empty()) {
        path = script("case.salon", c.script);
        // path stays empty for cases without a script, so "@S@" is of use only in rows that have
        // one.
        args.insert(args.begin(), {"--script", path});
    }
    Outcome run = salon(headless(args));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Copied because the marker is replaced in place. Every listed text has to appear, in any
    // order, and only the first "@S@" in each is replaced.
    for (std::string text : c.says) {
        if (auto at = text.find("@S@"); at != std::string::npos) text.replace(at, 3, path);
        EXPECT_NE(run.err.find(text), std::string::npos) << "expected \"" << text << "\" in:\n" << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SalonFailure,
    ::testing::Values(
        Failing{"unknownOption", "", {"--colour"}, 2, {"unknown option --colour", "usage: salon"}},
        Failing{"badSize", "", {"--size", "big"}, 2, {"--size needs WIDTHxHEIGHT"}},
        Failing{"missingScript", "", {"--script", "/nonexistent/s.salon"}, 2, {"/nonexistent/s.salon"}},
        Failing{"unknownCommandNamesFileAndLine", "wait 1\n# note\njump 3\n", {}, 2, {"@S@:3: unknown command 'jump'"}},
        Failing{"badNumberNamesFileAndLine", "tap 10 ten\n", {}, 2, {"@S@:1: y 'ten' is not a number"}},
        Failing{"badLineStopsBeforeAnythingRuns", "wait 1\nscreenshot @OUT@/never.png\nwait x\n", {}, 2, {"@S@:3:"}},
        Failing{"traceFolderMissing",
                "",
                {"--trace", "/nonexistent/t.jsonl", "--frames", "1"},
                2,
                {"/nonexistent/t.jsonl"}},
        Failing{"wrongScene",
                "wait 0.1\nexpect scene TitleLayer\n",
                {},
                3,
                {"@S@:2: expected scene 'TitleLayer', found 'DemoLayer'"}},
        Failing{"missingNode", "expect node dialog\n", {}, 3, {"@S@:1: expected a node 'dialog', found none"}},
        Failing{"visibleNodeExpectedHidden",
                "expect node comb hidden\n",
                {},
                3,
                {"expected node 'comb' hidden, found it visible"}},
        Failing{"tapOnMissingNode", "tap @dialog/#2\n", {}, 3, {"@S@:1: no node '@dialog/#2'"}},
        Failing{"storeValueDiffers",
                "tap 100 100\nexpect store demoTaps 5\n",
                {},
                3,
                {"@S@:2: expected store 'demoTaps' = '5', found '1'"}},
        Failing{"storeKeyAbsent", "expect store nothing true\n", {}, 3, {"found no value"}},
        Failing{
            "traceEventAbsent", "expect trace music title\n", {}, 3, {"expected a 'music' event containing 'title'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What stands where a screenshot or a dump is to go: anything that is not a regular file (nor a
// link to one) is refused with exit code 2 naming the script's file and line, and stays as it
// was; a link to a regular file is written through and stays a link.
struct Target {
    const char* name;
    const char* command; // "screenshot" or "dump"
    // Plain function pointers, so the lambdas in the table can't capture anything and work from
    // the path alone. make runs before the program starts, and intact after it has ended.
    void (*make)(const fs::path& target);
    int exitCode;
    // Looked at only when the expected exit code is not 0, so the successful case leaves it empty.
    const char* says; // in standard error after "FILE:1: "
    bool (*intact)(const fs::path& target);
};

void PrintTo(const Target& c, std::ostream* out) { *out << c.name; }

class SalonTarget : public SalonProgram, public ::testing::WithParamInterface<Target> {};

TEST_P(SalonTarget, isRefusedUnlessItIsAFile) {
    const Target& c = GetParam();
    const fs::path target = m_folder / "target";
    c.make(target);
    std::string path = script("case.salon", std::string(c.command) + " " + target.string() + "\n");
    Outcome run = salon(headless({"--script", path}));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode != 0) {
        EXPECT_NE(run.err.find(path + ":1: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_TRUE(c.intact(target));
    // The target lies directly in this folder, so a temporary file left beside it would show up
    // here, after a refusal as well as after a success.
    for (const auto& entry : fs::directory_iterator(m_folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// Opening a FIFO for writing normally blocks until someone reads from it, and nobody does here, so
// the program must recognise it beforehand or the run would hang. symlink_status judges the target
// itself and does not follow links. The folder case holds a subfolder "kept" to show that the
// contents survive too.
INSTANTIATE_TEST_SUITE_P(
    Targets, SalonTarget,
    ::testing::Values(Target{"screenshotOntoAFifo", "screenshot", [](const fs::path& t) { ::mkfifo(t.c_str(), 0600); },
                             2, "is a FIFO", [](const fs::path& t) { return fs::is_fifo(fs::symlink_status(t)); }},
                      Target{"dumpOntoAFifo", "dump", [](const fs::path& t) { ::mkfifo(t.c_str(), 0600); }, 2,
                             "is a FIFO", [](const fs::path& t) { return fs::is_fifo(fs::symlink_status(t)); }},
                      Target{"screenshotOntoALinkToADevice", "screenshot",
                             [](const fs::path& t) { fs::create_symlink("/dev/null", t); }, 2, "a character device",
                             [](const fs::path& t) { return fs::is_symlink(t) && fs::is_character_file("/dev/null"); }},
                      Target{"dumpOntoAFolder", "dump", [](const fs::path& t) { fs::create_directories(t / "kept"); },
                             2, "is a folder", [](const fs::path& t) { return fs::is_directory(t / "kept"); }},
                      Target{"screenshotThroughALinkToAFile", "screenshot",
                             [](const fs::path& t) {
                                 std::ofstream(t.parent_path() / "real.png") << "old";
                                 // The link is relative, so it resolves against the folder it
                                 // stands in, where real.png was just written.
                                 fs::create_symlink("real.png", t);
                             },
                             0, "",
                             [](const fs::path& t) {
                                 std::string reason;
                                 auto picture = engine::readPngFile(t.parent_path() / "real.png", reason);
                                 // A width of 640 shows that the screenshot replaced the text
                                 // "old" in the real file, and is_symlink that the link was not
                                 // itself replaced by a new file.
                                 return fs::is_symlink(t) && picture && picture->width == 640;
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture whose header is fine but whose body is damaged, or that is no PNG at all, in the
// asset folder: the run ends with exit code 4 naming it.
struct DamagedAsset {
    const char* name;
    // Receives the bytes of a valid PNG and returns what is to be stored in its place.
    std::string (*damage)(const std::string& good);
};

void PrintTo(const DamagedAsset& c, std::ostream* out) { *out << c.name; }

class SalonDamagedAsset : public SalonProgram, public ::testing::WithParamInterface<DamagedAsset> {};

TEST_P(SalonDamagedAsset, endsWithCode4NamingTheFile) {
    const fs::path good = m_folder / "good.png";
    rendertest::writePicture(rendertest::solidPicture(96, 96, {10, 200, 10}), good);
    const fs::path assets = m_folder / "assets";
    // The asset folder holds just this one file, under the name the error has to mention.
    fs::create_directories(assets / "demo");
    std::ofstream(assets / "demo/ball.png", std::ios::binary) << GetParam().damage(readFile(good));

    Outcome run = salon(headless({"--assets", assets.string(), "--frames", "3", "--trace", "-"}));
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("demo/ball.png"), std::string::npos) << run.err;
    // The name must reach the trace as well as standard error. traceLines also confirms that a run
    // ending in failure still leaves whole JSON lines.
    bool traced = false;
    for (const json& e : ofKind(traceLines(run.out), "error"))
        traced = traced || e["text"].get<std::string>().find("demo/ball.png") != std::string::npos;
    EXPECT_TRUE(traced);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SalonDamagedAsset,
    ::testing::Values(DamagedAsset{"bodyCutShort", [](const std::string& good) { return good.substr(0, 50); }},
                      DamagedAsset{"bodyScrambled",
                                   [](const std::string& good) {
                                       std::string bad = good;
                                       // A PNG starts with an 8-byte signature and a 25-byte
                                       // header chunk, and the next chunk's length and type take 8
                                       // more, so its data begins at byte 41. The last 12 bytes,
                                       // the end chunk, are left alone: with 100 bytes, 41 to 87
                                       // change. Writing i + 12 on the left avoids an unsigned
                                       // subtraction that would wrap for a short input.
                                       for (std::size_t i = 41; i + 12 < bad.size(); ++i)
                                           bad[i] = static_cast<char>(bad[i] ^ 0x5a);
                                       return bad;
                                   }},
                      DamagedAsset{"notAPicture", [](const std::string&) { return std::string("hello, not a PNG"); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
