// The picture book's keeping rules on real folders: the names and their order, the next number,
// the cap (the oldest go), a full disk and an unwritable folder (nothing kept before is lost),
// damaged pictures and small copies (left out and logged, never a failure), removal and the
// latest file.
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/base/TraceJson.h"
#include "engine/io/Gallery.h"
#include "engine/render/sdl/PngFile.h"
#include "tests/store/StoreTestSupport.h"

namespace {
namespace fs = std::filesystem;
using engine::Gallery;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A real PNG of w x h pixels whose colour depends on `seed` (so two pictures differ).
void writePicture(const fs::path& path, int seed, int w = 24, int h = 36) {
    engine::Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = static_cast<std::uint8_t>((i * 7 + seed * 31) % 251);
    std::string reason;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(engine::writePngFile(image, path, reason)) << reason;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Book : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        engine::TraceJson::setSink([this](const engine::TraceJson::Json& e) {
            if (e.value("kind", "") == "log") m_logs.push_back(e.value("text", ""));
        });
    }
    void TearDown() override {
        engine::TraceJson::setSink(nullptr);
        engine::setLogToStderr(true);
    }

    fs::path folder() const { return m_temp / "gallery"; }
    fs::path latest() const { return m_temp / "GalleryImageName.png"; }
    Gallery book(std::size_t capacity = 60) const { return Gallery(folder(), latest(), capacity); }

    // A new picture as the capture leaves it: the staged picture and its staged small copy.
    Gallery::Kept take(Gallery& gallery, int seed) {
        const Gallery::Staged staged = gallery.stage();
        writePicture(staged.picture, seed);
        writePicture(staged.thumbnail, seed + 1000, 8, 12);
        return gallery.keep(staged.picture, staged.thumbnail);
    }
    // Pictures (with small copies) put in the folder by hand under the given numbers.
    void put(const std::vector<int>& numbers) {
        for (int n : numbers) {
            writePicture(folder() / Gallery::nameOf(n), n);
            writePicture(folder() / "thumbs" / Gallery::nameOf(n), n + 1000, 8, 12);
        }
    }
    bool logged(const std::string& part) const {
        return std::any_of(m_logs.begin(), m_logs.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    storetest::TempFolder m_temp;
    std::vector<std::string> m_logs;
};

TEST(BookNames, OnlyTheBooksOwnNamesCarryANumber) {
    const struct {
        const char* name;
        std::optional<int> number;
    } cases[] = {
        {"picture-000001.png", 1},
        {"picture-000042.png", 42},
        {"picture-999999.png", 999999},
        {"picture-000000.png", std::nullopt}, // numbers start at 1
        {"picture-00042.png", std::nullopt},  // five digits
        {"picture-0000042.png", std::nullopt},
        {"picture-00004a.png", std::nullopt},
        {"picture-+00042.png", std::nullopt},
        {"Picture-000042.png", std::nullopt},
        {"picture-000042.PNG", std::nullopt},
        {"picture-000042.png.part-12", std::nullopt},
        {".incoming.png", std::nullopt},
        {"GalleryImageName.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Gallery::numberOf(c.name), c.number) << c.name;
    // The name of a number reads back as that number, and names sort as their numbers do.
    for (int n : {1, 9, 10, 99, 100, 123456, 999999}) EXPECT_EQ(Gallery::numberOf(Gallery::nameOf(n)), n);
    EXPECT_LT(Gallery::nameOf(9), Gallery::nameOf(10));
    EXPECT_LT(Gallery::nameOf(99999), Gallery::nameOf(100000));
}

TEST_F(Book, TheNextNumberFollowsTheHighestPictureOrSmallCopyPresent) {
    const struct {
        const char* what;
        std::vector<std::string> files; // relative to the gallery folder
        int next;
    } cases[] = {
        {"no folder yet", {}, 1},
        {"pictures 3 and 7", {"picture-000003.png", "picture-000007.png"}, 8},
        {"a small copy whose picture is gone", {"picture-000002.png", "thumbs/picture-000012.png"}, 13},
        {"other files are not counted",
         {"GalleryImageName.png", "notes.txt", "picture-0042.png", ".incoming.png", "thumbs/.incoming.png"},
         1},
        {"a gap is not filled", {"picture-000001.png", "picture-000005.png"}, 6},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder());
        fs::create_directories(folder() / "thumbs");
        for (const std::string& f : c.files) writeBytes(folder() / f, "x");
        EXPECT_EQ(book().nextNumber(), c.next) << c.what;
    }
}

TEST_F(Book, EveryPictureTakenIsKeptUnderANewNameWithItsSmallCopy) {
    Gallery gallery = book();
    std::vector<std::string> contents;
    for (int seed = 1; seed <= 3; ++seed) {
        const Gallery::Kept kept = take(gallery, seed);
        ASSERT_TRUE(kept.ok) << kept.reason;
        EXPECT_EQ(kept.name, Gallery::nameOf(seed));
        EXPECT_TRUE(kept.dropped.empty());
        contents.push_back(bytesOf(latest()));
        // The latest file holds the newest picture, and so does its kept copy.
        EXPECT_EQ(bytesOf(folder() / kept.name), contents.back());
    }
    const std::vector<Gallery::Entry> entries = gallery.list();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].name, Gallery::nameOf(static_cast<int>(i) + 1));
        EXPECT_EQ(bytesOf(entries[i].picture), contents[i]) << "a later picture changed an earlier one";
        EXPECT_EQ(entries[i].thumbnail, folder() / "thumbs" / entries[i].name);
    }
    // No staged file is left: each one took its numbered name.
    EXPECT_EQ(namesIn(folder() / "thumbs"),
              (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(2), Gallery::nameOf(3)}));
    EXPECT_EQ(namesIn(folder()),
              (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(2), Gallery::nameOf(3)}));
}

