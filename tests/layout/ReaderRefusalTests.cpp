// The reader refuses what is not a sound layout file of its version: nullptr, a logged message and
// an asset error naming the file; never a crash or a read out of bounds.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "engine/layout/LayoutFile_generated.h"
#include "tools/layoutc/Source.h"
#include "tools/layoutc/Writer.h"

namespace test {
namespace {

using namespace engine;
namespace lf = engine::layoutfile;

// One child sprite, one animation and one track with a single key give the compiled bytes
// something of each main part for the damage below to fall on.
const char* kSmall = R"({
  "format": 1,
  "root": { "name": "S", "kind": "node", "children": [ { "name": "a", "kind": "sprite", "picture": "samples/head.png" } ] },
  "animations": [ { "name": "x", "start": 0, "end": 5 } ],
  "timeline": { "length": 5, "tracks": [ { "node": "a", "property": "opacity", "keys": [ { "frame": 0, "value": 10 } ] } ] }
})";

// A buffer built by hand, for damage the compiler would never write.
std::vector<std::uint8_t> handMade(std::uint32_t version, lf::NodeKind kind, int keyText, int animationStart,
                                   float fps) {
    // FlatBuffers wants nested objects finished before the table that refers to them, so the root,
    // keys, tracks and animations are built first and the layout table last.
    flatbuffers::FlatBufferBuilder fb;
    auto root = lf::CreateNodeDefDirect(fb, kind, "root");
    // The key's text index is the damage here: 3 is refused as out of range, while the cases that
    // pass -1 get as far as their own reasons.
    std::vector<lf::Key> keys{lf::Key(0, 1, 0, keyText, lf::Ease::linear)};
    std::vector<flatbuffers::Offset<lf::Track>> tracks{lf::CreateTrackDirect(fb, "", lf::Property::Opacity, &keys)};
    std::vector<flatbuffers::Offset<lf::Animation>> animations{lf::CreateAnimationDirect(fb, "a", animationStart, 5)};
    // The size-prefixed form puts a 4-byte length first, then the 4-byte root offset at byte 4 and
    // the identifier at bytes 8 to 11. The byte patches in the tests rely on these positions.
    lf::FinishSizePrefixedLayoutFileBuffer(
        fb, lf::CreateLayoutFileDirect(fb, version, fps, root, 10, &tracks, &animations));
    // The bytes are copied out because the builder frees its buffer when this function returns.
    return {fb.GetBufferPointer(), fb.GetBufferPointer() + fb.GetSize()};
}

class ReaderRefusals : public LayoutTest {
protected:
    // Both entry points refuse the bytes, and the asset error names the file with the reason.
    void expectRefused(const std::vector<std::uint8_t>& bytes, const char* reason, const std::string& what) {
        SCOPED_TRACE(what);
        AssetErrors::clear();
        // A fresh name for every call means the name found in the error can only come from this
        // call.
        std::string file = "case-" + std::to_string(m_case++) + ".csb";
        EXPECT_EQ(Layout::nodeFromBytes(bytes.data(), bytes.size(), file), nullptr);
        // Guards the [0] below. A failed ASSERT leaves only this helper, so the caller's loop
        // still goes on to the next case.
        ASSERT_EQ(AssetErrors::all().size(), 1u);
        EXPECT_EQ(AssetErrors::all()[0].file, file);
        EXPECT_NE(AssetErrors::all()[0].reason.find(reason), std::string::npos) << AssetErrors::all()[0].reason;
        // Cleared again so that the count after the timeline call is that call's own error and not
        // the one left by the node call.
        AssetErrors::clear();
        EXPECT_EQ(Layout::timelineFromBytes(bytes.data(), bytes.size(), file), nullptr);
        EXPECT_EQ(AssetErrors::all().size(), 1u);
    }
    int m_case = 0;
};

