// The layout compiler refuses, naming the file, the node path and the reason: slips in the
// source, files the asset set does not have, tracks that find no node in the tree they run on,
// and whatever the game looks up that the layout lacks.
#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "engine/layout/LayoutLimits.h"

namespace test {
namespace {

struct Refusal {
    // Names the case in three places: it is the key that sourceFor looks up, the name of the test,
    // and the text of a failure. The wording must match a branch in sourceFor exactly unless the
    // row has its own source.
    const char* what;
    // The full JSON when the slip is in the outer frame itself; null when sourceFor is to build it
    // around the usual frame.
    const char* source;
    const char* reason;   // part of the reason
    // An empty path matches any problem, because searching for an empty string always succeeds.
    // The rows that break the whole file use this.
    const char* nodePath; // the whole node path, or part of the track label
};

// A small valid layout around the case's children (and what follows the root).
std::string withChildren(const std::string& children, const std::string& rest = "") {
    // The second argument is placed after the closing brace of the root, so it must begin with its
    // own comma. An empty list of children is fine and gives a root that stands alone.
    return R"({"format": 1, "root": {"name": "Stage", "kind": "node", "children": [)" + children + "]}" + rest + "}";
}

// The first three rows spell out their source because they break the JSON, the format number or
// the root, all of which withChildren would supply correctly. The others differ from a valid
// layout in one detail.
const Refusal kSourceRefusals[] = {
    {"not JSON", "{ \"format\": 1, ", "not valid JSON", ""},
    {"wrong format", R"({"format": 2, "root": {"name": "S", "kind": "node"}})", "format 2", ""},
    {"no root", R"({"format": 1})", "no 'root'", ""},
    {"unknown kind", nullptr, "unknown kind 'button'", "Stage/b"},
    {"misspelt property", nullptr, "unknown property 'postion'", "Stage/b"},
    {"opacity out of range", nullptr, "'opacity' must lie in 0..255", "Stage/b"},
    {"position not a pair", nullptr, "'position' must be a pair", "Stage/b"},
    {"picture on a plain node", nullptr, "'picture' belongs to sprite nodes only", "Stage/b"},
    {"bone outside a skeleton", nullptr, "a bone belongs under a skeleton", "Stage/b"},
    {"skin index past the skins", nullptr, "'skin' 2 is past the bone's 1 skins", "Stage/g/b"},
    {"particles without file", nullptr, "needs its 'file'", "Stage/b"},
    {"nested file not a csb", nullptr, "names a \".csb\" file", "Stage/b"},
    {"picture missing from the assets", nullptr, "picture 'samples/nothing.png' is not in the asset set", "Stage/b"},
    {"skin missing from the assets", nullptr, "skin picture 'samples/gone.png' is not in the asset set", "Stage/g/b"},
    {"particle list missing", nullptr, "particle list 'particles/none.plist' is not in the asset set", "Stage/b"},
    {"nested file missing", nullptr, "nested layout file 'nowhere.csb' does not exist", "Stage/b"},
    {"key frames not rising", nullptr, "key frames must rise strictly", "track 0 (b position) key 1"},
    {"key past the length", nullptr, "frame 20 is past the timeline's length 10", "track 0 (b position) key 0"},
    {"unknown ease", nullptr, "unknown ease 'wobble'", "track 0 (b position) key 0"},
    {"unknown track property", nullptr, "unknown property 'colour'", "track 0 (b"},
    {"track node absent", nullptr, "node 'ghost' is not in the tree of its own layout", "track 0 (ghost opacity)"},
    {"picture track on a plain node", nullptr, "is not a sprite", "track 0 (b picture)"},
    {"skin track on a sprite", nullptr, "is not a bone", "track 0 (b skin)"},
    {"picture key missing from assets", nullptr, "picture 'samples/void.png' at frame 0 is not in the asset set",
     "track 0 (b picture)"},
    {"animation past the length", nullptr, "'end' 30 is past the timeline's length 10", "animation 'a'"},
    {"animation ends before it starts", nullptr, "'start' is after 'end'", "animation 'a'"},
    {"animation named twice", nullptr, "the animation name is used twice", "animation 'a'"},
};

std::string sourceFor(const Refusal& r) {
    if (r.source) return r.source;
    std::string what = r.what;
    // This piece leaves the skeleton's list of children open. Each case that uses it adds its bone
    // and then closes the list and the skeleton.
    const std::string bone = R"({"name": "g", "kind": "skeleton", "children": [)";
    // This starts with the comma that withChildren expects and leaves the list of tracks open. The
    // text added by a case has to end its track and then close both the list and the timeline.
    const std::string keys = R"(, "timeline": {"length": 10, "tracks": [)";
    if (what == "unknown kind") return withChildren(R"({"name": "b", "kind": "button"})");
    if (what == "misspelt property") return withChildren(R"({"name": "b", "kind": "node", "postion": [1, 2]})");
    if (what == "opacity out of range") return withChildren(R"({"name": "b", "kind": "node", "opacity": 300})");
    if (what == "position not a pair") return withChildren(R"({"name": "b", "kind": "node", "position": [1]})");
    if (what == "picture on a plain node")
        return withChildren(R"({"name": "b", "kind": "node", "picture": "samples/head.png"})");
    if (what == "bone outside a skeleton") return withChildren(R"({"name": "b", "kind": "bone"})");
    // The bone has one skin, so only index 0 would be good; index 2 is past the end. The skin's
    // picture does exist, which keeps the index as the only slip.
    if (what == "skin index past the skins")
        return withChildren(bone + R"({"name": "b", "kind": "bone", "skins": ["samples/head.png"], "skin": 2}]})");
    if (what == "particles without file") return withChildren(R"({"name": "b", "kind": "particles"})");
    if (what == "nested file not a csb") return withChildren(R"({"name": "b", "kind": "layout", "file": "x.json"})");
    if (what == "picture missing from the assets")
        return withChildren(R"({"name": "b", "kind": "sprite", "picture": "samples/nothing.png"})");
    if (what == "skin missing from the assets")
        return withChildren(bone + R"({"name": "b", "kind": "bone", "skins": ["samples/gone.png"]}]})");
    if (what == "particle list missing")
        return withChildren(R"({"name": "b", "kind": "particles", "file": "particles/none.plist"})");
    if (what == "nested file missing") return withChildren(R"({"name": "b", "kind": "layout", "file": "nowhere.csb"})");
    const std::string b = R"({"name": "b", "kind": "node"})";
    // Frames 5 and 5 are equal, which is enough to be refused: the order must be strict. The
    // problem is reported at key 1, the one that fails to rise.
    if (what == "key frames not rising")
        return withChildren(b, keys + R"({"node": "b", "property": "position", "keys": [
            {"frame": 5, "value": [0, 0]}, {"frame": 5, "value": [1, 1]}]}]})");
    // Frame 20 lies outside a timeline of 10 frames. It is the only key, so no order problem can
    // hide this one.
    if (what == "key past the length")
        return withChildren(
            b, keys + R"({"node": "b", "property": "position", "keys": [{"frame": 20, "value": [0, 0]}]}]})");
    if (what == "unknown ease")
        return withChildren(b, keys + R"({"node": "b", "property": "position", "keys": [
            {"frame": 0, "value": [0, 0], "ease": "wobble"}]}]})");
    if (what == "unknown track property")
        return withChildren(b, keys + R"({"node": "b", "property": "colour", "keys": [{"frame": 0, "value": 1}]}]})");
    if (what == "track node absent")
        return withChildren(b,
                            keys + R"({"node": "ghost", "property": "opacity", "keys": [{"frame": 0, "value": 1}]}]})");
    if (what == "picture track on a plain node")
        return withChildren(b, keys + R"({"node": "b", "property": "picture", "keys": [
            {"frame": 0, "value": "samples/head.png"}]}]})");
    // The node is a sprite with a valid picture, so the one thing wrong is that a skin track needs
    // a bone.
    if (what == "skin track on a sprite")
        return withChildren(R"({"name": "b", "kind": "sprite", "picture": "samples/head.png"})",
                            keys + R"({"node": "b", "property": "skin", "keys": [{"frame": 0, "value": 0}]}]})");
    // The node's own picture exists and only the one named by the key does not, so this shows that
    // pictures inside tracks are looked up too.
    if (what == "picture key missing from assets")
        return withChildren(
            R"({"name": "b", "kind": "sprite", "picture": "samples/head.png"})",
            keys + R"({"node": "b", "property": "picture", "keys": [{"frame": 0, "value": "samples/void.png"}]}]})");
    if (what == "animation past the length")
        return withChildren(b, R"(, "timeline": {"length": 10}, "animations": [{"name": "a", "start": 0, "end": 30}])");
    // Both ends, 8 and 3, are inside the 10 frames, so only their order is wrong.
    if (what == "animation ends before it starts")
        return withChildren(b, R"(, "timeline": {"length": 10}, "animations": [{"name": "a", "start": 8, "end": 3}])");
    // The two ranges, 0 to 3 and 3 to 6, are both valid, which leaves the repeated name as the
    // only slip.
    if (what == "animation named twice")
        return withChildren(b, R"(, "timeline": {"length": 10}, "animations": [
            {"name": "a", "start": 0, "end": 3}, {"name": "a", "start": 3, "end": 6}])");
    // Reached when a row without a source has no branch here, for example after its wording was
    // changed. It fails loudly, since an empty source would be refused anyway and blur the cause.
    ADD_FAILURE() << "no source for case " << what;
    return "";
}