TEST_F(Book, CopiesWhereLinksAreNotAllowedKeepTheSameBytes) {
    Gallery gallery = book();
    gallery.setLinksAllowed(false);
    const Gallery::Kept first = take(gallery, 1);
    const Gallery::Kept second = take(gallery, 2);
    ASSERT_TRUE(first.ok && second.ok) << first.reason << second.reason;
    EXPECT_NE(bytesOf(folder() / first.name), bytesOf(folder() / second.name));
    EXPECT_EQ(bytesOf(folder() / second.name), bytesOf(latest()));
    // No temporary file is left behind.
    EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{first.name, second.name}));
}

TEST_F(Book, PastTheCapTheOldestGo) {
    const struct {
        const char* what;
        std::size_t capacity;
        std::vector<int> before;
        std::vector<int> dropped;
        int newest;
    } cases[] = {
        {"under the cap", 60, {1, 2, 3}, {}, 4},
        {"one past the cap of 60",
         60,
         [] {
             std::vector<int> v;
             for (int i = 1; i <= 60; ++i) v.push_back(i);
             return v;
         }(),
         {1},
         61},
        {"several past (the cap was lowered)", 3, {4, 9, 10, 11, 20}, {4, 9, 10}, 21},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder());
        put(c.before);
        Gallery gallery = book(c.capacity);
        const Gallery::Kept kept = take(gallery, 77);
        ASSERT_TRUE(kept.ok) << c.what << ": " << kept.reason;
        std::vector<std::string> dropped;
        for (int n : c.dropped) dropped.push_back(Gallery::nameOf(n));
        EXPECT_EQ(kept.dropped, dropped) << c.what;
        EXPECT_EQ(kept.name, Gallery::nameOf(c.newest)) << c.what;
        const std::vector<Gallery::Entry> entries = gallery.list();
        EXPECT_EQ(entries.size(), std::min(c.capacity, c.before.size() + 1)) << c.what;
        EXPECT_EQ(entries.back().name, Gallery::nameOf(c.newest)) << c.what;
        for (int n : c.dropped) {
            EXPECT_FALSE(fs::exists(folder() / Gallery::nameOf(n))) << c.what;
            EXPECT_FALSE(fs::exists(folder() / "thumbs" / Gallery::nameOf(n))) << c.what << ": its small copy";
        }
    }
}

TEST_F(Book, AFullDiskOrAnUnwritableFolderLosesNoEarlierPicture) {
    put({1, 2});
    const std::string one = bytesOf(folder() / Gallery::nameOf(1));
    const std::string two = bytesOf(folder() / Gallery::nameOf(2));

    // Full: no file may grow past 200 bytes (the kernel refuses the write as on a full disk).
    {
        Gallery gallery = book();
        gallery.setLinksAllowed(false);
        writePicture(latest(), 5, 64, 96);
        const std::string newest = bytesOf(latest());
        ASSERT_GT(newest.size(), 200u);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tight = saved;
        tight.rlim_cur = 200;
        ::setrlimit(RLIMIT_FSIZE, &tight);
        const Gallery::Kept kept = gallery.keep(latest(), {});
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(kept.ok);
        EXPECT_NE(kept.reason.find("cannot write"), std::string::npos) << kept.reason;
        EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(2)}))
            << "a half-written picture or temporary file is left";
        EXPECT_EQ(bytesOf(latest()), newest);
    }
    // Unwritable: the thumbnail folder's name is taken by a file.
    {
        fs::remove_all(folder() / "thumbs");
        writeBytes(folder() / "thumbs", "not a folder");
        Gallery gallery = book();
        const Gallery::Kept kept = gallery.keep(latest(), {});
        EXPECT_FALSE(kept.ok);
        EXPECT_NE(kept.reason.find("cannot make the picture folder"), std::string::npos) << kept.reason;
    }
    EXPECT_EQ(bytesOf(folder() / Gallery::nameOf(1)), one);
    EXPECT_EQ(bytesOf(folder() / Gallery::nameOf(2)), two);
}

