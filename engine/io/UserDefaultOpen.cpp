// Opening the store: checking and loading an existing file, making a new one, and what to do
// with a file that is locked, unwritable or damaged.
#include "engine/io/UserDefault.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/base/AppIdentity.h"
#include "engine/base/Log.h"
#include "engine/io/FileOps.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefaultFile.h"

namespace engine {
namespace fs = std::filesystem;
using namespace storefile;

namespace {

// Marks a file as ours ("SLNS"), so that another program's database is never taken for a store.
constexpr int kApplicationId = 0x534C4E53;
constexpr int kSchemaVersion = 1;
// How long a write waits for another process's lock before giving up (and keeping the value
// for a later write).
constexpr int kBusyTimeoutMs = 300;
// How long opening the store at launch waits for another process's lock.
constexpr int kOpenWaitMs = 1000;
// A later write tries a file that was locked at opening without waiting: the frame goes on.
constexpr int kRetryWaitMs = 0;

// The column constraints keep a row's value and type in agreement even if another program
// writes into the file.
constexpr const char* kCreateSchema =
    "BEGIN;"
    "CREATE TABLE entries("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " value NOT NULL,"
    " CHECK ((type = 1 AND typeof(value) = 'integer' AND value IN (0, 1))"
    "     OR (type = 2 AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)"
    "     OR (type = 3 AND typeof(value) = 'text'))"
    ") WITHOUT ROWID;"
    "PRAGMA application_id = 1397509715;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
static_assert(kApplicationId == 1397509715, "the schema text carries the application id in decimal");

constexpr const char* kUpsert = "INSERT OR REPLACE INTO entries(key, type, value) VALUES (?1, ?2, ?3)";
constexpr const char* kDelete = "DELETE FROM entries WHERE key = ?1";

enum class OpenResult {
    Ok,
    Damaged,     // not a store, or a store whose content does not check out
    Locked,      // another process holds the file beyond the busy timeout
    Unavailable, // the file or folder cannot be opened or written (permissions, full, I/O)
};

struct Failure {
    OpenResult result = OpenResult::Ok;
    std::string reason;
    // Rows left out of a sound store because their value breaks their type (described for the log).
    std::vector<std::string> badRows;

    Failure() = default;
    Failure(OpenResult r, std::string why) : result(r), reason(std::move(why)) {}
};

// The rows entryFromRow() refuses, the same rule the column checks state.
constexpr const char* kDeleteBadRows =
    "DELETE FROM entries WHERE NOT (typeof(key) = 'text' AND typeof(type) = 'integer' AND ("
    " (type = 1 AND typeof(value) = 'integer' AND value IN (0, 1))"
    " OR (type = 2 AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)"
    " OR (type = 3 AND typeof(value) = 'text')))";

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

OpenResult classify(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL: return OpenResult::Locked;
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_AUTH:
    case SQLITE_NOMEM:
    case SQLITE_NOLFS: return OpenResult::Unavailable;
    default: return OpenResult::Damaged;
    }
}

Failure failureOf(sqlite3* db, int rc) {
    Failure failure;
    failure.result = classify(rc);
    failure.reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return failure;
}

Failure damaged(std::string reason) { return Failure{OpenResult::Damaged, std::move(reason)}; }

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int bytes = sqlite3_column_bytes(statement, column);
    if (!text || bytes <= 0) return {};
    return std::string(text, static_cast<std::size_t>(bytes));
}

// Runs a statement that yields one integer row.
std::optional<std::int64_t> queryInt(sqlite3* db, const char* sql, Failure& failure) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::optional<std::int64_t> value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    }
    if (!value) failure = failureOf(db, rc);
    sqlite3_finalize(statement);
    return value;
}

std::optional<std::string> queryText(sqlite3* db, const char* sql, Failure& failure) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::optional<std::string> value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) value = columnText(statement, 0);
    }
    if (!value) failure = failureOf(db, rc);
    sqlite3_finalize(statement);
    return value;
}

