// The picture book's keeping rules on real folders: the names and their order, the next number,
// the cap (the oldest go), a full disk and an unwritable folder (nothing kept before is lost),
// damaged pictures and small copies (left out and logged, never a failure), removal and the
// latest file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "engine/io/GalleryListing.h"
#include "engine/render/sdl/PngFile.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/book/FolderNames.h"

namespace {
namespace fs = std::filesystem;
using engine::Gallery;

// Reads the file byte for byte. A file that can't be opened gives an empty string instead of an
// error, so the tests check existence separately where it matters.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held before. The stream is a temporary that closes at the end of its
// statement, so the bytes are in the file before the caller's next line.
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
    // Every byte, alpha included, follows from its position and the seed. With seed 1 the first
    // byte is 31, with seed 2 it is 62. Seeds that differ by a multiple of 251 would give the same
    // picture.
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = static_cast<std::uint8_t>((i * 7 + seed * 31) % 251);
    std::string reason;
    fs::create_directories(path.parent_path());
    // A failed write ends only this helper. The calling test is marked as failed but runs on.
    ASSERT_TRUE(engine::writePngFile(image, path, reason)) << reason;
}

class Book : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        // The sink holds a pointer to this fixture, so TearDown has to take it away before the
        // fixture is destroyed.
        engine::TraceJson::setSink([this](const engine::TraceJson::Json& e) {
            if (e.value("kind", "") == "log") m_logs.push_back(e.value("text", ""));
        });
    }
    void TearDown() override {
        engine::TraceJson::setSink(nullptr);
        engine::setLogToStderr(true);
    }

    fs::path folder() const { return m_temp / "gallery"; }
    // The latest file lies beside the gallery folder, not in it, so it doesn't appear when the
    // folder's names are compared.
    fs::path latest() const { return m_temp / "GalleryImageName.png"; }
    // Each call builds a new Gallery over the same paths, so what it reports comes from the files
    // on disk and not from an earlier object.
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
        {"picture-1000000.png", 1000000}, // past six digits the number grows a digit
        {"picture-123456789.png", 123456789},
        {"picture-01000000.png", std::nullopt}, // one spelling for each number
        {"picture-1234567890.png", std::nullopt},
        {".taking-123-0.png", std::nullopt},
        {".incoming.png", std::nullopt},
        {"GalleryImageName.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Gallery::numberOf(c.name), c.number) << c.name;
    // The name of a number reads back as that number, and names sort as their numbers do.
    for (int n : {1, 9, 10, 99, 100, 123456, 999999, 1000000, 999999999})
        EXPECT_EQ(Gallery::numberOf(Gallery::nameOf(n)), n);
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
        {"a stray last six-digit number", {"picture-000003.png", "thumbs/picture-999999.png"}, 1000000},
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
    EXPECT_EQ(booktest::namesIn(folder() / "thumbs"),
              (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(2), Gallery::nameOf(3)}));
    EXPECT_EQ(booktest::namesIn(folder()),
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
    EXPECT_EQ(booktest::namesIn(folder()), (std::vector<std::string>{first.name, second.name}));
}