// Joins the layout fixture with the parameter interface, so each row of the table runs as a test
// of its own with a fresh fixture.
class CompilerRefusals : public LayoutTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CompilerRefusals, namesFileNodeAndReason) {
    const Refusal& r = GetParam();
    layoutc::CompileResult result = tryCompile(sourceFor(r), "scenes/Case.csb");
    // A refusal gives no output at all: even one slip must leave the bytes empty, so a half-built
    // file cannot be written.
    EXPECT_TRUE(result.bytes.empty());
    // The list has to be non-empty for the loop to check anything.
    ASSERT_FALSE(result.problems.empty());
    bool found = false;
    for (const layoutc::Problem& p : result.problems) {
        // The compiler is given the path of the output, but its problems name the JSON source,
        // which is the file a person has to edit.
        EXPECT_EQ(p.file, "scenes/Case.json");
        // Reason and path must match in the same problem. Further problems are allowed, because
        // one slip may lead to others.
        if (p.reason.find(r.reason) != std::string::npos && p.nodePath.find(r.nodePath) != std::string::npos)
            found = true;
    }
    std::string all;
    // The whole list is gathered for the failure message, so a changed wording can be read
    // straight from the test output.
    for (const layoutc::Problem& p : result.problems) all += "\n  " + p.describe();
    EXPECT_TRUE(found) << "expected '" << r.reason << "' at '" << r.nodePath << "', got:" << all;
}