// Checks that an open database is a sound store and loads its entries.
template <typename Entries, typename MakeEntry>
Failure checkAndLoad(sqlite3* db, Entries& entries, MakeEntry makeEntry) {
    Failure failure;
    auto applicationId = queryInt(db, "PRAGMA application_id", failure);
    if (!applicationId) return failure;
    auto version = queryInt(db, "PRAGMA user_version", failure);
    if (!version) return failure;
    if (*applicationId != kApplicationId) return damaged("not a store file");
    if (*version != kSchemaVersion) return damaged("store version " + std::to_string(*version) + " is not known");
    auto check = queryText(db, "PRAGMA quick_check", failure);
    if (!check) return failure;
    if (*check != "ok") return damaged("integrity check failed: " + *check);

    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM entries", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        failure = failureOf(db, rc);
        sqlite3_finalize(statement);
        return failure;
    }
    // One bad row (written by another program past the column checks) is no reason to lose the
    // others: it is left out here, and dropped from the file once it is open for writing.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) != SQLITE_TEXT || sqlite3_column_type(statement, 1) != SQLITE_INTEGER) {
            failure.badRows.push_back("an entry with no text key or no type");
            continue;
        }
        std::string key = columnText(statement, 0);
        auto entry = makeEntry(sqlite3_column_int64(statement, 1), statement);
        if (!entry) {
            failure.badRows.push_back("'" + key + "'");
            continue;
        }
        entries[std::move(key)] = std::move(*entry);
    }
    if (failure.result == OpenResult::Ok && rc != SQLITE_DONE) failure = failureOf(db, rc);
    sqlite3_finalize(statement);
    return failure;
}

// Percent-encodes the characters that would end or alter the path part of an SQLite file URI.
std::string fileUri(const fs::path& path, std::string_view query) {
    std::string uri = "file:";
    for (char c : path.string()) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Opens an existing file, checks it and loads its entries through a read-only connection
// first: a connection that could write would tidy up (and so destroy) the log file of a
// damaged store on closing. A sound file is then opened for durable writes; on success the
// handle is returned through db.
template <typename Entries, typename MakeEntry>
Failure openExisting(const fs::path& path, sqlite3*& db, Entries& entries, MakeEntry makeEntry, int waitMs) {
    db = nullptr;
    sqlite3* reader = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
    Failure failure;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(reader, waitMs);
        failure = checkAndLoad(reader, entries, makeEntry);
    } else {
        failure = failureOf(reader, rc);
    }
    sqlite3_close(reader);

    if (failure.result == OpenResult::Ok) {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) failure = failureOf(db, rc);
    }
    if (failure.result == OpenResult::Ok) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, waitMs);
        auto journal = queryText(db, "PRAGMA journal_mode = WAL", failure);
        if (failure.result == OpenResult::Ok && (!journal || *journal != "wal"))
            failure = Failure{OpenResult::Unavailable, "the file cannot be switched to write-ahead logging"};
    }
    if (failure.result == OpenResult::Ok) {
        rc = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) failure = failureOf(db, rc);
    }
    if (failure.result == OpenResult::Ok && sqlite3_db_readonly(db, "main") == 1)
        failure = Failure{OpenResult::Unavailable, "the file is read-only"};
    if (failure.result == OpenResult::Ok && !failure.badRows.empty()) {
        const bool deleted = sqlite3_exec(db, kDeleteBadRows, nullptr, nullptr, nullptr) == SQLITE_OK;
        logTagged(LogLevel::Warning, "store",
                  "the store %s held %zu entr%s whose value does not match its type (%s); %s, every other entry "
                  "kept",
                  path.string().c_str(), failure.badRows.size(), failure.badRows.size() == 1 ? "y" : "ies",
                  joined(failure.badRows).c_str(), deleted ? "dropped" : "left out for this run");
    }
    if (failure.result == OpenResult::Ok) sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (failure.result != OpenResult::Ok) {
        sqlite3_close(db);
        db = nullptr;
        entries.clear();
    }
    return failure;
}

// Reads the entries of a file that cannot be written: first as a normal reader, then, when the
// folder does not even allow the shared-memory file, as an unchanging snapshot.
template <typename Entries, typename MakeEntry>
Failure loadReadOnly(const fs::path& path, Entries& entries, MakeEntry makeEntry,
                     std::initializer_list<const char*> queries = {"mode=ro", "immutable=1"}) {
    Failure failure;
    for (const char* query : queries) {
        entries.clear();
        sqlite3* db = nullptr;
        std::string uri = fileUri(path, query);
        int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            failure = checkAndLoad(db, entries, makeEntry);
        } else {
            failure = failureOf(db, rc);
        }
        sqlite3_close(db);
        if (failure.result == OpenResult::Ok || failure.result == OpenResult::Damaged) break;
    }
    if (failure.result != OpenResult::Ok) entries.clear();
    return failure;
}