TEST_F(Book, PastTheCapTheOldestGo) {
    // In the last row five pictures and the new one make six. With a cap of 3 the lowest three, 4,
    // 9 and 10, go, and 11, 20 and 21 stay. The new number still follows the highest, 20.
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
        // Compares the order as well: the dropped names are reported from the oldest on.
        EXPECT_EQ(kept.dropped, dropped) << c.what;
        EXPECT_EQ(kept.name, Gallery::nameOf(c.newest)) << c.what;
        const std::vector<Gallery::Entry> entries = gallery.list();
        // The new picture counts towards the cap: min(60, 3 + 1) is 4, min(60, 60 + 1) is 60 and
        // min(3, 5 + 1) is 3.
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
        EXPECT_EQ(booktest::namesIn(folder()), (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(2)}))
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
    // XOR with a value other than zero is certain to change the byte, while the file's length and
    // chunk layout stay as they were. Only the checksums can show the damage.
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
    // Both forms of the check run on the same bytes. Without sums the flipped picture passes; with
    // sums every case fails and must give a reason.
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
        // Messages of the previous case would otherwise satisfy the log checks of this one.
        m_logs.clear();
        put({1, 2, 3});
        writeBytes(folder() / Gallery::nameOf(2), c.bytes);
        writeBytes(folder() / "thumbs" / Gallery::nameOf(3), c.bytes);
        std::vector<std::string> skipped;
        const std::vector<Gallery::Entry> entries = book().list(&skipped);
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        // The listing checks pictures without their sums, so the flipped picture 2 stays in. The
        // same bytes as small copy 3 are still found damaged below, so small copies get the full
        // check.
        if (c.wholeWithoutSums) {
            EXPECT_EQ(names.size(), 3u) << c.what;
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(3)})) << c.what;
            EXPECT_EQ(skipped, std::vector<std::string>{Gallery::nameOf(2)}) << c.what;
            EXPECT_TRUE(logged(Gallery::nameOf(2) + " is left out")) << c.what;
        }
        // Stops here on an empty list, because back() and front() below need an entry.
        ASSERT_FALSE(entries.empty());
        // The last entry is picture 3, whose small copy is damaged: it stays listed, with an empty
        // thumbnail path. Picture 1 in front keeps its own.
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
    // Index 2 holds the bytes of picture 3, since the contents were stored from index 0 on.
    EXPECT_EQ(bytesOf(latest()), contents[2]);
    EXPECT_FALSE(fs::exists(folder() / "thumbs" / Gallery::nameOf(2)));
    // The newest: the latest becomes the first.
    ASSERT_TRUE(gallery.remove(Gallery::nameOf(3), reason)) << reason;
    // Picture 2 is already gone, so the newest one left is picture 1, at index 0.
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
    // The number comes from the files present and not from a stored counter, so an emptied book
    // starts over.
    EXPECT_EQ(again.name, Gallery::nameOf(1));
}

// A PNG of any header size whose chunks and CRCs are whole (its pixels need not decode).
std::string pngOfSize(std::uint32_t width, std::uint32_t height) {
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](const std::string& kind, const std::string& body) {
        return be(static_cast<std::uint32_t>(body.size())) + kind + body + be(crc(kind + body));
    };
    const std::string header = be(width) + be(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", "\x78\x9c\x03\x00") +
           chunk("IEND", "");
}

pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Only regular files are read: a FIFO (which would hang a reader for good), a link, a folder, or a
// picture the drawing refuses (0 x 0, over 4096 a side) is left out, and logged.
TEST_F(Book, OnlyRegularPicturesTheBookCanShowAreListed) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to a whole picture",
         [this](const fs::path& p) {
             writePicture(m_temp / "elsewhere.png", 4);
             fs::create_symlink(m_temp / "elsewhere.png", p);
         }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"0 x 0 pixels", [](const fs::path& p) { writeBytes(p, pngOfSize(0, 0)); }},
        {"5000 x 5000 pixels", [](const fs::path& p) { writeBytes(p, pngOfSize(5000, 5000)); }},
        {"4097 pixels wide", [](const fs::path& p) { writeBytes(p, pngOfSize(4097, 10)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::remove(m_temp / "elsewhere.png");
        m_logs.clear();
        put({1, 3});
        c.make(folder() / Gallery::nameOf(2));
        // The same thing in place of picture 3's small copy: the picture shows itself instead.
        fs::remove(folder() / "thumbs" / Gallery::nameOf(3));
        c.make(folder() / "thumbs" / Gallery::nameOf(3));
        std::vector<std::string> skipped;
        const std::vector<Gallery::Entry> entries = book().list(&skipped);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, Gallery::nameOf(1));
        EXPECT_EQ(entries[1].name, Gallery::nameOf(3));
        EXPECT_TRUE(entries[1].thumbnail.empty());
        EXPECT_EQ(skipped, std::vector<std::string>{Gallery::nameOf(2)});
        EXPECT_TRUE(logged(Gallery::nameOf(2) + " is left out"));
    }
    // The largest the drawing takes is still shown.
    fs::remove_all(folder());
    put({1});
    writeBytes(folder() / Gallery::nameOf(2), pngOfSize(4096, 4096));
    EXPECT_EQ(book().list().size(), 2u);
}