TEST_F(Book, DamagedFilesAreLeftOutAndLoggedNeverOpened) {
    writePicture(m_temp / "good.png", 3);
    const std::string good = bytesOf(m_temp / "good.png");
    std::string flipped = good;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55); // inside the pixel data
    const struct {
        const char* what;
        std::string bytes;
        bool wholeWithoutSums; // what the cheap check of whole pictures sees
    } cases[] = {
        {"empty", "", false},
        {"not a picture", "hello, this is text and not a picture at all", false},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"cut before its end chunk", good.substr(0, good.size() - 6), false},
        {"bytes after its end", good + "tail", false},
        {"a bit flipped in the pixels", flipped, true},
        {"only the signature", good.substr(0, 8), false},
    };
    for (const auto& c : cases) {
        std::string reason;
        writeBytes(m_temp / "case.png", c.bytes);
        EXPECT_EQ(Gallery::isWholePng(m_temp / "case.png", false, reason), c.wholeWithoutSums) << c.what;
        EXPECT_FALSE(Gallery::isWholePng(m_temp / "case.png", true, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
    std::string reason;
    EXPECT_TRUE(Gallery::isWholePng(m_temp / "good.png", true, reason)) << reason;

    // In the folder: a damaged picture is left out, a damaged small copy leaves its picture in.
    for (const auto& c : cases) {
        fs::remove_all(folder());
        m_logs.clear();
        put({1, 2, 3});
        writeBytes(folder() / Gallery::nameOf(2), c.bytes);
        writeBytes(folder() / "thumbs" / Gallery::nameOf(3), c.bytes);
        std::vector<std::string> skipped;
        const std::vector<Gallery::Entry> entries = book().list(&skipped);
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        if (c.wholeWithoutSums) {
            EXPECT_EQ(names.size(), 3u) << c.what;
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(3)})) << c.what;
            EXPECT_EQ(skipped, std::vector<std::string>{Gallery::nameOf(2)}) << c.what;
            EXPECT_TRUE(logged(Gallery::nameOf(2) + " is left out")) << c.what;
        }
        ASSERT_FALSE(entries.empty());
        EXPECT_TRUE(entries.back().thumbnail.empty()) << c.what << ": the damaged small copy is offered";
        EXPECT_FALSE(entries.front().thumbnail.empty()) << c.what;
        EXPECT_TRUE(logged("the small copy of " + Gallery::nameOf(3) + " is damaged")) << c.what;
    }
}

TEST_F(Book, RemovingAPictureKeepsTheLatestFileOnTheNewestLeft) {
    Gallery gallery = book();
    std::vector<std::string> contents;
    for (int seed = 1; seed <= 3; ++seed) {
        ASSERT_TRUE(take(gallery, seed).ok);
        contents.push_back(bytesOf(latest()));
    }
    std::string reason;
    // The middle one: the latest stays the third.
    ASSERT_TRUE(gallery.remove(Gallery::nameOf(2), reason)) << reason;
    EXPECT_EQ(bytesOf(latest()), contents[2]);
    EXPECT_FALSE(fs::exists(folder() / "thumbs" / Gallery::nameOf(2)));
    // The newest: the latest becomes the first.
    ASSERT_TRUE(gallery.remove(Gallery::nameOf(3), reason)) << reason;
    EXPECT_EQ(bytesOf(latest()), contents[0]);
    // Names that are not kept pictures are refused and remove nothing.
    for (const char* name : {"picture-000002.png", "GalleryImageName.png", "../GalleryImageName.png", "thumbs", ""}) {
        reason.clear();
        EXPECT_FALSE(gallery.remove(name, reason)) << name;
        EXPECT_FALSE(reason.empty()) << name;
    }
    EXPECT_TRUE(fs::exists(latest()));
    ASSERT_EQ(gallery.list().size(), 1u);
    // The last one: the latest file goes with it, and the next picture starts again at 1.
    ASSERT_TRUE(gallery.remove(Gallery::nameOf(1), reason)) << reason;
    EXPECT_FALSE(fs::exists(latest()));
    EXPECT_TRUE(gallery.list().empty());
    const Gallery::Kept again = take(gallery, 9);
    ASSERT_TRUE(again.ok) << again.reason;
    EXPECT_EQ(again.name, Gallery::nameOf(1));
}

} // namespace