INSTANTIATE_TEST_SUITE_P(Sources, CompilerRefusals, ::testing::ValuesIn(kSourceRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             // The test framework accepts only letters, digits and underscores in
                             // these names, so the rest is dropped: "not JSON" becomes notJSON.
                             // Two rows that differ only in spaces or punctuation would end up
                             // with the same name, which is not allowed.
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST_F(LayoutTest, aValidSourceCompilesCleanly) {
    // The frame every refusal case is a slip away from.
    layoutc::CompileResult result = tryCompile(
        withChildren(R"({"name": "b", "kind": "sprite", "picture": "samples/head.png"})",
                     R"(, "timeline": {"length": 10, "tracks": [
        {"node": "b", "property": "picture", "keys": [{"frame": 0, "value": "samples/star.png"}]}]},
        "animations": [{"name": "a", "start": 0, "end": 10}])"));
    // Each problem is reported by itself, so a failure here explains why the valid frame was
    // turned down. While this test fails, the refusal cases cannot be relied on, since they may be
    // refused for the wrong reason.
    for (const layoutc::Problem& p : result.problems) ADD_FAILURE() << p.describe();
    EXPECT_FALSE(result.bytes.empty());
}

TEST_F(LayoutTest, nestedFilesFormingACycleAreRefused) {
    // Each of the two files is valid alone; the cycle appears only when the nested files are
    // followed. The file being compiled is also in the source set, so the way back to it can be
    // resolved.
    addSource("a.csb", withChildren(R"({"name": "toB", "kind": "layout", "file": "b.csb"})"));
    addSource("b.csb", withChildren(R"({"name": "toA", "kind": "layout", "file": "a.csb"})"));
    layoutc::CompileResult result = tryCompile(withChildren(R"({"name": "toB", "kind": "layout", "file": "b.csb"})"),
                                               "a.csb");
    ASSERT_FALSE(result.ok());
    // The reason spells out the chain from the compiled file back to itself, which tells the
    // reader which link to cut.
    EXPECT_NE(result.problems[0].reason.find("cycle: a.csb -> b.csb -> a.csb"), std::string::npos)
        << result.problems[0].describe();
    // The problem is placed at the node in the compiled file that leads into the cycle, not at the
    // node inside b.csb that closes it.
    EXPECT_EQ(result.problems[0].nodePath, "Stage/toB");
}

// `count` nested nodes naming `file`.
std::string nests(const std::string& file, int count) {
    // The nodes are named n0, n1 and so on, so a problem can be traced to one copy. A comma goes
    // before every node but the first, which keeps the list valid JSON for any count, and a count
    // of 0 gives an empty list.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::string(R"({"name": "n)") + std::to_string(i) +
                R"(", "kind": "layout", "file": ")" + file + "\"}";
    return text;
}

TEST_F(LayoutTest, nestingPastTheReadersLimitsIsRefused) {
    using namespace engine::layoutlimits;
    // The cases separate the ways in which nesting can grow: a file that contains itself, a wide
    // tree, a deep chain and a single large file.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> others; // other sources: csb path, JSON
        std::string source;                                      // compiled as scenes/Case.csb
        std::string reason;
        std::string nodePath;
    };
    // The first set grows in width: F1 to F4 each hold ten copies of the next file and F5 is
    // empty. With ten copies of F1 in the compiled file this makes 10, 100, 1,000, 10,000 and then
    // 100,000 nested roots from a few short sources, so the count has to be stopped early.
    std::vector<std::pair<std::string, std::string>> fanOut, chain;
    for (int i = 1; i < 5; ++i)
        fanOut.emplace_back("F" + std::to_string(i) + ".csb",
                            withChildren(nests("F" + std::to_string(i + 1) + ".csb", 10)));
    fanOut.emplace_back("F5.csb", withChildren(""));
    // The second set grows in depth only: N1 to N8 each nest the next file once and N9 ends the
    // chain. The tree stays tiny, so the depth is the only limit it can break.
    for (int i = 1; i < 9; ++i)
        chain.emplace_back("N" + std::to_string(i) + ".csb",
                           withChildren(nests("N" + std::to_string(i + 1) + ".csb", 1)));
    chain.emplace_back("N9.csb", withChildren(""));
    std::string many;
    // The children alone are exactly as many as the limit allows. The root adds one more, so this
    // is the smallest tree that is too large.
    for (int i = 0; i < kMaxNodes; ++i) many += (i ? "," : "") + std::string(R"({"name": "p", "kind": "node"})");
    const Case cases[] = {
        {"a root nesting its own file ten times",
         {},
         withChildren(nests("scenes/Case.csb", 10)),
         "nested layout files form a cycle: scenes/Case.csb -> scenes/Case.csb",
         "Stage/n9"},
        {"ten copies of ten copies, five levels of files", fanOut, withChildren(nests("F1.csb", 10)),
         "builds more than " + std::to_string(kMaxNodes) + " nodes with its nested layout files", "Stage"},
        {"nested files nine levels deep", chain, withChildren(nests("N1.csb", 1)),
         "nested layout files go deeper than " + std::to_string(kMaxNesting) + " levels", "Stage/n0"},
        {"one file of too many nodes",
         {},
         withChildren(many),
         "builds more than " + std::to_string(kMaxNodes) + " nodes",
         "Stage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source set is emptied for each case; otherwise files added by an earlier case would
        // still be found.
        m_sources = layoutc::SourceSet();
        for (const auto& [path, json] : c.others) addSource(path, json);
        layoutc::CompileResult result = tryCompile(c.source, "scenes/Case.csb");
        EXPECT_TRUE(result.bytes.empty());
        std::string all;
        bool found = false;
        for (const layoutc::Problem& p : result.problems) {
            all += "\n  " + p.describe();
            // The path must be equal here, not just contained, because the place of the report is
            // part of what is tested: the root for a count that is too high, and the nested node
            // for depth or a cycle.
            found = found || (p.reason.find(c.reason) != std::string::npos && p.nodePath == c.nodePath);
        }
        EXPECT_TRUE(found) << "expected '" << c.reason << "' at '" << c.nodePath << "', got:" << all;
        // One line for each node that goes wrong, not one for every copy below it.
        EXPECT_LE(result.problems.size(), 10u) << all;
    }
}

TEST_F(LayoutTest, aNestedAutoplayMustBeAnAnimationOfTheNestedFile) {
    // The nested file has exactly one animation, so one name is right and any other is wrong.
    addSource("inner.csb",
              withChildren(R"({"name": "x", "kind": "node"})",
                           R"(, "timeline": {"length": 5}, "animations": [{"name": "spin", "start": 0, "end": 5}])"));
    auto nest = [](const char* autoplay) {
        return withChildren(std::string(R"({"name": "pet", "kind": "layout", "file": "inner.csb", "autoplay": ")") +
                            autoplay + "\"}");
    };
    // The good name is tried first with the same text around it, so the refusal below can only
    // come from the name.
    EXPECT_TRUE(tryCompile(nest("spin"), "outer.csb").ok());
    layoutc::CompileResult result = tryCompile(nest("jump"), "outer.csb");
    // There must be exactly one problem, placed at the nesting node in the outer file, because
    // that is where the wrong name is written.
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].nodePath, "Stage/pet");
    // The full text is compared here, since the reason has to name both the missing animation and
    // the file that lacks it.
    EXPECT_EQ(result.problems[0].reason, "autoplay 'jump' is not an animation of 'inner.csb'");
}

