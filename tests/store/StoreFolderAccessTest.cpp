// A folder the store cannot write (read-only, or out of space) never stops the game: reads
// answer what is on disk plus what was written this run, writes are logged as failing, and
// nothing is set aside.
#include <csignal>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/UserDefault.h"
#include "tests/store/StoreTestSupport.h"

namespace {
namespace fs = std::filesystem;
using engine::UserDefault;
using storetest::TempFolder;
using storetest::TraceRecorder;

// Takes write access to a folder away for as long as it lives. The super-user writes through
// any permission, so it also acts as an unprivileged user meanwhile.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& folder) : m_folder(folder) {
        ::chmod(m_folder.c_str(), 0555);
        // The chmod comes first because it needs the rights of the folder's owner, which a root
        // process gives up here. Only the effective id changes; the real id stays root, which is
        // what lets the destructor switch back.
        if (::geteuid() == 0) m_wasRoot = ::seteuid(65534) == 0;
    }
    ~ReadOnlyFolder() {
        // Undoes the constructor in reverse: root comes back before the chmod, which the
        // unprivileged user could not do on a folder owned by root.
        if (m_wasRoot) [[maybe_unused]]
            int ignored = ::seteuid(0);
        ::chmod(m_folder.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    // True when this process really cannot create a file there.
    bool effective() const {
        fs::path probe = m_folder / "probe";
        // O_EXCL makes the probe create a new file and never open one that is already there, so
        // the unlink below removes only what this call made.
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    fs::path m_folder;
    // Set only when the switch to the other user succeeded, so the destructor leaves the user id
    // alone in a process that was not root.
    bool m_wasRoot = false;
};

class StoreReadOnlyFolder : public ::testing::Test {
protected:
    // Runs before m_folder is destroyed, also after a skip or a failed assertion, so the shared
    // store instance does not carry one test's state into the next.
    void TearDown() override { UserDefault::instance().reset(); }
    TempFolder m_folder;
};

TEST_F(StoreReadOnlyFolder, withNoStoreAnswersDefaultsAndKeepsThisRunsWrites) {
    auto& store = UserDefault::instance();
    {
        ReadOnlyFolder readOnly(m_folder.path());
        if (!readOnly.effective()) GTEST_SKIP() << "this process can write into a read-only folder";
        TraceRecorder trace;
        store.openAt(m_folder.path());
        EXPECT_EQ(store.mode(), UserDefault::Mode::MemoryOnly);
        EXPECT_EQ(trace.logTexts("store").size(), 1u);
        EXPECT_EQ(store.getInt("selecChar", 3), 3);

        // Drops the message from opening, so the counts below cover the two writes alone.
        trace.clear();
        store.setInt("selecChar", 2);
        store.setBool("touchState", false);
        EXPECT_EQ(store.getInt("selecChar", 3), 2);
        EXPECT_FALSE(store.getBool("touchState", true));
        // One message for the run of failing writes, and the trace still sees every write.
        EXPECT_EQ(trace.logTexts("store").size(), 1u);
        EXPECT_EQ(trace.ofKind("store").size(), 2u);
        // Closes while the folder is still read-only, so the kept writes get no chance to land.
        // That is why the file is absent below and the reopened store answers the default 3, not
        // 2.
        store.close();
    }
    EXPECT_FALSE(fs::exists(m_folder / UserDefault::fileName()));
    store.openAt(m_folder.path());
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    EXPECT_EQ(store.getInt("selecChar", 3), 3);
}

TEST_F(StoreReadOnlyFolder, withAStoreReadsItsValuesAndLeavesTheFileAlone) {
    auto& store = UserDefault::instance();
    store.openAt(m_folder.path());
    store.setInt("selecChar", 1);
    store.setString("name", "saved");
    store.close();
    // Taken after the close and before write access goes, so the comparison below shows whether
    // the read-only run changed a single byte.
    std::string before = storetest::readFile(m_folder / UserDefault::fileName());
    {
        ReadOnlyFolder readOnly(m_folder.path());
        if (!readOnly.effective()) GTEST_SKIP() << "this process can write into a read-only folder";
        store.openAt(m_folder.path());
        EXPECT_EQ(store.mode(), UserDefault::Mode::MemoryOnly);
        EXPECT_EQ(store.getInt("selecChar", 3), 1);
        EXPECT_EQ(store.getString("name", ""), "saved");
        store.setInt("selecChar", 2);
        EXPECT_EQ(store.getInt("selecChar", 3), 2);
        store.close();
    }
    EXPECT_EQ(storetest::readFile(m_folder / UserDefault::fileName()), before);
    EXPECT_TRUE(storetest::filesStartingWith(m_folder.path(), "salon-store.sqlite.damaged-").empty());
    store.openAt(m_folder.path());
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    // The 2 written in the read-only run lived in memory only; the file still says 1.
    EXPECT_EQ(store.getInt("selecChar", 3), 1);
}

// Limits the size of any file this process writes, the way a full disk refuses to grow one.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error the store can handle, so it must be set before the limit is.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        // Lowers the soft limit only. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // Restored after the limit, so no write can meet the lowered limit with the default
        // handler in place.
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

// The limit applies to each file separately, so room is measured from the largest file with the
// store's name prefix, companions such as the log included. Returns 0 when there is none.
std::uintmax_t largestStoreFile(const fs::path& folder) {
    std::uintmax_t largest = 0;
    for (const auto& name : storetest::filesStartingWith(folder, "salon-store.sqlite"))
        largest = std::max(largest, fs::file_size(folder / name));
    return largest;
}

TEST(StoreFullDisk, failingWritesAreKeptAndReachTheFileOnceThereIsRoom) {
    TempFolder folder;
    auto& store = UserDefault::instance();
    store.openAt(folder.path());
    store.setInt("selecChar", 1);
    const std::string big(1 << 20, 'b');
    TraceRecorder trace;
    {
        // Leaves 8192 bytes of growth, far less than the 1048576 bytes of the big value, so that
        // write cannot fit.
        FileSizeLimit limit(largestStoreFile(folder.path()) + 8192);
        store.setString("big", big);
        store.setInt("selecChar", 2);
        EXPECT_EQ(store.getString("big", ""), big);
        EXPECT_EQ(store.getInt("selecChar", 3), 2);
        auto logs = trace.logTexts("store");
        // Two writes were made under the limit but one line is expected, naming the first that
        // failed.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("'big'"), std::string::npos) << logs[0];
    }
    // Room again: the next write carries the ones that failed.
    store.setBool("touchState", true);
    // The trace was not cleared: one line from the failure above and one more from this write.
    EXPECT_EQ(trace.logTexts("store").size(), 2u);
    store.close();
    // Reopening makes the checks below read what reached the file, not what the earlier run held
    // in memory.
    store.openAt(folder.path());
    EXPECT_EQ(store.getString("big", ""), big);
    EXPECT_EQ(store.getInt("selecChar", 3), 2);
    EXPECT_TRUE(store.getBool("touchState", false));
    store.reset();
}

TEST(StoreFullDisk, valuesSavedBeforeTheDiskFilledUpStayIntact) {
    TempFolder folder;
    auto& store = UserDefault::instance();
    store.openAt(folder.path());
    store.setInt("selecChar", 1);
    store.setString("name", "before");
    {
        FileSizeLimit limit(largestStoreFile(folder.path()) + 4096);
        store.setString("name", std::string(1 << 20, 'n'));
        // Closing inside the limit's scope is what sets this test apart from the one above: no
        // later write comes with room to spare, so the long name is lost and "before" must still
        // be there.
        store.close();
    }
    store.openAt(folder.path());
    EXPECT_EQ(store.getInt("selecChar", 3), 1);
    EXPECT_EQ(store.getString("name", ""), "before");
    EXPECT_TRUE(storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-").empty());
    store.reset();
}

} // namespace
