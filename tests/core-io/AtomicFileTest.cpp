// Durable whole-file writes: what may stand at the target (nothing, a file, a link to a file)
// is replaced only by a complete file; anything else is refused and left as it was; a disk
// that fills up keeps the old file and names the reason; no temporary file is ever left. And
// the launch's sweep of temporary files that killed runs left behind.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/io/AtomicFile.h"
#include "tests/core-io/FullDisk.h"
#include "tests/store/StoreTestSupport.h"

namespace {
namespace fs = std::filesystem;
using engine::AtomicFile;
using storetest::TempFolder;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TargetCase {
    const char* name;
    // Makes what stands at folder/"target" (and beside it) before the write.
    std::function<void(const fs::path& folder)> make;
    bool written;
    const char* says; // in the reason when refused
    // What must hold afterwards, besides "no temporary file".
    std::function<void(const fs::path& folder)> after;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

const TargetCase kTargets[] = {
    {"absent", [](const fs::path&) {}, true, "",
     [](const fs::path& f) { EXPECT_EQ(storetest::readFile(f / "target"), "new bytes"); }},
    {"regularFile", [](const fs::path& f) { storetest::writeFile(f / "target", "old"); }, true, "",
     [](const fs::path& f) { EXPECT_EQ(storetest::readFile(f / "target"), "new bytes"); }},
    {"linkToAFileIsWrittenThrough",
     [](const fs::path& f) {
         fs::create_directory(f / "real");
         storetest::writeFile(f / "real/file", "old");
         fs::create_symlink("real/file", f / "target");
     },
     true, "",
     [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "target"));
         EXPECT_EQ(storetest::readFile(f / "real/file"), "new bytes");
         EXPECT_EQ(namesIn(f / "real"), std::vector<std::string>{"file"});
     }},
    {"folder", [](const fs::path& f) { fs::create_directories(f / "target/inside"); }, false, "is a folder",
     [](const fs::path& f) { EXPECT_TRUE(fs::is_directory(f / "target/inside")); }},
    {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "target").c_str(), 0600), 0); }, false, "is a FIFO",
     [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(f / "target"))); }},
    {"linkToADevice", [](const fs::path& f) { fs::create_symlink("/dev/null", f / "target"); }, false,
     "a character device",
     [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "target"));
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
     }},
    {"linkToAFolder",
     [](const fs::path& f) {
         fs::create_directory(f / "elsewhere");
         fs::create_symlink("elsewhere", f / "target");
     },
     false, "is a folder",
     [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "target"));
         EXPECT_TRUE(namesIn(f / "elsewhere").empty());
     }},
    {"danglingLink", [](const fs::path& f) { fs::create_symlink("gone", f / "target"); }, false, "leads nowhere",
     [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "target"));
         EXPECT_FALSE(fs::exists(f / "gone"));
     }},
    {"linkLoop",
     [](const fs::path& f) {
         fs::create_symlink("other", f / "target");
         fs::create_symlink("target", f / "other");
     },
     false, "leads nowhere", [](const fs::path& f) { EXPECT_TRUE(fs::is_symlink(f / "target")); }},
};

class AtomicTarget : public ::testing::TestWithParam<TargetCase> {
protected:
    TempFolder m_folder;
};

TEST_P(AtomicTarget, isReplacedWholeOrRefusedAndLeftAsItWas) {
    const TargetCase& c = GetParam();
    c.make(m_folder.path());
    const std::vector<std::string> before = namesIn(m_folder.path());
    std::string reason;
    bool ok = AtomicFile::writeFile(m_folder / "target", "new bytes", reason);
    EXPECT_EQ(ok, c.written) << reason;
    if (!c.written) {
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
        EXPECT_NE(reason.find((m_folder / "target").string()), std::string::npos) << reason;
    }
    std::vector<std::string> expected = before;
    if (before.empty()) expected = {"target"};
    EXPECT_EQ(namesIn(m_folder.path()), expected) << "no temporary file stays, nothing else appears";
    c.after(m_folder.path());
}

