// A store file that is damaged or foreign is set aside under a numbered name that no other file
// has, with one log line, and the store starts from defaults and keeps working. A store that
// another process holds locked, or that is reached through a symbolic link, is not damaged: it
// stays where it is.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/io/UserDefault.h"
#include "tests/store/StoreTestSupport.h"

namespace {
namespace fs = std::filesystem;
using engine::UserDefault;
using storetest::TempFolder;
using storetest::TraceRecorder;

const char* kAside1 = "salon-store.sqlite.damaged-1";

// Writes a sound store with the given number of extra entries, closed so that every page is
// in the main file.
void makeStore(const fs::path& folder, int extraEntries) {
    auto& store = UserDefault::instance();
    store.openAt(folder);
    store.setInt("selecChar", 1);
    store.setBool("soundState", false);
    for (int i = 0; i < extraEntries; ++i) store.setString("filler" + std::to_string(i), std::string(300, 'f'));
    store.close();
}

void runSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void resizeFile(const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); }

// Holds a store file under an exclusive lock from another process until released.
class LockHolder {
public:
    explicit LockHolder(const fs::path& file) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* db = nullptr;
            char ok = 'n';
            if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db,
                             "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                             "INSERT OR REPLACE INTO entries VALUES ('holder', 2, 1); COMMIT;",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ok = 'y';
            [[maybe_unused]] auto written = ::write(ready[1], &ok, 1);
            char byte;
            [[maybe_unused]] auto got = ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char ok = 'n';
        if (::read(ready[0], &ok, 1) == 1) m_locked = ok == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (m_release >= 0) ::close(m_release);
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool locked() const { return m_locked; }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_locked = false;
};

struct DamageCase {
    const char* name;
    // Leaves a bad store file in the folder.
    std::function<void(const fs::path& folder)> damage;
    // Whether the set-aside file must hold exactly the bytes that were there.
    bool bytesKept = true;
};

const DamageCase kDamages[] = {
    {"zeroLength", [](const fs::path& f) { storetest::writeFile(f / UserDefault::fileName(), ""); }},
    {"garbageBytes",
     [](const fs::path& f) { storetest::writeFile(f / UserDefault::fileName(), storetest::garbage(8192, 1)); }},
    {"textFile", [](const fs::path& f) { storetest::writeFile(f / UserDefault::fileName(), "selecChar=1\n"); }},
    {"truncatedInsideHeader",
     [](const fs::path& f) {
         makeStore(f, 0);
         resizeFile(f / UserDefault::fileName(), 60);
     }},
    {"truncatedToFirstPage",
     [](const fs::path& f) {
         makeStore(f, 50);
         resizeFile(f / UserDefault::fileName(), 4096);
     }},
    {"truncatedToHalf",
     [](const fs::path& f) {
         makeStore(f, 200);
         fs::path file = f / UserDefault::fileName();
         resizeFile(file, fs::file_size(file) / 2);
     }},
    {"garbageAfterAGoodHeader",
     [](const fs::path& f) {
         makeStore(f, 50);
         fs::path file = f / UserDefault::fileName();
         std::string bytes = storetest::readFile(file);
         std::string noise = storetest::garbage(bytes.size() - 100, 2);
         bytes.replace(100, noise.size(), noise);
         storetest::writeFile(file, bytes);
     }},
    {"foreignDatabase",
     [](const fs::path& f) {
         runSql(f / UserDefault::fileName(), "CREATE TABLE scores(name TEXT, points INTEGER);"
                                             "INSERT INTO scores VALUES ('selecChar', 1);");
     }},
    {"foreignTableNamedLikeOurs",
     [](const fs::path& f) {
         runSql(f / UserDefault::fileName(), "CREATE TABLE entries(key TEXT, type INTEGER, value);"
                                             "INSERT INTO entries VALUES ('selecChar', 2, 1);");
     }},
    {"storeWithoutItsTable",
     [](const fs::path& f) {
         makeStore(f, 0);
         runSql(f / UserDefault::fileName(), "DROP TABLE entries;");
     }},
    {"unknownStoreVersion",
     [](const fs::path& f) {
         makeStore(f, 0);
         runSql(f / UserDefault::fileName(), "PRAGMA user_version = 2;");
     }},
    {"folderInPlaceOfTheFile", [](const fs::path& f) { fs::create_directory(f / UserDefault::fileName()); }, false},
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class StoreDamagedFile : public ::testing::TestWithParam<DamageCase> {
protected:
    void TearDown() override { UserDefault::instance().reset(); }
    TempFolder m_folder;
};

TEST_P(StoreDamagedFile, isSetAsideAndTheStoreStartsFromDefaults) {
    const DamageCase& c = GetParam();
    c.damage(m_folder.path());
    fs::path file = m_folder / UserDefault::fileName();
    std::string before = fs::is_regular_file(file) ? storetest::readFile(file) : std::string();
    auto& store = UserDefault::instance();

    TraceRecorder trace;
    store.openAt(m_folder.path());
    auto logs = trace.logTexts("store");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("set aside as salon-store.sqlite.damaged-1"), std::string::npos) << logs[0];

    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    // Only the first number is taken.
    for (const auto& name : storetest::filesStartingWith(m_folder.path(), "salon-store.sqlite.damaged-"))
        EXPECT_EQ(name.rfind(kAside1, 0), 0u) << name;
    EXPECT_TRUE(fs::exists(m_folder / kAside1));
    if (c.bytesKept) {
        EXPECT_EQ(storetest::readFile(m_folder / kAside1), before);
    }
    EXPECT_EQ(store.getInt("selecChar", 3), 3);
    EXPECT_TRUE(store.getBool("soundState", true));

    // The fresh store works and lasts.
    store.setInt("selecChar", 2);
    store.close();
    trace.clear();
    store.openAt(m_folder.path());
    EXPECT_TRUE(trace.logTexts("store").empty());
    EXPECT_EQ(store.getInt("selecChar", 3), 2);
    EXPECT_FALSE(fs::exists(m_folder / "salon-store.sqlite.damaged-2"));
}