// Builds an empty store under a temporary name of this process alone and gives it the store's
// name only when nothing has it yet, so that the name never shows a half-made file, and two
// copies of the game making the store at once neither remove nor replace each other's: the
// second finds the first's store in place and uses it. The temporary file (and its log files
// while it is open) is named like the other temporary files, so the launch's sweep removes
// what a killed run left.
std::string createStore(const fs::path& path) {
    static std::atomic<unsigned> next{0};
    const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".part-" +
                                                     std::to_string(::getpid()) + "-" + std::to_string(next++));
    removeQuietly(temporary);
    // Earlier versions made the store under one shared name; a run killed then left it.
    const fs::path shared = withSuffix(path, ".new");
    removeQuietly(shared);
    for (const char* suffix : kCompanionSuffixes) removeQuietly(withSuffix(shared, suffix));
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Made in write-ahead mode already: a copy that opens the store a moment after its creation
    // then never has to switch it (which needs the file to itself) while another copy reads it.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr);
    std::string error = rc == SQLITE_OK ? std::string() : std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (sqlite3_close(db) != SQLITE_OK && error.empty()) error = "the new file could not be closed";
    if (error.empty()) {
        std::error_code ec;
        if (renameNoReplace(temporary, path, ec)) syncFolder(path.parent_path());
        else if (ec == std::errc::file_exists) removeQuietly(temporary); // another copy made it first
        else error = ec.message();
    }
    if (!error.empty()) {
        removeQuietly(temporary);
        for (const char* suffix : kCompanionSuffixes) removeQuietly(withSuffix(temporary, suffix));
    }
    return error;
}

} // namespace

std::optional<UserDefault::Entry> UserDefault::entryFromRow(std::int64_t type, sqlite3_stmt* row) {
    Entry entry;
    int storage = sqlite3_column_type(row, 2);
    std::int64_t number = storage == SQLITE_INTEGER ? sqlite3_column_int64(row, 2) : 0;
    switch (type) {
    case kTypeBool:
        if (storage != SQLITE_INTEGER || (number != 0 && number != 1)) return std::nullopt;
        entry.type = ValueType::Bool;
        entry.number = number;
        return entry;
    case kTypeInt:
        if (storage != SQLITE_INTEGER || number < INT_MIN || number > INT_MAX) return std::nullopt;
        entry.type = ValueType::Int;
        entry.number = number;
        return entry;
    case kTypeString:
        if (storage != SQLITE_TEXT) return std::nullopt;
        entry.type = ValueType::String;
        entry.text = columnText(row, 2);
        return entry;
    default: return std::nullopt;
    }
}

std::string UserDefault::fileName() { return appIdentity().storeFileName; }