// What the game looks up, checked against the layout (a small looked-up-names file of its own).
class LookedUpNames : public LayoutTest {
protected:
    // The placeholder {girl} stands for each entry of the girls list, so one line asks for the
    // same node under Girl1 and Girl2. A suffix such as :bone also demands a kind, while soap has
    // none and may be of any kind. A frame must lie within the timeline. An entry in runsOn names
    // a layout and, after the colon, the node the timeline is run on, with nothing there meaning
    // the root.
    layoutc::Lookups m_lookups = lookups(R"({
      "searchFolders": ["scenes"],
      "girls": ["Girl1", "Girl2"],
      "layouts": {
        "Stage.csb": {
          "nodes": ["{girl}:skeleton", "{girl}/centerBone:bone", "{girl}/centerBone/hairBone/soap", "panel/ok:sprite"],
          "animations": ["intro"],
          "frames": {"held": 20}
        },
        "hint.csb": {"animations": ["point"], "runsOn": ["Stage.csb:", "Stage.csb:panel"]}
      }
    })");

    // Builds the main layout with the parts that the cases vary. The defaults are all valid: 30
    // frames are enough for frame 20, and the animation has the expected name. A case can
    // therefore spoil one argument and leave the rest right. The text for ok is placed inside the
    // node's braces, so it must be a list of properties and not a whole node.
    static std::string stage(const std::string& girl2,
                             const std::string& ok = R"("kind": "sprite", "picture": "samples/head.png")",
                             int length = 30, const std::string& animation = "intro") {
        return R"({"format": 1, "root": {"name": "Stage", "kind": "node", "children": [
          {"name": "Girl1", "kind": "skeleton", "children": [{"name": "centerBone", "kind": "bone", "children": [
            {"name": "hairBone", "kind": "bone", "children": [{"name": "soap", "kind": "node"}]}]}]},
          )" + girl2 +
               R"(,
          {"name": "panel", "kind": "node", "children": [{"name": "ok", )" +
               ok + R"(}, {"name": "arrow", "kind": "node"}]}]},
          "timeline": {"length": )" +
               std::to_string(length) + R"(}, "animations": [{"name": ")" + animation +
               R"(", "start": 0, "end": 10}]})";
    }
    // The same tree as Girl1 has, down to soap, so that both girls meet the lookups.
    static std::string goodGirl2() {
        return R"({"name": "Girl2", "kind": "skeleton", "children": [{"name": "centerBone", "kind": "bone", "children": [
            {"name": "hairBone", "kind": "bone", "children": [{"name": "soap", "kind": "node"}]}]}]})";
    }
    // Compiles with the lookups switched on. The layouts are listed there without a folder, and
    // the default path is in scenes, which is one of the search folders, so the two are matched.
    std::vector<layoutc::Problem> problems(const std::string& source, const std::string& csb = "scenes/Stage.csb") {
        return tryCompile(source, csb, &m_lookups).problems;
    }
};