// keep() takes only a regular file as the picture, and a small copy that is not one (a FIFO where
// the capture's small copy should be) is not kept beside it.
TEST_F(Book, OnlyRegularFilesAreKept) {
    Gallery gallery = book();
    std::string reason;
    ASSERT_TRUE(gallery.prepare(reason)) << reason;
    const Gallery::Staged fifoPicture = gallery.stage();
    ASSERT_EQ(::mkfifo(fifoPicture.picture.c_str(), 0644), 0);
    const Gallery::Kept refused = gallery.keep(fifoPicture.picture, {});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("not a regular file"), std::string::npos) << refused.reason;
    EXPECT_TRUE(booktest::namesIn(folder()).empty());
    Gallery::discard(fifoPicture);

    const Gallery::Staged staged = gallery.stage();
    writePicture(staged.picture, 5);
    ASSERT_EQ(::mkfifo(staged.thumbnail.c_str(), 0644), 0);
    const Gallery::Kept kept = gallery.keep(staged.picture, staged.thumbnail);
    ASSERT_TRUE(kept.ok) << kept.reason;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "thumbs" / kept.name))) << "the FIFO is kept";
    EXPECT_FALSE(fs::exists(fs::symlink_status(staged.thumbnail))) << "the staged FIFO is left";
    const std::vector<Gallery::Entry> entries = gallery.list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].thumbnail.empty());
}

// Two takers at once (two copies of the game on one folder): each keeps the file it wrote, under a
// number of its own, whatever order they keep in; the latest file is the newest.
TEST_F(Book, EachTakerKeepsThePictureItWrote) {
    Gallery first = book(), second = book();
    const Gallery::Staged a = first.stage(), b = second.stage();
    ASSERT_NE(a.picture, b.picture);
    ASSERT_NE(a.thumbnail, b.thumbnail);
    writePicture(a.picture, 1);
    writePicture(a.thumbnail, 101, 8, 12);
    writePicture(b.picture, 2);
    writePicture(b.thumbnail, 102, 8, 12);
    const std::string aBytes = bytesOf(a.picture), bBytes = bytesOf(b.picture);
    const std::string aSmall = bytesOf(a.thumbnail), bSmall = bytesOf(b.thumbnail);
    const Gallery::Kept keptB = second.keep(b.picture, b.thumbnail);
    const Gallery::Kept keptA = first.keep(a.picture, a.thumbnail);
    ASSERT_TRUE(keptA.ok && keptB.ok) << keptA.reason << keptB.reason;
    EXPECT_NE(keptA.name, keptB.name);
    EXPECT_EQ(bytesOf(folder() / keptA.name), aBytes);
    EXPECT_EQ(bytesOf(folder() / keptB.name), bBytes);
    EXPECT_EQ(bytesOf(folder() / "thumbs" / keptA.name), aSmall);
    EXPECT_EQ(bytesOf(folder() / "thumbs" / keptB.name), bSmall);
    EXPECT_EQ(bytesOf(latest()), aBytes) << "the latest file is not the newest picture";
}

// A picture whose small copy could not be written (a full disk) shows itself: no other file in
// the thumbnail folder (an earlier run's staged small copy) is taken for its small copy.
TEST_F(Book, APictureWithoutItsSmallCopyTakesNoOther) {
    Gallery gallery = book();
    std::string reason;
    ASSERT_TRUE(gallery.prepare(reason)) << reason;
    writePicture(folder() / "thumbs" / ".incoming.png", 77, 8, 12);
    const Gallery::Staged leftover = gallery.stage();
    writePicture(leftover.thumbnail, 78, 8, 12);
    const Gallery::Staged staged = gallery.stage();
    writePicture(staged.picture, 6);
    const Gallery::Kept kept = gallery.keep(staged.picture, staged.thumbnail);
    ASSERT_TRUE(kept.ok) << kept.reason;
    EXPECT_FALSE(fs::exists(folder() / "thumbs" / kept.name));
    const std::vector<Gallery::Entry> entries = gallery.list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].thumbnail.empty());
    EXPECT_TRUE(logged(kept.name + " has no small copy"));
}

