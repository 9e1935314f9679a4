// Stickers on the book's pictures: the sheet's rules (putting one on, the tap's size cycle, which
// sticker a touch finds, taking one off) and the keeping of a decorated copy once the writer has
// reported, on real folders: a refused write, a picture cut short by a full disk and the real
// writer on a full disk keep nothing, leave no half file, leave every picture kept before as it was
// and log why; a whole one is kept under the next number.
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/base/TraceJson.h"
#include "engine/io/Gallery.h"
#include "engine/render/CaptureWriter.h"
#include "engine/render/sdl/PngFile.h"
#include "game/app/PictureBook.h"
#include "game/app/StickerSheet.h"
#include "tests/book/FolderNames.h"

namespace {
namespace fs = std::filesystem;
using engine::Gallery;
using salon::PictureBook;
using salon::StickerSheet;

// --- the sheet ---

TEST(StickerSheet, ATapStepsTheSizeBiggerThenSmallerThenBack) {
    StickerSheet sheet;
    // put answers with an optional index, so this asks whether there is one at all; the first
    // sticker's index 0 still passes.
    ASSERT_TRUE(sheet.put(0, {0.5f, 0.5f}));
    ASSERT_TRUE(sheet.put(3, {0.2f, 0.2f}));
    const float first = StickerSheet::widthOf(sheet.placed()[0]);
    EXPECT_FLOAT_EQ(first, StickerSheet::kWidthOfPicture);
    // Each tap on the first sticker, and its width against its first width after it.
    const struct {
        const char* what;
        // Measured against the first width, not the width before the tap: the cycle runs 1, 1.5,
        // 0.65, 1, 1.5.
        float scale;
    } taps[] = {{"the first tap makes it bigger", 1.5f},
                {"the second makes it smaller than it started", 0.65f},
                {"the third brings it back", 1.0f},
                {"and round again", 1.5f}};
    for (const auto& tap : taps) {
        // This call makes the step and answers with the new scale, so it has to come before the
        // two width checks and run once per row.
        EXPECT_FLOAT_EQ(sheet.stepSize(0), tap.scale) << tap.what;
        EXPECT_FLOAT_EQ(StickerSheet::widthOf(sheet.placed()[0]) / first, tap.scale) << tap.what;
        // Both stickers start at the same width, so the first one's starting width also serves for
        // the one that is never tapped.
        EXPECT_FLOAT_EQ(StickerSheet::widthOf(sheet.placed()[1]), first) << tap.what << ": the other one changed";
    }
    // Only indexes 0 and 1 exist here. The answer 0 is not a scale of the cycle, so it can't be
    // mistaken for a real step.
    EXPECT_FLOAT_EQ(sheet.stepSize(7), 0) << "no sticker there";
}

TEST(StickerSheet, OnlyTheTraysStickersGoOnAndStayInsideThePicture) {
    const struct {
        const char* what;
        int sticker;
        engine::Vec2 at;
        bool put;
        // Read only when put is true; the refused rows leave it at its default.
        engine::Vec2 kept;
    } cases[] = {
        {"the first of the tray", 0, {0.3f, 0.7f}, true, {0.3f, 0.7f}},
        {"the last of the tray", 11, {0.5f, 0.5f}, true, {0.5f, 0.5f}},
        {"past the tray", 12, {0.5f, 0.5f}, false, {}},
        {"before the tray", -1, {0.5f, 0.5f}, false, {}},
        {"off the left and the top", 2, {-0.4f, 1.3f}, true, {0.0f, 1.0f}},
        {"off the right and the bottom", 2, {7.0f, -2.0f}, true, {1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        // A new sheet for each row, so that a refused sticker can be checked by the sheet still
        // being empty.
        StickerSheet sheet;
        const auto index = sheet.put(c.sticker, c.at);
        EXPECT_EQ(index.has_value(), c.put) << c.what;
        // The optional must not be dereferenced when nothing was put on, so a refused row ends
        // here.
        if (!index) {
            EXPECT_TRUE(sheet.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(sheet.placed()[*index].sticker, c.sticker) << c.what;
        EXPECT_FLOAT_EQ(sheet.placed()[*index].at.x, c.kept.x) << c.what;
        EXPECT_FLOAT_EQ(sheet.placed()[*index].at.y, c.kept.y) << c.what;
    }
    StickerSheet full;
    // All of them go on the same spot: stickers may lie exactly on one another, and each still
    // counts towards the most.
    for (std::size_t i = 0; i < StickerSheet::kMostPlaced; ++i) ASSERT_TRUE(full.put(1, {0.5f, 0.5f})) << i;
    EXPECT_FALSE(full.put(1, {0.5f, 0.5f})) << "one past the most a picture takes";
    // A full sheet still lets its stickers move. Each axis is held to 0..1 on its own, so {2, -1}
    // ends at {1, 0}.
    full.move(0, {2.0f, -1.0f});
    EXPECT_FLOAT_EQ(full.placed()[0].at.x, 1.0f) << "a move stays inside too";
    EXPECT_FLOAT_EQ(full.placed()[0].at.y, 0.0f);
}

TEST(StickerSheet, ATouchFindsTheTopmostStickerUnderIt) {
    // Two stickers overlapping near the middle of a picture twice as high as it is wide, a third apart.
    StickerSheet sheet;
    // The order of putting on is both the index and the stacking: 0 lies lowest, 2 on top.
    sheet.put(0, {0.5f, 0.5f});
    sheet.put(1, {0.55f, 0.5f});
    sheet.put(2, {0.2f, 0.2f});
    // Height over width. Positions are fractions of each side, but a sticker's size is a fraction
    // of the width alone, so its half height as a fraction of the height is half / aspect. On a
    // picture 100 wide and 200 high, a half size of 10 would be 0.1 across but 0.05 up.
    const float aspect = 2.0f;
    const float half = StickerSheet::kWidthOfPicture / 2; // of the width
    const struct {
        const char* what;
        // The points near an edge are built from half, so they follow a change of kWidthOfPicture.
        // The one for the older sticker lies 0.01 inside its left edge, while the newer one's left
        // edge starts 0.05 farther right.
        engine::Vec2 at;
        std::optional<std::size_t> found;
    } cases[] = {
        {"where both are: the newer, on top", {0.52f, 0.5f}, 1},
        {"only the older", {0.5f - half + 0.01f, 0.5f}, 0},
        {"the one apart", {0.2f, 0.2f}, 2},
        {"inside its height (fractions of the picture's height)", {0.2f, 0.2f + half / aspect - 0.005f}, 2},
        {"just above it: a square, not a tall box", {0.2f, 0.2f + half / aspect + 0.01f}, std::nullopt},
        {"beside all of them", {0.9f, 0.9f}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sheet.stickerAt(c.at, aspect), c.found) << c.what;

    // An index is a place in the list, not a lasting name: after this the sticker that was 2
    // answers as 1, and an index held from before the removal may point at another sticker.
    sheet.remove(1);
    EXPECT_EQ(sheet.stickerAt({0.52f, 0.5f}, aspect), std::optional<std::size_t>(0)) << "the one below shows again";
    EXPECT_EQ(sheet.stickerAt({0.2f, 0.2f}, aspect), std::optional<std::size_t>(1)) << "the later ones move down";
    // The point is the very centre of sticker 0, so the zero aspect alone accounts for nothing
    // being found.
    EXPECT_EQ(sheet.stickerAt({0.5f, 0.5f}, 0), std::nullopt) << "a picture of no height";
}

// A grown sticker covers more: a point its first size misses is found once it is bigger.
TEST(StickerSheet, AGrownStickerIsFoundFartherOut) {
    StickerSheet sheet;
    sheet.put(4, {0.5f, 0.5f});
    // A sticker reaches half its width from its centre. This point is 0.6 of the first width out:
    // beyond 0.5 at first, but within 0.75 after one step to 1.5 times. It moves along x only, so
    // the aspect plays no part.
    const engine::Vec2 out{0.5f + StickerSheet::kWidthOfPicture * 0.6f, 0.5f};
    EXPECT_EQ(sheet.stickerAt(out, 1.5f), std::nullopt);
    sheet.stepSize(0);
    EXPECT_EQ(sheet.stickerAt(out, 1.5f), std::optional<std::size_t>(0));
}

// --- keeping the decorated copy ---

std::string bytesOf(const fs::path& path) {
    // A file that can't be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

engine::Image noisyImage(int w, int h, int seed) {
    engine::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<std::size_t>(w * h * 4));
    // The same size and seed give the same bytes each time, and seeds 1 and 2 differ in every
    // byte. With seed 1, byte 5 is (35 + 31 + 25 % 13) % 251 = 78; with seed 2 it is 109.
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 31 + i * i % 13) % 251);
    return image;
}

// Gives each test its own folder on the real disk and gathers the log lines written meanwhile, so
// a test can compare the files before and after a keep and read what was logged.
class DecoratedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests running at the same time out of
        // each other's folders.
        m_temp = fs::temp_directory_path() / ("salon-stickers-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_temp);
        engine::setLogToStderr(false);
        // The sink holds this fixture's address, so TearDown has to unset it before the fixture is
        // destroyed. Only events of kind "log" are gathered.
        engine::TraceJson::setSink([this](const engine::TraceJson::Json& e) {
            if (e.value("kind", "") == "log") m_logs.push_back(e.value("text", ""));
        });
    }
    void TearDown() override {
        engine::TraceJson::setSink(nullptr);
        engine::setLogToStderr(true);
        fs::remove_all(m_temp);
    }
    // A new Gallery over the same folders each time: what was kept before is known to it only
    // through the files on disk.
    Gallery book() const { return Gallery(m_temp / "gallery", m_temp / "GalleryImageName.png", 60); }
    // Two pictures kept as the camera keeps them; the second is the one decorated.
    void keepTwo() {
        // The order matters: prepare the folders, stage to get the paths, write the picture to the
        // staged path, then keep it. No small copy is written, so these two pictures have none in
        // thumbs.
        for (int seed : {1, 2}) {
            Gallery gallery = book();
            std::string reason;
            ASSERT_TRUE(gallery.prepare(reason)) << reason;
            const Gallery::Staged staged = gallery.stage();
            ASSERT_TRUE(engine::writePngFile(noisyImage(24, 36, seed), staged.picture, reason)) << reason;
            ASSERT_TRUE(gallery.keep(staged.picture, {}).ok);
        }
    }
    // Every file of the book and the latest file, each with its size and a hash of its bytes (a
    // failure then names the file that changed without printing pictures).
    std::vector<std::string> everything() const {
        // The folders come in a fixed order and the names sorted, so two of these lists can be
        // compared directly; a file added, lost or changed makes them differ. A folder that isn't
        // there adds nothing.
        std::vector<std::string> files;
        for (const fs::path& folder : {m_temp / "gallery", m_temp / "gallery" / "thumbs", m_temp})
            for (const std::string& name : booktest::namesIn(folder)) {
                const std::string bytes = bytesOf(folder / name);
                files.push_back(fs::relative(folder / name, m_temp).string() + " " + std::to_string(bytes.size()) +
                                " " + std::to_string(std::hash<std::string>{}(bytes)));
            }
        return files;
    }

    fs::path m_temp;
    // The texts of the log events since the last clear, oldest first.
    std::vector<std::string> m_logs;
};

TEST_F(DecoratedCopy, AFailedWriteKeepsNothingAndLeavesEverythingAsItWas) {
    // What the writer left of the staged files and what it reported.
    enum class Left { Nothing, HalfPicture, SmallCopyOnly };
    const struct {
        const char* what;
        Left left;
        // The last row says true with an empty detail, so there the failure can only be found from
        // the file itself, and the reason can't come from the writer.
        bool written;
        const char* detail;
        const char* why; // in the outcome's detail and the log line
    } cases[] = {
        {"a refused write", Left::Nothing, false, "cannot write x.png: No space left on device",
         "No space left on device"},
        {"a refused write after the small copy", Left::SmallCopyOnly, false, "cannot write x.png: Permission denied",
         "Permission denied"},
        {"reported written but cut short by a full disk", Left::HalfPicture, true, "", "the disk may be full"},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, not for each row. Without this the next keepTwo
        // would add to the pictures of the row before.
        fs::remove_all(m_temp);
        keepTwo();
        const auto before = everything();
        // Cleared after keepTwo, so that the count of one line further down covers only the
        // decorated copy.
        m_logs.clear();
        Gallery gallery = book();
        const Gallery::Staged staged = gallery.stage();
        std::string reason;
        if (c.left == Left::HalfPicture) {
            ASSERT_TRUE(engine::writePngFile(noisyImage(24, 36, 9), staged.picture, reason)) << reason;
            const std::string whole = bytesOf(staged.picture);
            // The first half of a real PNG: it starts properly and breaks off. The whole must be
            // read before this opening empties the file, and the unnamed stream closes at the end
            // of the statement, so the bytes are on disk before the keep.
            std::ofstream(staged.picture, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
        }
        if (c.left == Left::SmallCopyOnly) {
            ASSERT_TRUE(engine::writePngFile(noisyImage(8, 12, 9), staged.thumbnail, reason)) << reason;
        }

        const PictureBook::Taken taken = PictureBook::keepDecoratedStaged(gallery, staged, c.written, c.detail);
        EXPECT_FALSE(taken.ok) << c.what;
        EXPECT_NE(taken.detail.find(c.why), std::string::npos) << c.what << ": " << taken.detail;
        EXPECT_TRUE(taken.kept.empty()) << c.what;
        EXPECT_EQ(everything(), before) << c.what << ": a picture kept before changed, or a half file is left";
        // The staged paths are asked for by name as well, which holds wherever stage puts them,
        // even outside the folders listed by everything.
        EXPECT_FALSE(fs::exists(staged.picture)) << c.what;
        EXPECT_FALSE(fs::exists(staged.thumbnail)) << c.what;
        ASSERT_EQ(m_logs.size(), 1u) << c.what;
        EXPECT_NE(m_logs[0].find("the decorated picture is not kept: "), std::string::npos) << m_logs[0];
        EXPECT_NE(m_logs[0].find(c.why), std::string::npos) << c.what << ": " << m_logs[0];
    }
}

// The camera's own writer on a full disk (no file may grow past 200 bytes): it refuses, and the
// book is as it was.
TEST_F(DecoratedCopy, TheRealWriterOnAFullDiskKeepsNothing) {
    keepTwo();
    const auto before = everything();
    Gallery gallery = book();
    const Gallery::Staged staged = gallery.stage();
    engine::CaptureJob job;
    job.request.fileName = PictureBook::kDecoratedName;
    job.request.path = staged.picture;
    job.request.thumbnailPath = staged.thumbnail;
    job.request.thumbnailWidth = 8;
    job.request.thumbnailHeight = 12;
    // 64 x 96 x 4 is 24576 bytes of uneven pixels, which don't pack into the 200 bytes allowed
    // below.
    job.pixels = noisyImage(64, 96, 5);
    const engine::CaptureWriter::WriteFile write = [](const engine::Image& image, const fs::path& path,
                                                      std::string& reason) {
        return engine::writePngFile(image, path, reason);
    };
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, which the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Only the soft limit goes down. The hard one stays, so the process may raise the soft limit
    // again afterwards.
    tight.rlim_cur = 200;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The limit holds for the whole process, so nothing but the writer runs between setting and
    // restoring it. The run leaves its result in job.ok and job.detail.
    engine::CaptureWriter::run(job, write);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Drops whatever was logged during the writer's run; the one line expected below must come
    // from the keeping.
    m_logs.clear();
    const PictureBook::Taken taken = PictureBook::keepDecoratedStaged(gallery, staged, job.ok, job.detail);
    EXPECT_FALSE(job.ok);
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(everything(), before) << "a picture kept before changed, or a half file is left";
    EXPECT_FALSE(fs::exists(staged.picture));
    ASSERT_EQ(m_logs.size(), 1u);
    EXPECT_NE(m_logs[0].find("the decorated picture is not kept: " + job.detail), std::string::npos) << m_logs[0];
}

TEST_F(DecoratedCopy, AWholeCopyIsKeptBesideTheOriginal) {
    keepTwo();
    // Picture 2 is the one decorated; its bytes are taken now to show later that the copy did not
    // replace it.
    const std::string original = bytesOf(m_temp / "gallery" / Gallery::nameOf(2));
    Gallery gallery = book();
    const Gallery::Staged staged = gallery.stage();
    std::string reason;
    ASSERT_TRUE(engine::writePngFile(noisyImage(24, 36, 7), staged.picture, reason)) << reason;
    ASSERT_TRUE(engine::writePngFile(noisyImage(8, 12, 7), staged.thumbnail, reason)) << reason;
    const std::string copy = bytesOf(staged.picture);
    m_logs.clear();
    const PictureBook::Taken taken = PictureBook::keepDecoratedStaged(gallery, staged, true, staged.picture.string());
    ASSERT_TRUE(taken.ok) << taken.detail;
    EXPECT_EQ(fs::path(taken.kept).filename(), Gallery::nameOf(3));
    EXPECT_EQ(bytesOf(taken.kept), copy);
    EXPECT_EQ(bytesOf(m_temp / "gallery" / Gallery::nameOf(2)), original) << "the original changed";
    // keepTwo wrote no small copies, so the only one here belongs to the new picture, under the
    // same name as the picture itself.
    EXPECT_EQ(booktest::namesIn(m_temp / "gallery" / "thumbs"), std::vector<std::string>{Gallery::nameOf(3)});
    // Searched for among all the lines, so other log lines may stand beside it, unlike in the
    // failing cases, where exactly one is allowed.
    EXPECT_NE(std::find(m_logs.begin(), m_logs.end(), "the decorated picture is kept as " + Gallery::nameOf(3)),
              m_logs.end());
}

} // namespace