INSTANTIATE_TEST_SUITE_P(Damages, StoreDamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A row whose value breaks its type (another program wrote past the column checks) is dropped
// from the file with one log line; the store is not set aside and every other setting stays.
TEST(StoreBadRow, isDroppedAndEveryOtherEntryKept) {
    const struct {
        const char* what;
        const char* insert;
    } cases[] = {
        {"unknown type", "INSERT INTO entries VALUES ('odd', 9, x'00')"},
        {"bool of 2", "INSERT INTO entries VALUES ('odd', 1, 2)"},
        {"int past 32 bits", "INSERT INTO entries VALUES ('odd', 2, 4294967296)"},
        {"int held as text", "INSERT INTO entries VALUES ('odd', 2, 'seven')"},
        {"string held as a number", "INSERT INTO entries VALUES ('odd', 3, 12)"},
        {"type held as text", "INSERT INTO entries VALUES ('odd', 'int', 1)"},
        {"string held as bytes", "INSERT INTO entries VALUES ('odd', 3, x'6869')"},
        {"two bad rows", "INSERT INTO entries VALUES ('odd', 9, 1); INSERT INTO entries VALUES ('odder', 1, 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        auto& store = UserDefault::instance();
        store.openAt(folder.path());
        store.setString("language", "es");
        store.setBool("musicOn", false);
        store.setInt("selecChar", 4);
        store.close();
        runSql(folder / UserDefault::fileName(),
               (std::string("PRAGMA ignore_check_constraints = ON; ") + c.insert + ";").c_str());

        TraceRecorder trace;
        store.openAt(folder.path());
        EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
        EXPECT_EQ(store.getString("language", "en"), "es");
        EXPECT_FALSE(store.getBool("musicOn", true));
        EXPECT_EQ(store.getInt("selecChar", 1), 4);
        EXPECT_FALSE(store.has("odd"));
        EXPECT_TRUE(storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-").empty());
        auto logs = trace.logTexts("store");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("dropped, every other entry kept"), std::string::npos) << logs[0];

        // Gone from the file too: the next opening has nothing to say, and the store still writes.
        store.setInt("selecChar", 5);
        store.close();
        trace.clear();
        store.openAt(folder.path());
        EXPECT_TRUE(trace.logTexts("store").empty());
        EXPECT_EQ(store.getInt("selecChar", 1), 5);
        EXPECT_EQ(store.getString("language", "en"), "es");
        store.reset();
    }
}

// Copies of the game launched together on a folder with no store yet: each makes the store under
// a temporary name of its own, and the name goes to whichever is first; the others use that
// file. Every copy's setting is in the store afterwards, and no temporary file is left.
TEST(StoreFirstLaunch, copiesStartedTogetherAllKeepTheirSettings) {
    constexpr int kRounds = 20;
    constexpr int kCopies = 4;
    int storesMissing = 0, settingsLost = 0;
    for (int round = 0; round < kRounds; ++round) {
        TempFolder folder;
        UserDefault::instance().reset();
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int copy = 0; copy < kCopies; ++copy) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char byte;
                [[maybe_unused]] auto got = ::read(go[0], &byte, 1); // all start at once
                auto& store = UserDefault::instance();
                store.openAt(folder.path());
                store.setInt("copy" + std::to_string(copy), copy + 1);
                const bool durable = store.mode() == UserDefault::Mode::Durable;
                store.close();
                ::_exit(durable ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]); // every reader wakes with end-of-file
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        if (!fs::exists(folder / UserDefault::fileName())) {
            ++storesMissing;
            continue;
        }
        auto& store = UserDefault::instance();
        store.openAt(folder.path());
        for (int copy = 0; copy < kCopies; ++copy)
            if (store.getInt("copy" + std::to_string(copy), 0) != copy + 1) ++settingsLost;
        store.reset();
        for (const auto& name : storetest::filesStartingWith(folder.path(), "."))
            ADD_FAILURE() << "left behind: " << name;
    }
    EXPECT_EQ(storesMissing, 0) << "rounds that left no store, of " << kRounds;
    EXPECT_EQ(settingsLost, 0) << "settings lost, of " << kRounds * kCopies;
}