// A latest file that is a link to a file elsewhere: that file is never written, and every kept
// picture is a file of its own (not a second name of the link).
TEST_F(Book, ALatestFileThatIsALinkIsReplacedNotWrittenThrough) {
    writePicture(m_temp / "outside.png", 9, 8, 12);
    const std::string outside = bytesOf(m_temp / "outside.png");
    fs::create_symlink(m_temp / "outside.png", latest());
    Gallery gallery = book();
    ASSERT_TRUE(take(gallery, 1).ok);
    ASSERT_TRUE(take(gallery, 2).ok);
    EXPECT_EQ(bytesOf(m_temp / "outside.png"), outside);
    for (int n : {1, 2}) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / Gallery::nameOf(n)))) << n;
    EXPECT_NE(bytesOf(folder() / Gallery::nameOf(1)), bytesOf(folder() / Gallery::nameOf(2)));
    EXPECT_EQ(bytesOf(latest()), bytesOf(folder() / Gallery::nameOf(2)));
}

// A book folder (or thumbnail folder) that is a link to another folder is not used: nothing is
// kept, listed or removed there, the cap included.
TEST_F(Book, ABookFolderThatIsALinkIsNotUsed) {
    for (const char* linked : {"gallery", "gallery/thumbs"}) {
        SCOPED_TRACE(linked);
        fs::remove_all(folder());
        const fs::path elsewhere = m_temp / "elsewhere";
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        for (int n = 1; n <= 3; ++n) writePicture(elsewhere / Gallery::nameOf(n), n);
        if (std::string(linked) == "gallery/thumbs") fs::create_directories(folder());
        fs::create_directory_symlink(elsewhere, m_temp / linked);
        Gallery gallery = book(2);
        std::string reason;
        EXPECT_FALSE(gallery.prepare(reason));
        EXPECT_NE(reason.find("not a folder of its own"), std::string::npos) << reason;
        writePicture(m_temp / "new.png", 8);
        EXPECT_FALSE(gallery.keep(m_temp / "new.png", {}).ok);
        EXPECT_FALSE(gallery.remove(Gallery::nameOf(1), reason));
        EXPECT_TRUE(gallery.list().empty());
        EXPECT_EQ(booktest::namesIn(elsewhere),
                  (std::vector<std::string>{Gallery::nameOf(1), Gallery::nameOf(2), Gallery::nameOf(3)}));
        fs::remove(m_temp / linked);
    }
}

