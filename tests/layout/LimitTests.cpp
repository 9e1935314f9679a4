// Layout files past the reader's limits: nested files that nest themselves or go too deep, and
// trees too deep or too large. Each is refused at once, as one asset error naming the file and
// the limit, and the load ends: nothing is built for every copy of a nested file, and the refusal
// is logged once, not once per copy.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "engine/base/TraceJson.h"
#include "engine/layout/LayoutFile_generated.h"
#include "engine/layout/LayoutLimits.h"
#include "tools/layoutc/Source.h"
#include "tools/layoutc/Writer.h"

namespace test {
namespace {

using namespace engine;
namespace lf = engine::layoutfile;

std::string layoutWith(const std::string& children) {
    return R"({"format": 1, "root": {"name": "Root", "kind": "node", "children": [)" + children + "]}}";
}

// `count` nested nodes naming `file`, joined as JSON children.
std::string nests(const std::string& file, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::string(R"({"name": "n)") + std::to_string(i) +
                R"(", "kind": "layout", "file": ")" + file + "\"}";
    return text;
}

std::string plainNodes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::string(R"({"name": "p", "kind": "node"})");
    return text;
}

// A file `levels` levels of nodes deep, one node per level, made by hand (the compiler refuses
// trees this deep).
std::vector<std::uint8_t> chainOfLevels(int levels) {
    flatbuffers::FlatBufferBuilder fb;
    flatbuffers::Offset<lf::NodeDef> node = lf::CreateNodeDefDirect(fb, lf::NodeKind::Node, "leaf");
    for (int level = 1; level < levels; ++level) {
        std::vector<flatbuffers::Offset<lf::NodeDef>> children{node};
        node = lf::CreateNodeDefDirect(fb, lf::NodeKind::Node, "l", nullptr, nullptr, nullptr, nullptr, 0, 255, true, 0,
                                       -1, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, &children);
    }
    lf::FinishSizePrefixedLayoutFileBuffer(fb, lf::CreateLayoutFileDirect(fb, 1, 60, node, 0));
    return {fb.GetBufferPointer(), fb.GetBufferPointer() + fb.GetSize()};
}

// A file whose `levels` levels each hold `fanOut` children that are one and the same table: a few
// hundred bytes that stand for fanOut^levels nodes.
std::vector<std::uint8_t> sharedChildren(int levels, int fanOut) {
    flatbuffers::FlatBufferBuilder fb;
    flatbuffers::Offset<lf::NodeDef> node = lf::CreateNodeDefDirect(fb, lf::NodeKind::Node, "leaf");
    for (int level = 1; level < levels; ++level) {
        std::vector<flatbuffers::Offset<lf::NodeDef>> children(static_cast<std::size_t>(fanOut), node);
        node = lf::CreateNodeDefDirect(fb, lf::NodeKind::Node, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 255,
                                       true, 0, -1, nullptr, nullptr, nullptr, nullptr, false, nullptr, 0, &children);
    }
    lf::FinishSizePrefixedLayoutFileBuffer(fb, lf::CreateLayoutFileDirect(fb, 1, 60, node, 0));
    return {fb.GetBufferPointer(), fb.GetBufferPointer() + fb.GetSize()};
}

class LayoutLimits : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // Every log line goes to the trace: count the reader's refusals.
        TraceJson::setSink([this](const TraceJson::Json& event) {
            if (event.value("kind", "") == "log" && event.value("text", "").find("refused") != std::string::npos)
                ++m_refusals;
        });
    }
    void TearDown() override {
        TraceJson::setSink(nullptr);
        LayoutTest::TearDown();
    }

    // Writes a source as a ".csb" without the compiler's checks, as a hand-made file would be.
    void writeUnchecked(const std::string& csbPath, const std::string& json) {
        layoutc::Problems problems;
        auto source = layoutc::parseSource(json, csbPath, problems);
        ASSERT_TRUE(source) << csbPath;
        writeBytes(csbPath, layoutc::writeLayout(*source, 1));
    }
    void writeBytes(const std::string& csbPath, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::path out = m_root / csbPath;
        std::filesystem::create_directories(out.parent_path());
        std::ofstream(out, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    int m_refusals = 0;
};

struct Files {
    std::string path;
    std::string json; // empty: `bytes` instead
    std::vector<std::uint8_t> bytes;
};

struct Refusal {
    const char* what;
    std::vector<Files> files;
    std::string load;   // the file the game loads
    std::string named;  // the file the asset error names
    std::string reason; // part of the reason
};

TEST_F(LayoutLimits, aLoadPastALimitIsOneAssetErrorNamingFileAndLimit) {
    using namespace layoutlimits;
    const std::string nodeLimit = std::to_string(kMaxNodes);
    std::vector<Files> fanOut; // F0 .. F5: each root nests F(i+1) ten times, 111,111 nodes in all
    for (int i = 0; i < 5; ++i)
        fanOut.push_back(
            {"F" + std::to_string(i) + ".csb", layoutWith(nests("F" + std::to_string(i + 1) + ".csb", 10)), {}});
    fanOut.push_back({"F5.csb", layoutWith(""), {}});
    std::vector<Files> deepNesting; // N0 -> N1 -> ... -> N9
    for (int i = 0; i < 9; ++i)
        deepNesting.push_back(
            {"N" + std::to_string(i) + ".csb", layoutWith(nests("N" + std::to_string(i + 1) + ".csb", 1)), {}});
    deepNesting.push_back({"N9.csb", layoutWith(""), {}});

    Refusal cases[] = {
        {"a title whose root nests its own file ten times",
         {{"scenes/Mian.csb", layoutWith(nests("Mian.csb", 10)), {}}},
         "Mian.csb",
         "Mian.csb",
         "nested layout files form a cycle: Mian.csb -> Mian.csb"},
        {"a file nesting itself through another",
         {{"A.csb", layoutWith(nests("B.csb", 3)), {}}, {"B.csb", layoutWith(nests("A.csb", 3)), {}}},
         "A.csb",
         "B.csb",
         "nested layout files form a cycle: A.csb -> B.csb -> A.csb"},
        {"a cycle below the loaded file",
         {{"T.csb", layoutWith(nests("A.csb", 2)), {}},
          {"A.csb", layoutWith(nests("B.csb", 2)), {}},
          {"B.csb", layoutWith(nests("A.csb", 2)), {}}},
         "T.csb",
         "B.csb",
         "cycle: T.csb -> A.csb -> B.csb -> A.csb"},
        {"nested files nine levels deep", deepNesting, "N0.csb", "N8.csb",
         "nested layout files go deeper than " + std::to_string(kMaxNesting) + " levels"},
        {"ten copies of ten copies, five levels of files", fanOut, "F0.csb", "F0.csb",
         "builds more than " + nodeLimit + " nodes with its nested layout files"},
        {"one file of too many nodes",
         {{"Big.csb", layoutWith(plainNodes(kMaxNodes)), {}}},
         "Big.csb",
         "Big.csb",
         "more than " + nodeLimit + " nodes (the limit of a layout file)"},
        {"one file whose children are one shared table, ten a level",
         {{"Shared.csb", "", sharedChildren(8, 10)}},
         "Shared.csb",
         "Shared.csb",
         "more than " + nodeLimit + " nodes"},
        {"two levels of a hundred thousand children, all one shared table",
         {{"Wide.csb", "", sharedChildren(3, 100000)}},
         "Wide.csb",
         "Wide.csb",
         "more than " + nodeLimit + " nodes"},
        {"a tree one level too deep",
         {{"Deep.csb", "", chainOfLevels(kMaxTreeDepth + 1)}},
         "Deep.csb",
         "Deep.csb",
         "nest deeper than " + std::to_string(kMaxTreeDepth) + " levels (the limit of a layout file)"},
        {"a tree a million levels deep",
         {{"Deeper.csb", "", chainOfLevels(1000000)}},
         "Deeper.csb",
         "Deeper.csb",
         "nest deeper than " + std::to_string(kMaxTreeDepth) + " levels"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        auto& files = FileUtils::instance();
        files.clearSearchPaths();
        files.addSearchPath((m_root / "scenes").string());
        files.addSearchPath(fixtureAssets().string());
        for (const Files& f : c.files) {
            if (f.json.empty()) writeBytes(f.path, f.bytes);
            else writeUnchecked(f.path, f.json);
        }
        AssetErrors::clear();
        m_refusals = 0;
        EXPECT_EQ(Layout::loadNode(c.load), nullptr);
        AutoreleasePool::current().drain();
        EXPECT_EQ(m_refusals, 1);
        EXPECT_EQ(AssetErrors::all().size(), 1u);
        if (AssetErrors::all().empty()) continue;
        EXPECT_EQ(AssetErrors::all()[0].file, c.named);
        EXPECT_NE(AssetErrors::all()[0].reason.find(c.reason), std::string::npos) << AssetErrors::all()[0].reason;
    }
}

TEST_F(LayoutLimits, loadsAtTheLimitsAreBuilt) {
    using namespace layoutlimits;
    // kMaxNodes in one file, the root included.
    writeUnchecked("Full.csb", layoutWith(plainNodes(kMaxNodes - 1)));
    writeBytes("Deep.csb", chainOfLevels(kMaxTreeDepth));
    // Eight levels of nested files, and the same file nested twice side by side (no cycle).
    for (int i = 0; i < kMaxNesting; ++i)
        writeUnchecked("N" + std::to_string(i) + ".csb", layoutWith(nests("N" + std::to_string(i + 1) + ".csb", 1)));
    writeUnchecked("N" + std::to_string(kMaxNesting) + ".csb", layoutWith(""));
    writeUnchecked("Twice.csb", layoutWith(nests("N7.csb", 2)));
    std::string deepPath;
    for (int level = 2; level < kMaxTreeDepth; ++level) deepPath += "l/";
    struct Case {
        const char* file;
        std::string path; // the deepest node, below the root
    } cases[] = {{"Full.csb", "p"},
                 {"Deep.csb", deepPath + "leaf"},
                 {"N0.csb", "n0/n0/n0/n0/n0/n0/n0/n0"},
                 {"Twice.csb", "n1/n0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Node* root = Layout::loadNode(c.file);
        ASSERT_NE(root, nullptr);
        m_keep.emplace_back(root);
        EXPECT_NE(root->getChildByPath(c.path), nullptr) << c.path;
    }
    EXPECT_TRUE(AssetErrors::all().empty()) << AssetErrors::all().front().reason;
}

TEST_F(LayoutLimits, aMissingNestedFileIsReadAndLoggedOnceForAllItsCopies) {
    writeUnchecked("Many.csb", layoutWith(nests("Absent.csb", 50)));
    Node* root = Layout::loadNode("Many.csb");
    ASSERT_NE(root, nullptr);
    m_keep.emplace_back(root);
    EXPECT_NE(root->getChildByName("n49"), nullptr); // every copy a named placeholder
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, "Absent.csb");
    EXPECT_EQ(m_refusals, 1);
}

} // namespace
} // namespace test