TEST_F(LookedUpNames, aLayoutHoldingEverythingPasses) {
    // This must pass for the cases below to mean anything, because each is this layout with one
    // part changed.
    auto found = problems(stage(goodGirl2()));
    for (const auto& p : found) ADD_FAILURE() << p.describe();
}

TEST_F(LookedUpNames, eachMissingThingIsNamedWithItsPath) {
    // In the case of the wrong kind the children are plain nodes as well, since bones without a
    // skeleton would be refused for another reason first. In the last case the timeline has 15
    // frames: frame 20 no longer fits, but the animation, which ends at 10, still does.
    struct Case {
        const char* what;
        std::string source;
        // The deepest node that was found on the way to the missing one, which is where it has to
        // be added. A missing animation or frame belongs to the file and not to a node, so its
        // path is empty.
        const char* nodePath;
        const char* reason;
    } cases[] = {
        {"second girl missing", stage(R"({"name": "Girl9", "kind": "skeleton"})"), "Stage",
         "lacks the node 'Girl2' (path 'Girl2') the game looks up in Stage.csb"},
        {"girl of the wrong kind",
         stage(R"({"name": "Girl2", "kind": "node", "children": [{"name": "centerBone", "kind": "node",
            "children": [{"name": "hairBone", "kind": "node", "children": [{"name": "soap", "kind": "node"}]}]}]})"),
         "Stage/Girl2", "is a node but the game needs a skeleton"},
        {"bone missing", stage(R"({"name": "Girl2", "kind": "skeleton"})"), "Stage/Girl2",
         "lacks the bone 'centerBone' (path 'Girl2/centerBone')"},
        {"deep node missing",
         stage(R"({"name": "Girl2", "kind": "skeleton", "children": [{"name": "centerBone", "kind": "bone",
            "children": [{"name": "hairBone", "kind": "bone"}]}]})"),
         "Stage/Girl2/centerBone/hairBone", "lacks the node 'soap'"},
        {"sprite needed", stage(goodGirl2(), R"("kind": "node")"), "Stage/panel/ok", "the game needs a sprite"},
        {"animation missing", stage(goodGirl2(), R"("kind": "sprite", "picture": "samples/head.png")", 30, "outro"), "",
         "lacks the animation 'intro' the game looks up in Stage.csb"},
        {"paused frame past the timeline", stage(goodGirl2(), R"("kind": "sprite", "picture": "samples/head.png")", 15),
         "", "goes to frame 20 (held) but the timeline is 15 frames long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = problems(c.source);
        bool match = false;
        std::string all;
        for (const auto& p : found) {
            all += "\n  " + p.describe();
            // The path must match exactly but the reason only in part. Other problems may stand
            // beside it, as a missing or wrong parent can leave more than one lookup unmet.
            if (p.nodePath == c.nodePath && p.reason.find(c.reason) != std::string::npos) match = true;
        }
        EXPECT_TRUE(match) << all;
    }
}