TEST_F(ReaderRefusals, badBytesOfEveryKind) {
    // The undamaged bytes must read without an error first; otherwise the refusals of the patched
    // copies would prove nothing about the patches.
    std::vector<std::uint8_t> good = compile(kSmall);
    ASSERT_NE(Layout::nodeFromBytes(good.data(), good.size(), "good.csb"), nullptr);
    ASSERT_TRUE(AssetErrors::all().empty());

    std::vector<std::uint8_t> garbage(512);
    // A fixed seed makes the garbage the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> garbageWithIdentifier = garbage;
    std::memcpy(garbageWithIdentifier.data() + 8, "SLYT", 4);
    std::vector<std::uint8_t> otherIdentifier = good;
    std::memcpy(otherIdentifier.data() + 8, "XLYT", 4);
    std::vector<std::uint8_t> withExtra = good;
    // The length prefix still counts the original bytes, so the buffer is now one byte longer than
    // it claims.
    withExtra.push_back(0);
    std::vector<std::uint8_t> pointsOutside = good;
    // The offset is little-endian, so these two low bytes alone make it at least 0xfff0, or 65520,
    // far beyond this small file.
    pointsOutside[4] = 0xf0, pointsOutside[5] = 0xff; // root offset past the end

    layoutc::Problems ignored;
    // The parse result is dereferenced directly, so kSmall has to stay valid source. The last
    // argument is the version number written to the file.
    std::vector<std::uint8_t> otherVersion = layoutc::writeLayout(*layoutc::parseSource(kSmall, "s", ignored), 2);

    // The reason shows how far the reader got. Without the identifier it is "not a layout file";
    // with it, broken structure is "damaged"; sound structure is then judged on version and
    // content. Each handMade row moves one argument away from version 1, Node, -1, 0 and 60, so
    // only that argument can be the cause.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a layout file"},
        {"four bytes", {1, 2, 3, 4}, "not a layout file"},
        {"garbage", garbage, "not a layout file"},
        {"garbage behind the identifier", garbageWithIdentifier, "damaged"},
        {"another identifier", otherIdentifier, "not a layout file"},
        {"root offset outside", pointsOutside, "damaged"},
        {"half a file", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, "damaged"},
        {"a byte too many", withExtra, "damaged"},
        {"wrong version", otherVersion, "version 2, this reader reads version 1"},
        {"unknown node kind", handMade(1, static_cast<lf::NodeKind>(99), -1, 0, 60), "unknown node kind"},
        {"key text index outside", handMade(1, lf::NodeKind::Node, 3, 0, 60), "key text index out of range"},
        {"negative animation start", handMade(1, lf::NodeKind::Node, -1, -4, 60), "bad animation frame range"},
        {"fps not a number", handMade(1, lf::NodeKind::Node, -1, 0, std::nanf("")), "bad frames per second"},
    };
    for (const Case& c : cases) expectRefused(c.bytes, c.reason, c.what);
}

TEST_F(ReaderRefusals, everyTruncationIsRefused) {
    std::vector<std::uint8_t> good = compile(kSmall);
    // Runs from zero bytes to one short of the whole file. At size 0 the vector's data() may be
    // null, so that input is covered too.
    for (std::size_t size = 0; size < good.size(); ++size) {
        // A copy of exactly `size` bytes, so a read past it is an error the sanitizer sees.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
        AssetErrors::clear();
        EXPECT_EQ(Layout::nodeFromBytes(cut.data(), cut.size(), "cut.csb"), nullptr) << size;
        EXPECT_EQ(Layout::timelineFromBytes(cut.data(), cut.size(), "cut.csb"), nullptr) << size;
        EXPECT_FALSE(AssetErrors::all().empty()) << size;
    }
}

TEST_F(ReaderRefusals, aMissingFileIsReportedByName) {
    EXPECT_EQ(Layout::loadNode("absent.csb"), nullptr);
    EXPECT_EQ(Layout::loadTimeline("absent.csb"), nullptr);
    // Two failed loads leave one entry: the same failure of the same file is not listed twice.
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, "absent.csb");
    EXPECT_EQ(AssetErrors::all()[0].reason, "layout file not found");
}

TEST_F(ReaderRefusals, aDamagedFileOnDiskIsReportedByName) {
    std::vector<std::uint8_t> good = compile(kSmall, "scenes/Damaged.csb");
    // Keeps the unsigned subtraction of 9 below from wrapping round to a huge length.
    ASSERT_GT(good.size(), 9u);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // loadNode opens the file.
    std::ofstream(m_root / "scenes/Damaged.csb", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size() - 9));
    EXPECT_EQ(Layout::loadNode("scenes/Damaged.csb"), nullptr);
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, "scenes/Damaged.csb");
}

} // namespace
} // namespace test
