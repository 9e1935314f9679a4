// The picture book's viewer never makes a frame wait for a picture's decoding: a picture shown
// large that is still decoding shows its small copy in its place until it is decoded (or a
// second has passed), and the pictures beside the one shown start decoding at once, so that
// the arrows find them decoded. A backend that always says decoded (headless) sees the picture
// itself at once, as before.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/io/FileUtils.h"
#include "engine/render/Texture.h"
#include "game/scenes/PictureBookScene.h"
#include "layouts/LayoutNames.h"
#include "tests/frame/StageFixture.h"
#include "tests/render/RenderTestSupport.h"

namespace {
namespace fs = std::filesystem;
using salon::PictureBookScene;

class BookViewer : public test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        const fs::path book = engine::FileUtils::instance().writableFolder() / "gallery";
        for (int n = 1; n <= 3; ++n) {
            const std::string name = "picture-00000" + std::to_string(n) + ".png";
            rendertest::writePicture(rendertest::solidPicture(64, 96, {static_cast<std::uint8_t>(n * 60), 0, 0}),
                                     book / name);
            rendertest::writePicture(rendertest::solidPicture(24, 36, {0, static_cast<std::uint8_t>(n * 60), 0}),
                                     book / "thumbs" / name);
        }
        engine::TextureCache::instance().setOnCreated(
            [this](engine::Texture& texture) { m_made.push_back(texture.path().filename().string()); });
        engine::TextureCache::setDecodedProbe([this](const engine::Texture& texture) {
            return !m_decoding.count(texture.path().filename().string()) ||
                   texture.path().parent_path().filename() == "thumbs";
        });
    }
    void TearDown() override {
        engine::TextureCache::instance().setOnCreated({});
        engine::TextureCache::setDecodedProbe({});
        StageFixture::TearDown();
    }
    PictureBookScene* open() {
        start(PictureBookScene::createFromTitle());
        frames(test::kFadeFrames);
        return running<PictureBookScene>();
    }
    static engine::Node* node(const PictureBookScene* book, const char* name) { return book->findDescendant(name); }
    static bool showing(const PictureBookScene* book, const char* name) {
        const engine::Node* found = node(book, name);
        return found && found->isVisible();
    }
    int made(const std::string& name) const { return static_cast<int>(std::count(m_made.begin(), m_made.end(), name)); }

    std::set<std::string> m_decoding; // whole pictures the probe calls still decoding
    std::vector<std::string> m_made;  // file names of the textures the cache made, in order
};

TEST_F(BookViewer, aPictureStillDecodingShowsItsSmallCopyUntilItIsDecoded) {
    PictureBookScene* book = open();
    ASSERT_TRUE(book);
    ASSERT_EQ(book->pictures().size(), 3u);
    m_decoding = {"picture-000003.png"}; // the newest, in the first cell
    tapOn(node(book, layouts::Book::node::cell0));
    frames(1);
    ASSERT_EQ(book->shownPicture(), 0);
    EXPECT_TRUE(showing(book, "largeStandIn"));
    EXPECT_FALSE(showing(book, "largePicture"));
    frames(5);
    EXPECT_TRUE(showing(book, "largeStandIn")) << "still decoding";
    m_decoding.clear();
    frames(1);
    EXPECT_TRUE(showing(book, "largePicture"));
    EXPECT_EQ(node(book, "largeStandIn"), nullptr);
}

TEST_F(BookViewer, aDecodingThatNeverEndsShowsThePictureAfterASecond) {
    PictureBookScene* book = open();
    ASSERT_TRUE(book);
    m_decoding = {"picture-000003.png"};
    tapOn(node(book, layouts::Book::node::cell0));
    frames(20);
    EXPECT_TRUE(showing(book, "largeStandIn"));
    frames(12);
    EXPECT_TRUE(showing(book, "largePicture"));
    EXPECT_EQ(node(book, "largeStandIn"), nullptr);
}

TEST_F(BookViewer, aDecodedPictureIsShownAtOnce) {
    PictureBookScene* book = open();
    ASSERT_TRUE(book);
    tapOn(node(book, layouts::Book::node::cell0));
    frames(1);
    EXPECT_TRUE(showing(book, "largePicture"));
    EXPECT_EQ(node(book, "largeStandIn"), nullptr);
}

// Shown in the middle: both pictures beside it start decoding with it; the arrow then shows one
// the cache already holds (made once), and the stand-in is gone when the viewer closes.
TEST_F(BookViewer, thePicturesBesideTheOneShownDecodeAhead) {
    PictureBookScene* book = open();
    ASSERT_TRUE(book);
    m_made.clear();
    tapOn(node(book, layouts::Book::node::cell1)); // picture 2 of 3 (newest first)
    frames(1);
    ASSERT_EQ(book->shownPicture(), 1);
    EXPECT_EQ(made("picture-000002.png"), 1);
    EXPECT_EQ(made("picture-000003.png"), 1) << "the one before";
    EXPECT_EQ(made("picture-000001.png"), 1) << "the one after";
    tapOn(node(book, layouts::Book::node::viewerNext));
    frames(1);
    ASSERT_EQ(book->shownPicture(), 2);
    EXPECT_EQ(made("picture-000001.png"), 1) << "shown from the cache";
    EXPECT_TRUE(showing(book, "largePicture"));
}

} // namespace