TEST(StoreSetAside, keepsEarlierSetAsideFilesAndNumbersTheNextOne) {
    TempFolder folder;
    auto& store = UserDefault::instance();
    for (unsigned round = 1; round <= 3; ++round) {
        storetest::writeFile(folder / UserDefault::fileName(), storetest::garbage(1000, round));
        store.openAt(folder.path());
        store.close();
    }
    auto names = storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-");
    ASSERT_EQ(names, (std::vector<std::string>{"salon-store.sqlite.damaged-1", "salon-store.sqlite.damaged-2",
                                               "salon-store.sqlite.damaged-3"}));
    for (unsigned round = 1; round <= 3; ++round)
        EXPECT_EQ(storetest::readFile(folder / names[round - 1]), storetest::garbage(1000, round));
    store.reset();
}

// Set-aside files are the player's only copy of what was damaged: none is ever replaced, not
// even when a thousand are there already, and a name whose companion file is taken is skipped.
TEST(StoreSetAside, neverReplacesAnEarlierSetAsideFile) {
    TempFolder folder;
    for (int n = 1; n <= 1000; ++n)
        storetest::writeFile(folder / ("salon-store.sqlite.damaged-" + std::to_string(n)), std::to_string(n));
    storetest::writeFile(folder / "salon-store.sqlite.damaged-1001-wal", "a log of its own");
    storetest::writeFile(folder / UserDefault::fileName(), storetest::garbage(1000, 9));
    TraceRecorder trace;
    auto& store = UserDefault::instance();
    store.openAt(folder.path());
    auto logs = trace.logTexts("store");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("set aside as salon-store.sqlite.damaged-1002"), std::string::npos) << logs[0];
    for (int n = 1; n <= 1000; ++n)
        EXPECT_EQ(storetest::readFile(folder / ("salon-store.sqlite.damaged-" + std::to_string(n))), std::to_string(n));
    EXPECT_EQ(storetest::readFile(folder / "salon-store.sqlite.damaged-1001-wal"), "a log of its own");
    EXPECT_EQ(storetest::readFile(folder / "salon-store.sqlite.damaged-1002"), storetest::garbage(1000, 9));
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    store.reset();
}