// What a run killed while taking a picture leaves, and what the next launch makes of it: a staged
// picture that reached the disk whole is kept (with its small copy); anything else is removed.
TEST_F(Book, TheLaunchKeepsWhatAKilledRunLeftWhole) {
    const std::string dead = std::to_string(deadPid());
    const std::string self = std::to_string(::getpid());
    auto stagedName = [](const std::string& pid, int n) { return ".taking-" + pid + "-" + std::to_string(n) + ".png"; };
    const struct {
        const char* what;
        std::function<void()> leave;
        std::size_t kept;                // pictures recover() keeps
        std::vector<std::string> after;  // the book folder's files afterwards
        std::vector<std::string> thumbs; // the thumbnail folder's files afterwards
    } cases[] = {
        {"a whole staged picture and its small copy",
         [&] {
             writePicture(folder() / stagedName(dead, 0), 5);
             writePicture(folder() / "thumbs" / stagedName(dead, 0), 105, 8, 12);
         },
         1,
         {Gallery::nameOf(1), Gallery::nameOf(2)},
         {Gallery::nameOf(1), Gallery::nameOf(2)}},
        {"a whole staged picture without its small copy",
         [&] { writePicture(folder() / stagedName(dead, 0), 5); },
         1,
         {Gallery::nameOf(1), Gallery::nameOf(2)},
         {Gallery::nameOf(1)}},
        {"a staged picture cut short",
         [&] {
             writePicture(m_temp / "whole.png", 5);
             const std::string bytes = bytesOf(m_temp / "whole.png");
             writeBytes(folder() / stagedName(dead, 0), bytes.substr(0, bytes.size() / 2));
             writePicture(folder() / "thumbs" / stagedName(dead, 0), 105, 8, 12);
         },
         0,
         {Gallery::nameOf(1)},
         {Gallery::nameOf(1)}},
        {"a staged picture already kept under its number (killed before its first name went)",
         [&] {
             ASSERT_EQ(::link((folder() / Gallery::nameOf(1)).c_str(), (folder() / stagedName(dead, 0)).c_str()), 0);
         },
         0,
         {Gallery::nameOf(1)},
         {Gallery::nameOf(1)}},
        {"a small copy whose staged picture is gone",
         [&] { writePicture(folder() / "thumbs" / stagedName(dead, 1), 105, 8, 12); },
         0,
         {Gallery::nameOf(1)},
         {Gallery::nameOf(1)}},
        {"a live run's staged picture is its own",
         [&] { writePicture(folder() / stagedName(self, 0), 5); },
         0,
         {stagedName(self, 0), Gallery::nameOf(1)},
         {Gallery::nameOf(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::remove(latest());
        put({1});
        c.leave();
        Gallery gallery = book();
        EXPECT_EQ(gallery.recover(), c.kept);
        EXPECT_EQ(booktest::namesIn(folder()), c.after);
        EXPECT_EQ(booktest::namesIn(folder() / "thumbs"), c.thumbs);
        // The latest file is the newest picture of the book.
        const std::vector<Gallery::Entry> entries = gallery.list();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(bytesOf(latest()), bytesOf(entries.back().picture));
    }
}

// The book's listing made ahead (off the main thread) is what opening the book gets while the
// folders are as they were; any change to them (a picture added, damaged, removed, a small copy
// gone) makes the book list them again. Either way the book gets what Gallery::list gives, and
// what the listing logs (a damaged small copy) is logged when the book takes it, not before.
TEST_F(Book, AListingMadeAheadIsUsedOnlyWhileTheFoldersAreUnchanged) {
    const struct {
        const char* what;
        std::function<void()> change;
        bool usedAhead;
    } cases[] = {
        {"nothing changed", [] {}, true},
        {"a picture added", [this] { put({4}); }, false},
        {"a picture damaged in place", [this] { writeBytes(folder() / Gallery::nameOf(2), "no picture"); }, false},
        {"a picture removed", [this] { fs::remove(folder() / Gallery::nameOf(1)); }, false},
        {"a small copy removed", [this] { fs::remove(folder() / "thumbs" / Gallery::nameOf(2)); }, false},
    };
    engine::GalleryListing& listing = engine::GalleryListing::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        put({1, 2, 3});
        writeBytes(folder() / "thumbs" / Gallery::nameOf(3), "damaged");
        listing.reset();
        m_logs.clear();
        listing.listHere(book());
        EXPECT_FALSE(logged("small copy of")) << "logged before the book took its listing";
        c.change();
        std::vector<std::string> skipped;
        const std::vector<Gallery::Entry> taken = listing.take(book(), &skipped);
        EXPECT_EQ(listing.lastTakenAhead(), c.usedAhead);
        EXPECT_EQ(std::count_if(m_logs.begin(), m_logs.end(),
                                [](const std::string& l) { return l.find("small copy of") != std::string::npos; }),
                  1);
        std::vector<std::string> freshSkipped;
        const std::vector<Gallery::Entry> fresh = book().list(&freshSkipped);
        EXPECT_EQ(taken.size(), fresh.size());
        for (std::size_t i = 0; i < std::min(taken.size(), fresh.size()); ++i) {
            EXPECT_EQ(taken[i].name, fresh[i].name);
            EXPECT_EQ(taken[i].picture, fresh[i].picture);
            EXPECT_EQ(taken[i].thumbnail, fresh[i].thumbnail);
        }
        EXPECT_EQ(skipped, freshSkipped);
    }
    listing.reset();
}

// Opening the book while its files are still being checked ahead waits for that listing (and
// uses it), and gets every picture; a second opening uses it again.
TEST_F(Book, ABookOpenedWhileItsFilesAreStillCheckedGetsThemAll) {
    std::vector<int> numbers;
    for (int n = 1; n <= 40; ++n) numbers.push_back(n);
    put(numbers);
    engine::GalleryListing& listing = engine::GalleryListing::instance();
    listing.reset();
    listing.listAhead(book());
    for (int opening = 0; opening < 2; ++opening) {
        const std::vector<Gallery::Entry> taken = listing.take(book());
        EXPECT_TRUE(listing.lastTakenAhead());
        ASSERT_EQ(taken.size(), 40u);
        EXPECT_EQ(taken.front().name, Gallery::nameOf(1));
        EXPECT_EQ(taken.back().name, Gallery::nameOf(40));
        EXPECT_FALSE(taken.back().thumbnail.empty());
    }
    listing.reset();
}

} // namespace