INSTANTIATE_TEST_SUITE_P(Targets, AtomicTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up in the middle of the new file, or right at its end: the complete old
// file stays, the reason is the system's own, and the temporary file goes.
struct FullCase {
    const char* name;
    rlim_t room;
};
void PrintTo(const FullCase& c, std::ostream* out) { *out << c.name; }

class AtomicFullDisk : public ::testing::TestWithParam<FullCase> {
protected:
    TempFolder m_folder;
};

TEST_P(AtomicFullDisk, keepsTheOldFileAndSaysWhy) {
    const std::string old(5000, 'o');
    storetest::writeFile(m_folder / "picture.png", old);
    const std::string fresh(4096, 'n');
    std::string reason;
    bool ok = true;
    {
        testfs::FullDisk full(GetParam().room);
        ASSERT_TRUE(full.active());
        ok = AtomicFile::writeFile(m_folder / "picture.png", fresh, reason);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(reason.find("File too large"), std::string::npos) << reason;
    EXPECT_EQ(storetest::readFile(m_folder / "picture.png"), old);
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"picture.png"});
}

INSTANTIATE_TEST_SUITE_P(Room, AtomicFullDisk,
                         ::testing::Values(FullCase{"none", 0}, FullCase{"halfTheFile", 2048},
                                           FullCase{"allButOneByte", 4095}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicFileStream, piecesLandInOrderAndADiscardLeavesTheTargetAlone) {
    TempFolder folder;
    storetest::writeFile(folder / "a.jpg", "old");
    std::string reason;
    {
        AtomicFile file(folder / "a.jpg");
        ASSERT_TRUE(file.write("pa", 2, reason)) << reason;
        ASSERT_TRUE(file.write("rt", 2, reason)) << reason;
        EXPECT_TRUE(fs::exists(file.temporaryPath()));
        // Dropped without commit: as if the transfer failed.
    }
    EXPECT_EQ(storetest::readFile(folder / "a.jpg"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.jpg"});
    AtomicFile file(folder / "a.jpg");
    ASSERT_TRUE(file.write("pa", 2, reason)) << reason;
    ASSERT_TRUE(file.write("rt", 2, reason)) << reason;
    ASSERT_TRUE(file.commit(reason)) << reason;
    EXPECT_EQ(storetest::readFile(folder / "a.jpg"), "part");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a.jpg"});
}

// A process id that no process has now: a child that has ended and been waited for.
pid_t deadPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(AbandonedTemporaries, onlyOurOwnOfDeadRunsInThisFolderAndItsOwnSubfoldersGo) {
    TempFolder folder;
    TempFolder outside;
    const std::string dead = std::to_string(deadPid());
    const std::string self = std::to_string(::getpid());
    const std::string alive = std::to_string(::getppid());
    const std::vector<std::string> gone = {
        ".GalleryImageName.png.part-" + dead + "-3",   // a capture
        "gameName0.jpg.part" + dead + "-7",            // a download of an older build
        ".tree.json.part-" + dead,                     // a dump of an older build
        ".salon-store.sqlite.part-" + dead + "-0-wal", // the log of a store made under a temporary name
        "gallery/.g.png.part-" + dead + "-1",          // one folder down
        "gallery/thumbs/.t.png.part-" + dead + "-2",   // two folders down
    };
    const std::vector<std::string> kept = {
        ".GalleryImageName.png.part-" + self + "-1", // this run's own, being written
        ".shot.png.part-" + alive + "-0",            // a run that is still alive
        "notes.part-" + dead + "-1.txt",             // not one of our names
        ".a.part-" + dead + "-x",
        "salon-store.sqlite",
        "GalleryImageName.png",
    };
    fs::create_directories(folder / "gallery" / "thumbs");
    for (const auto& name : gone) storetest::writeFile(folder / name, "left");
    for (const auto& name : kept) storetest::writeFile(folder / name, "keep");
    // A link with one of our names, a folder with one, and a link to a folder elsewhere that
    // holds one (never followed).
    storetest::writeFile(outside / "precious", "precious");
    fs::create_symlink(outside / "precious", folder / (".link.png.part-" + dead + "-1"));
    fs::create_directory(folder / (".dir.png.part-" + dead + "-1"));
    storetest::writeFile(outside / (".o.png.part-" + dead + "-1"), "elsewhere");
    fs::create_directory_symlink(outside.path(), folder / "linked");

    EXPECT_EQ(engine::removeAbandonedTemporaries(folder.path()), gone.size());
    for (const auto& name : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
    for (const auto& name : kept) EXPECT_EQ(storetest::readFile(folder / name), "keep") << name;
    EXPECT_TRUE(fs::is_symlink(folder / (".link.png.part-" + dead + "-1")));
    EXPECT_EQ(storetest::readFile(outside / "precious"), "precious");
    EXPECT_TRUE(fs::is_directory(folder / (".dir.png.part-" + dead + "-1")));
    EXPECT_EQ(storetest::readFile(outside / (".o.png.part-" + dead + "-1")), "elsewhere");
}

} // namespace
