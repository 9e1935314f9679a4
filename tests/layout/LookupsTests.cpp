// The looked-up-names data: it covers every layout file the game loads, says where each
// timeline runs, is refused when malformed, and becomes the names header the game includes.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "layouts/LayoutNames.h"
#include "tools/layoutc/Lookups.h"
#include "tools/layoutc/SourceSet.h"

namespace test {
namespace {

using namespace layoutc;

// Reads the shipped lookups in one go and parses them afresh for each caller. Each parse problem
// is reported with ADD_FAILURE, which marks the test failed but doesn't stop it, and a refused
// parse yields an empty Lookups. When a test fails here, read the parse problems first, since
// later mismatches may only follow from the empty result.
Lookups realLookups() {
    std::ifstream in(SALON_LAYOUT_LOOKUPS);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Problems problems;
    auto lookups = parseLookups(text, "layouts.json", problems);
    for (const Problem& p : problems) ADD_FAILURE() << p.describe();
    return lookups ? *lookups : Lookups{};
}

// Matches the name exactly as the data lists it, folder included: "Armatures/black.csb" is found,
// "black.csb" is not. The result points into the caller's Lookups, so that object must outlive it;
// null means the file isn't listed.
const LayoutLookups* entry(const Lookups& lookups, const std::string& file) {
    for (const LayoutLookups& l : lookups.layouts)
        if (l.file == file) return &l;
    return nullptr;
}

TEST(LookedUpNamesData, coversEveryLayoutTheGameLoads) {
    // When the game starts or stops loading a layout, this list and the data must change together.
    const std::vector<std::string> files = {
        "Mian.csb",          "char1.csb",         "char2.csb",           "char3.csb",           "Selection.csb",
        "Spa.csb",           "char1_Spa.csb",     "char2_Spa.csb",       "char3_Spa.csb",       "indication.csb",
        "rateUs.csb",        "HairCut.csb",       "char1_Cut.csb",       "char2_Cut.csb",       "char3_Cut.csb",
        "Hair_color_g1.csb", "Hair_colorG1.csb",  "char2_HairColor.csb", "char3_HairColor.csb", "MakeUp.csb",
        "char1_MakeUp.csb",  "char2_MakeUp.csb",  "char3_MakeUp.csb",    "DressUp.csb",         "char1_DressUp.csb",
        "char2_DressUp.csb", "char3_DressUp.csb", "exitMenu.csb",        "Armatures/black.csb", "Book.csb",
        "Parents.csb"};
    Lookups lookups = realLookups();
    std::vector<std::string> listed;
    for (const LayoutLookups& l : lookups.layouts) listed.push_back(l.file);
    std::vector<std::string> expected = files;
    // Both lists are sorted, so the order of entries in the data is free, but a missing, extra or
    // repeated file still fails the comparison.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // Compared unsorted on purpose: the order of the folders decides which file a bare name
    // resolves to.
    EXPECT_EQ(lookups.searchFolders,
              (std::vector<std::string>{"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"}));
}

TEST(LookedUpNamesData, stageGirlsAreSkeletonsWithTheirBoneChains) {
    Lookups lookups = realLookups();
    struct Case {
        const char* file;
        // Appended to the girl's name, so "/centerBone/brasletBone/braslet" becomes
        // "Girl1/centerBone/brasletBone/braslet", while an empty path means the girl's own node.
        const char* path; // for each girl
        // An empty optional expects the data to name the node without demanding a kind; it doesn't
        // mean that the kind goes unchecked.
        std::optional<NodeKind> kind;
    } cases[] = {
        {"Spa.csb", "/centerBone/faceBone/hairBone", NodeKind::Bone},
        {"Spa.csb", "/centerBone/faceBone/hairBone/hairBubble", std::nullopt},
        {"HairCut.csb", "/centerBone/faceBone/hairBone/combHair1", std::nullopt},
        {"Hair_color_g1.csb", "/centerBone/faceBone/hairBone/hair1", NodeKind::Sprite},
        {"MakeUp.csb", "/centerBone/faceBone/eyeLashesBone/eyeLashes", NodeKind::Sprite},
        {"DressUp.csb", "/centerBone/brasletBone/braslet", NodeKind::Sprite},
        {"DressUp.csb", "", NodeKind::Skeleton},
    };
    for (const Case& c : cases)
        for (const char* girl : {"Girl1", "Girl2", "Girl3"}) {
            SCOPED_TRACE(std::string(c.file) + " " + girl + c.path);
            const LayoutLookups* l = entry(lookups, c.file);
            ASSERT_NE(l, nullptr);
            auto it = std::find_if(l->nodes.begin(), l->nodes.end(),
                                   [&](const NodeRequirement& n) { return n.path == girl + std::string(c.path); });
            // Must be fatal, as the next line dereferences the iterator.
            ASSERT_NE(it, l->nodes.end());
            EXPECT_EQ(it->kind, c.kind);
        }
}

TEST(LookedUpNamesData, timelinesRunOnTheTreesTheGameRunsThemOn) {
    Lookups lookups = realLookups();
    auto hosts = [&](const char* file) {
        std::vector<std::string> out;
        for (const TimelineHost& h : entry(lookups, file)->runsOn)
            out.push_back(h.self ? "self" : h.layout + ":" + h.node);
        return out;
    };
    struct Case {
        const char* file;
        std::vector<std::string> hosts;
    } cases[] = {
        {"Spa.csb", {"self"}},
        {"char1.csb", {"self", "Mian.csb:girl1"}},
        {"char3.csb", {"self", "Mian.csb:FileNode_3"}},
        {"char2_Spa.csb", {"Spa.csb:Girl2"}},
        {"indication.csb", {"Spa.csb:", "HairCut.csb:pointingHand"}},
        {"rateUs.csb", {"Spa.csb:"}},
        {"char3_Cut.csb", {"HairCut.csb:"}},
        {"Hair_colorG1.csb", {"Hair_color_g1.csb:Girl1"}},
        {"char3_DressUp.csb", {"DressUp.csb:Girl3"}},
    };
    // Hosts are compared in the data's order, so swapping "self" and "Mian.csb:girl1" for
    // char1.csb would fail.
    for (const Case& c : cases) EXPECT_EQ(hosts(c.file), c.hosts) << c.file;
}

TEST(LookedUpNamesData, bareNamesResolveThroughTheSearchFolders) {
    Lookups lookups = realLookups();
    // Uses the real folder order but made-up sources, so the results depend only on the paths
    // added below.
    SourceSet sources(lookups.searchFolders);
    sources.add("scenes/Spa.csb", "{}");
    sources.add("Armatures/char1.csb", "{}");
    sources.add("Armatures/black.csb", "{}");
    sources.add("misc/Spa.csb", "{}"); // "scenes" comes after "misc"
    EXPECT_EQ(sources.resolve("Spa.csb"), "misc/Spa.csb");
    EXPECT_EQ(sources.resolve("char1.csb"), "Armatures/char1.csb");
    EXPECT_EQ(sources.resolve("Armatures/black.csb"), "Armatures/black.csb");
    EXPECT_EQ(sources.resolve("black.csb"), "Armatures/black.csb");
    // Being listed in the lookups isn't enough: no source of that name was added, so nothing
    // resolves.
    EXPECT_EQ(sources.resolve("Mian.csb"), std::nullopt);
    // The entry is listed as "char1.csb" and the source is known by its full path; they meet
    // because the bare name resolves to that path.
    EXPECT_EQ(lookups.forSource("Armatures/char1.csb", sources)->file, "char1.csb");
    EXPECT_EQ(lookups.forSource("Armatures/black.csb", sources)->file, "Armatures/black.csb");
    EXPECT_EQ(lookups.forSource("scenes/Spa.csb", sources), nullptr); // shadowed by misc/Spa.csb
}

TEST(LookedUpNamesData, malformedDataIsRefused) {
    struct Case {
        const char* what;
        const char* text;
        const char* reason;
    } cases[] = {
        {"not an object", "[]", "JSON object"},
        {"no search folders", R"({"layouts": {}})", "'searchFolders'"},
        {"not a csb", R"({"searchFolders": [], "layouts": {"Spa.json": {}}})", "ends in \".csb\""},
        {"unknown property", R"({"searchFolders": [], "layouts": {"A.csb": {"node": []}}})",
         "unknown entry property 'node'"},
        {"unknown kind", R"({"searchFolders": [], "layouts": {"A.csb": {"nodes": ["a:button"]}}})",
         "unknown node kind"},
        {"girl without girls", R"({"searchFolders": [], "layouts": {"A.csb": {"nodes": ["{girl}/x"]}}})", "no 'girls'"},
        {"empty path step", R"({"searchFolders": [], "layouts": {"A.csb": {"nodes": ["a//b"]}}})", "not a path"},
        {"bad frame", R"({"searchFolders": [], "layouts": {"A.csb": {"frames": {"x": -3}}}})", "is a frame number"},
        {"bad host", R"({"searchFolders": [], "layouts": {"A.csb": {"runsOn": ["B.csb"]}}})", "is not \"self\""},
    };
    // Each text is kept minimal so that the intended mistake is the first problem reported; only
    // problems[0] is compared, and only for a fragment of its reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problems problems;
        EXPECT_FALSE(parseLookups(c.text, "l.json", problems).has_value());
        // Stops the test before problems[0] is read from an empty list.
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems[0].reason.find(c.reason), std::string::npos) << problems[0].reason;
    }
}

TEST(LookedUpNamesData, identifiersForTheHeader) {
    // The rows cover a dropped ".csb", a slash turned into an underscore, a leading digit given an
    // "n", and a trailing underscore for the keyword "default" and for "node", which is also a
    // namespace inside layouts::Spa.
    struct Case {
        const char* name;
        const char* id;
    } cases[] = {{"Spa.csb", "Spa"},
                 {"Armatures/black.csb", "Armatures_black"},
                 {"Hair_color_g1.csb", "Hair_color_g1"},
                 {"1up", "n1up"},
                 {"default", "default_"},
                 {"node", "node_"}};
    for (const Case& c : cases) EXPECT_EQ(identifierFor(c.name), c.id) << c.name;
}

TEST(LookedUpNamesData, theGamesHeaderHoldsTheNames) {
    // The header the build generated from the same data, included like the game does.
    EXPECT_STREQ(layouts::Spa::file, "Spa.csb");
    // A name dropped from the data breaks the build of this file rather than failing the test,
    // because these are compiled constants.
    EXPECT_STREQ(layouts::Spa::node::hairBone, "hairBone");
    EXPECT_STREQ(layouts::Spa::anim::shampo, "shampo");
    EXPECT_EQ(layouts::Spa::frame::dryerHeld, 220);
    EXPECT_EQ(layouts::char1_Spa::frame::scrubbing, 110);
    // Only the namespace uses the altered identifier; the file constant keeps the slash, so it
    // still works as a path.
    EXPECT_STREQ(layouts::Armatures_black::file, "Armatures/black.csb");
    EXPECT_STREQ(layouts::searchFolders[0], "Armatures");
    // And the generator writes what the data says.
    std::string header = namesHeader(realLookups());
    // Two independent text searches: they show that both pieces are written, not that handHeld
    // sits inside the indication namespace.
    EXPECT_NE(header.find("namespace indication {"), std::string::npos);
    EXPECT_NE(header.find("inline constexpr int handHeld = 170;"), std::string::npos);
}

} // namespace
} // namespace test