void UserDefault::openLocked(const fs::path& folder) {
    closeLocked();
    m_folder = folder;
    m_path = folder / fileName();
    m_mode = Mode::MemoryOnly;
    std::string pathText = m_path.string();

    std::error_code ec;
    fs::create_directories(folder, ec);
    auto status = fs::symlink_status(m_path, ec);
    bool present = fs::exists(status);
    bool throughLink = false;

    if (present && fs::is_symlink(status)) {
        // A link to a regular file is a store like any other; a link to anything else is not
        // used, and neither the link nor what it leads to is renamed or removed.
        std::error_code linkError;
        fs::file_status target = fs::status(m_path, linkError);
        if (linkError || !fs::is_regular_file(target)) {
            std::string why = linkError ? linkError.message()
                                        : std::string("it leads to something that is not a regular file");
            logTagged(LogLevel::Warning, "store",
                      "the store %s is a link that cannot be used (%s); left as it is, starting from defaults for this "
                      "run only",
                      pathText.c_str(), why.c_str());
            return;
        }
        throughLink = true;
        status = target;
    }

    if (present) {
        Failure failure;
        if (!fs::is_regular_file(status)) failure = damaged("not a regular file");
        else if (fs::file_size(m_path, ec) == 0 && !ec) failure = damaged("the file is empty");
        else failure = openExisting(m_path, m_db, m_entries, entryFromRow, kOpenWaitMs);

        if (failure.result == OpenResult::Ok) {
            m_mode = Mode::Durable;
        } else if (failure.result == OpenResult::Locked) {
            // Someone else's lock is no damage: read what can be read without taking a lock (a
            // snapshot of the file), keep this run's writes in memory and try the file again
            // at the next write.
            Failure readFailure = loadReadOnly(m_path, m_entries, entryFromRow, {"immutable=1"});
            m_retryOpen = true;
            logTagged(
                LogLevel::Warning, "store",
                "the store %s is locked by another process (%s); %s, left where it is, and later writes try it again",
                pathText.c_str(), failure.reason.c_str(),
                readFailure.result == OpenResult::Ok ? "reading its saved values" : "starting from defaults");
            return;
        } else if (failure.result == OpenResult::Unavailable) {
            Failure readFailure = loadReadOnly(m_path, m_entries, entryFromRow);
            logTagged(LogLevel::Warning, "store",
                      "cannot write the store %s (%s); %s, and values written now last for this run only",
                      pathText.c_str(), failure.reason.c_str(),
                      readFailure.result == OpenResult::Ok ? "reading its saved values" : "starting from defaults");
            return;
        } else if (throughLink) {
            logTagged(LogLevel::Warning, "store",
                      "the store %s is damaged (%s) and is reached through a link, so it is not set aside; "
                      "starting from defaults for this run only",
                      pathText.c_str(), failure.reason.c_str());
            return;
        } else {
            auto [aside, error] = setAside(m_path);
            if (!error.empty()) {
                logTagged(LogLevel::Warning, "store",
                          "the store %s is damaged (%s) and cannot be set aside (%s); starting from defaults for this "
                          "run only",
                          pathText.c_str(), failure.reason.c_str(), error.c_str());
                return;
            }
            logTagged(LogLevel::Warning, "store",
                      "the store %s is damaged (%s); set aside as %s, starting from defaults", pathText.c_str(),
                      failure.reason.c_str(), aside.filename().string().c_str());
            present = false;
        }
    }

    if (!present) {
        std::string error = createStore(m_path);
        Failure failure = error.empty() ? openExisting(m_path, m_db, m_entries, entryFromRow, kOpenWaitMs)
                                        : Failure{OpenResult::Unavailable, error};
        if (failure.result != OpenResult::Ok) {
            logTagged(
                LogLevel::Warning, "store",
                "cannot create the store %s (%s); starting from defaults, values written now last for this run only",
                pathText.c_str(), failure.reason.c_str());
            return;
        }
        m_mode = Mode::Durable;
    }

    if (sqlite3_prepare_v3(m_db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &m_upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(m_db, kDelete, -1, SQLITE_PREPARE_PERSISTENT, &m_delete, nullptr) != SQLITE_OK) {
        logTagged(LogLevel::Warning, "store",
                  "cannot prepare writes to the store %s (%s); values written now last for this run only",
                  pathText.c_str(), sqlite3_errmsg(m_db));
        sqlite3_finalize(m_upsert);
        sqlite3_finalize(m_delete);
        m_upsert = nullptr;
        m_delete = nullptr;
        sqlite3_close(m_db);
        m_db = nullptr;
        m_mode = Mode::MemoryOnly;
    }
}

bool UserDefault::reopenLocked() {
    std::map<std::string, Entry, std::less<>> onDisk;
    sqlite3* db = nullptr;
    Failure failure = openExisting(m_path, db, onDisk, entryFromRow, kRetryWaitMs);
    if (failure.result != OpenResult::Ok) {
        // Still locked, or now unusable in another way: this run goes on from memory.
        if (failure.result != OpenResult::Locked) m_retryOpen = false;
        return false;
    }
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    if (sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, kDelete, -1, SQLITE_PREPARE_PERSISTENT, &remove, nullptr) != SQLITE_OK) {
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_close(db);
        return false;
    }
    // The file is the truth for every key this run has not written; this run's writes go on top.
    for (const std::string& key : m_unsaved) {
        auto found = m_entries.find(key);
        if (found == m_entries.end()) onDisk.erase(key);
        else onDisk[key] = found->second;
    }
    m_entries = std::move(onDisk);
    m_db = db;
    m_upsert = upsert;
    m_delete = remove;
    m_mode = Mode::Durable;
    m_retryOpen = false;
    logTagged(LogLevel::Info, "store", "the store %s is no longer locked; using it again", m_path.string().c_str());
    return true;
}

void UserDefault::ensureOpenLocked() {
    if (m_mode != Mode::Closed) return;
    openLocked(m_folder.empty() ? FileUtils::instance().writableFolder() : m_folder);
}

} // namespace engine