TEST_F(LookedUpNames, aTimelineRunOnAnotherLayoutIsCheckedAgainstThatTree) {
    // The main layout has to be in the source set, because the tracks of the hint are checked
    // against the nodes of its tree.
    addSource("scenes/Stage.csb", stage(goodGirl2()));
    // The hint's own tree is a bare root, so the track's node must come from the layouts it runs
    // on. The node name is the only part that varies.
    auto hint = [](const std::string& node) {
        return R"({"format": 1, "root": {"name": "hint", "kind": "node"},
          "timeline": {"length": 10, "tracks": [{"node": ")" +
               node + R"(", "property": "opacity",
            "keys": [{"frame": 0, "value": 0}]}]}, "animations": [{"name": "point", "start": 0, "end": 10}]})";
    };
    // "arrow" is under "panel", so it is found on both hosts; "Girl1" only on the stage's root.
    EXPECT_TRUE(problems(hint("arrow"), "hint.csb").empty());
    auto found = problems(hint("Girl1"), "hint.csb");
    // Girl1 is found when the timeline runs on the root but not when it runs on panel. One failing
    // host is enough for a refusal, and only that host is reported.
    ASSERT_EQ(found.size(), 1u);
    // The problem is placed by the track, with its number, node and property, because the missing
    // node has no place in the hint's own tree.
    EXPECT_EQ(found[0].nodePath, "track 0 (Girl1 opacity)");
    EXPECT_NE(found[0].reason.find("not in the tree of 'Stage.csb' node 'panel'"), std::string::npos)
        << found[0].reason;
    // A bare name also matches the root it runs on.
    EXPECT_TRUE(problems(hint("panel"), "hint.csb").empty());
}

TEST_F(LookedUpNames, aHostThatIsNotWrittenYetIsNotAFailure) {
    // The main layout is not added here, so there is no tree to check against and the check is
    // skipped. Even a node name that fits nothing passes, which lets the layouts be written in any
    // order.
    auto found = problems(R"({"format": 1, "root": {"name": "hint", "kind": "node"},
        "timeline": {"length": 10, "tracks": [{"node": "anything", "property": "opacity", "keys": [{"frame": 0, "value": 0}]}]},
        "animations": [{"name": "point", "start": 0, "end": 10}]})",
                          "hint.csb");
    for (const auto& p : found) ADD_FAILURE() << p.describe();
}

} // namespace
} // namespace test