// Another process holds the store locked past the wait at opening: the file is no damage. It
// stays where it is, the store answers from what it could read, this run's writes are kept, and
// once the lock goes the next write puts them (and the other process's) in the file.
TEST(StoreLockedByAnotherProcess, isLeftWhereItIsAndWritesLandOnceTheLockGoes) {
    TempFolder folder;
    makeStore(folder.path(), 0);
    const fs::path file = folder / UserDefault::fileName();
    auto& store = UserDefault::instance();
    std::optional<LockHolder> holder;
    holder.emplace(file);
    ASSERT_TRUE(holder->locked());

    TraceRecorder trace;
    store.openAt(folder.path());
    auto logs = trace.logTexts("store");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("locked by another process"), std::string::npos) << logs[0];
    EXPECT_EQ(logs[0].find("set aside"), std::string::npos) << logs[0];
    EXPECT_TRUE(storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-").empty());
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(store.mode(), UserDefault::Mode::MemoryOnly);
    // What the file held before the lock is read.
    EXPECT_EQ(store.getInt("selecChar", 3), 1);
    EXPECT_FALSE(store.getBool("soundState", true));

    store.setInt("selecChar", 2); // while locked: kept in memory
    EXPECT_EQ(store.getInt("selecChar", 3), 2);
    holder.reset();
    store.setBool("touchState", false); // the lock is gone: both land
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    store.close();

    trace.clear();
    store.openAt(folder.path());
    EXPECT_TRUE(trace.logTexts("store").empty());
    EXPECT_EQ(store.getInt("selecChar", 3), 2);
    EXPECT_FALSE(store.getBool("touchState", true));
    EXPECT_FALSE(store.getBool("soundState", true));
    EXPECT_EQ(store.getInt("holder", 0), 1) << "the other process's write is kept too";
    EXPECT_TRUE(storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-").empty());
    store.reset();
}

// The store reached through a symbolic link: a link to a sound store is the store; a link to
// anything else, or to a damaged file, is not used and nothing is renamed or removed: neither
// the link nor what it leads to. The store then runs from memory and says why.
struct LinkCase {
    const char* name;
    // Makes what the link (folder/data/salon-store.sqlite) leads to; returns the link's text.
    std::function<std::string(const fs::path& folder)> make;
    bool usable;
    const char* says; // in the one log line when not usable
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

const LinkCase kLinks[] = {
    {"toAStore",
     [](const fs::path& f) {
         makeStore(f / "real", 0);
         return std::string("../real/salon-store.sqlite");
     },
     true, ""},
    {"toAFolder",
     [](const fs::path& f) {
         fs::create_directories(f / "real/salon-store.sqlite");
         return std::string("../real/salon-store.sqlite");
     },
     false, "cannot be used"},
    {"toADevice", [](const fs::path&) { return std::string("/dev/null"); }, false, "cannot be used"},
    {"toNothing", [](const fs::path&) { return std::string("../real/gone.sqlite"); }, false, "cannot be used"},
    {"loop",
     [](const fs::path& f) {
         fs::create_directories(f / "real");
         fs::create_symlink("../data/salon-store.sqlite", f / "real/loop");
         return std::string("../real/loop");
     },
     false, "cannot be used"},
    {"toADamagedFile",
     [](const fs::path& f) {
         fs::create_directories(f / "real");
         storetest::writeFile(f / "real/salon-store.sqlite", storetest::garbage(3000, 4));
         return std::string("../real/salon-store.sqlite");
     },
     false, "not set aside"},
};

class StoreThroughALink : public ::testing::TestWithParam<LinkCase> {
protected:
    void TearDown() override { UserDefault::instance().reset(); }
    // Every name under the folder with what it is (and a link's text), to see that nothing moved.
    std::vector<std::string> everything() const {
        std::vector<std::string> names;
        for (auto it = fs::recursive_directory_iterator(m_folder.path()); it != fs::recursive_directory_iterator();
             ++it) {
            std::string entry = it->path().lexically_relative(m_folder.path()).string();
            if (it->is_symlink()) entry += " -> " + fs::read_symlink(it->path()).string();
            names.push_back(entry);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder m_folder;
};

TEST_P(StoreThroughALink, isTheStoreWhenItLeadsToOneAndIsLeftAloneOtherwise) {
    const LinkCase& c = GetParam();
    fs::create_directories(m_folder / "data");
    const fs::path link = m_folder / "data" / UserDefault::fileName();
    fs::create_symlink(c.make(m_folder.path()), link);
    const std::string realBefore = fs::is_regular_file(m_folder / "real/salon-store.sqlite")
                                       ? storetest::readFile(m_folder / "real/salon-store.sqlite")
                                       : "";
    const std::vector<std::string> before = everything();

    auto& store = UserDefault::instance();
    TraceRecorder trace;
    store.openAt(m_folder / "data");
    auto logs = trace.logTexts("store");
    if (c.usable) {
        EXPECT_TRUE(logs.empty()) << logs.front();
        EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
        EXPECT_EQ(store.getInt("selecChar", 3), 1);
        store.setInt("selecChar", 2);
        store.close();
        store.openAt(m_folder / "real");
        EXPECT_EQ(store.getInt("selecChar", 3), 2) << "the write went into the file the link leads to";
    } else {
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(c.says), std::string::npos) << logs[0];
        EXPECT_EQ(store.mode(), UserDefault::Mode::MemoryOnly);
        EXPECT_EQ(store.getInt("selecChar", 3), 3);
        store.setInt("selecChar", 2);
        EXPECT_EQ(store.getInt("selecChar", 3), 2) << "the run goes on from memory";
        store.close();
        EXPECT_EQ(everything(), before) << "nothing renamed, removed or made";
        if (!realBefore.empty()) {
            EXPECT_EQ(storetest::readFile(m_folder / "real/salon-store.sqlite"), realBefore);
        }
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(storetest::filesStartingWith(m_folder / "data", "salon-store.sqlite.damaged-").empty());
}

INSTANTIATE_TEST_SUITE_P(Links, StoreThroughALink, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreSetAside, movesTheLogAndSharedMemoryFilesAlong) {
    TempFolder folder;
    storetest::writeFile(folder / UserDefault::fileName(), storetest::garbage(4096, 7));
    storetest::writeFile(folder / "salon-store.sqlite-wal", "stale log");
    storetest::writeFile(folder / "salon-store.sqlite-shm", "stale memory");
    auto& store = UserDefault::instance();
    store.openAt(folder.path());
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    EXPECT_EQ(storetest::readFile(folder / "salon-store.sqlite.damaged-1-wal"), "stale log");
    // The shared-memory file is rebuilt by any reader, so only its place is checked.
    EXPECT_TRUE(fs::exists(folder / "salon-store.sqlite.damaged-1-shm"));
    store.setBool("touchState", false);
    store.reset();
    store.openAt(folder.path());
    EXPECT_FALSE(store.getBool("touchState", true));
    store.reset();
}

// A leftover from a store that was being created when the process died is not mistaken for
// the store and does not count as damage.
TEST(StoreSetAside, aHalfMadeNewStoreIsDiscardedQuietly) {
    TempFolder folder;
    storetest::writeFile(folder / "salon-store.sqlite.new", storetest::garbage(512, 3));
    TraceRecorder trace;
    auto& store = UserDefault::instance();
    store.openAt(folder.path());
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    EXPECT_TRUE(trace.logTexts("store").empty());
    EXPECT_FALSE(fs::exists(folder / "salon-store.sqlite.new"));
    EXPECT_TRUE(storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-").empty());
    store.reset();
}

} // namespace
