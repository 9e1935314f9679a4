// The persistent key-value store: bool, integer and string entries by key, kept in an SQLite
// file in the writable folder. Every write is on disk when the call returns (or, inside a
// batch, when the batch ends); a file that is damaged or foreign is set aside under a name no
// other file has and the store starts from defaults, while a single row whose value breaks its
// type is dropped and every other entry kept. Copies of the game that make the store at once
// all end up using the one file that got the store's name. A file that another process holds locked
// is left where it is: the store answers from what it could read and tries the file again at
// the next write. A folder that cannot be written leaves the store answering from memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Reading a key with another type than it was written with converts the value the way its text
// form reads, the same form the trace and the scripts use:
//   - getBool: an integer is true when non-zero; a string "true"/"1" is true, "false"/"0" is
//     false, any other string gives the default.
//   - getInt: a bool gives 1 or 0; a string that is exactly a decimal 32-bit integer gives that
//     number, any other string gives the default.
//   - getString: a bool gives "true" or "false"; an integer gives its decimal digits.
// An absent key always gives the default.
//
// The entries are loaded once when the file opens and read from memory afterwards; writes go
// to the file first and to memory after. A write the file refuses (read-only or full folder,
// another process holding the write lock) is logged once per run of failures and kept in
// memory; the next write that reaches the file also stores the ones that failed. Writing the
// value a key already holds on disk costs no disk access.
//
// The store file may be reached through a symbolic link to a regular file. A link to anything
// else (or a broken or looping link) is not used and not touched: the store then runs from
// memory for this run and logs why.
//
// Thread-safe, though the game calls it from its main thread only.
class UserDefault {
public:
    enum class ValueType { Bool, Int, String };
    // Durable: values reach the file. MemoryOnly: no usable file; values live for this run.
    enum class Mode { Closed, Durable, MemoryOnly };

    // The store file's name in its folder: the app identity's store file name.
    static std::string fileName();

    static UserDefault& instance();

    UserDefault();
    ~UserDefault();
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    // Opens (now) the store file in the given folder, closing any store open before.
    void openAt(const std::filesystem::path& folder);
    // Closes the file; the next use opens it again in the same folder.
    void close();
    // Closes the file and forgets the folder: the next use opens the store in the writable folder.
    void reset();

    bool getBool(std::string_view key, bool defaultValue);
    int getInt(std::string_view key, int defaultValue);
    std::string getString(std::string_view key, std::string_view defaultValue);
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, int value);
    void setString(std::string_view key, std::string_view value);
    // Removes the key (a read gives the default again). Traced as a "store" event with
    // "removed": true.
    void remove(std::string_view key);
    bool has(std::string_view key);
    // Runs `writes` (sets and removes) and puts them on disk together, in one transaction at the
    // end, instead of one durable write each: for many keys at once. Every write is traced and
    // readable as it happens; a batch inside a batch joins the outer one.
    void batch(const std::function<void()>& writes);
    // The type the key was last written with, or nothing when absent.
    std::optional<ValueType> typeOf(std::string_view key);

    Mode mode();
    // The folder and file in use (empty while closed).
    std::filesystem::path filePath();

private:
    struct Entry {
        ValueType type = ValueType::Int;
        std::int64_t number = 0; // bool and integer values
        std::string text;        // string values
        bool operator==(const Entry& other) const = default;
    };

    static std::optional<Entry> entryFromRow(std::int64_t type, sqlite3_stmt* row);
    void ensureOpenLocked();
    void openLocked(const std::filesystem::path& folder);
    void closeLocked();
    void write(std::string_view key, Entry entry);
    // Puts every key of m_unsaved into the file (removed keys are deleted), in one transaction;
    // first opens the file again when it was locked at opening. Logs the first failure of a run.
    void flushLocked();
    bool persistLocked();
    bool reopenLocked();
    const Entry* findLocked(std::string_view key) const;

    std::mutex m_mutex;
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    Mode m_mode = Mode::Closed;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    std::map<std::string, Entry, std::less<>> m_entries;
    // Keys whose value in memory has not reached the file.
    std::set<std::string, std::less<>> m_unsaved;
    bool m_writeFailing = false;
    // The file exists but another process held it when it was opened: try it again at a write.
    bool m_retryOpen = false;
    int m_batchDepth = 0;
};

} // namespace engine
