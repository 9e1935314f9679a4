// The key-value store over SQLite: durable writes, batches, and the in-memory copy the reads
// answer from.
#include "engine/io/UserDefault.h"

#include <charconv>
#include <utility>

#include <sqlite3.h>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/io/UserDefaultFile.h"

namespace engine {
namespace fs = std::filesystem;
using namespace storefile;

namespace {

const char* typeName(UserDefault::ValueType type) {
    switch (type) {
    case UserDefault::ValueType::Bool: return "bool";
    case UserDefault::ValueType::Int: return "int";
    case UserDefault::ValueType::String: return "string";
    }
    return "?";
}

// Trace events are JSON, which holds only valid UTF-8; a value from elsewhere (a downloaded
// text) may not be. Invalid bytes are shown as U+FFFD in the event; the store keeps them as given.
std::string traceText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte's high bits give the sequence length, and its remaining bits start the
        // code point. For C3 A9, C3 >> 5 is 6, so the length is 2; the code starts as 3 and
        // becomes (3 << 6) | 0x29 = 0xE9. A stray continuation byte (80 to BF) matches no pattern
        // and gets length 0.
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        // A sequence cut off by the end of the text is invalid here already, which keeps the loop
        // below from reading past the end.
        bool valid = length > 0 && i + length <= text.size();
        std::uint32_t code = length == 1   ? byte
                             : length == 2 ? (byte & 0x1Fu)
                             : length == 3 ? (byte & 0x0Fu)
                                           : (byte & 0x07u);
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8 either.
        static constexpr std::uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length. C0 AF decodes to 0x2F, below the 0x80 that two bytes
        // must at least encode, so it is refused.
        if (valid && (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a broken lead byte
            // survives: E2 followed by 'A' gives U+FFFD and then 'A'.
            ++i;
        }
    }
    return out;
}

} // namespace

UserDefault& UserDefault::instance() {
    static UserDefault store;
    return store;
}

UserDefault::UserDefault() = default;

UserDefault::~UserDefault() { closeLocked(); }

void UserDefault::openAt(const fs::path& folder) {
    std::lock_guard lock(m_mutex);
    openLocked(folder);
}

void UserDefault::close() {
    std::lock_guard lock(m_mutex);
    closeLocked();
}

void UserDefault::reset() {
    std::lock_guard lock(m_mutex);
    closeLocked();
    m_folder.clear();
}

// Unlike the getters, this does not open the store: before the first use it answers Closed.
UserDefault::Mode UserDefault::mode() {
    std::lock_guard lock(m_mutex);
    return m_mode;
}

fs::path UserDefault::filePath() {
    std::lock_guard lock(m_mutex);
    return m_mode == Mode::Closed ? fs::path() : m_path;
}

// The caller holds m_mutex, except in the destructor. The statements are finalized first, because
// sqlite3_close refuses a connection that still has some; finalizing null does nothing. Unsaved
// keys are forgotten without another attempt to write them. m_batchDepth is left alone, since a
// batch still running will lower it when it ends.
void UserDefault::closeLocked() {
    sqlite3_finalize(m_upsert);
    m_upsert = nullptr;
    sqlite3_finalize(m_delete);
    m_delete = nullptr;
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
    m_mode = Mode::Closed;
    m_entries.clear();
    m_unsaved.clear();
    m_writeFailing = false;
    m_retryOpen = false;
}

// Needs m_unsaved to hold at least one key, which flushLocked checks. It returns true only when
// all of them reached the file, and leaves clearing the set to flushLocked.
bool UserDefault::persistLocked() {
    if (!m_db && m_retryOpen) reopenLocked();
    if (!m_db || !m_upsert || !m_delete) return false;
    // The statements are reused, so each is reset even after a failure. The bindings are cleared
    // because SQLITE_STATIC makes SQLite keep pointers into the strings of m_entries and m_unsaved
    // instead of copies.
    auto step = [](sqlite3_stmt* statement) {
        int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc == SQLITE_DONE;
    };
    // m_unsaved holds keys only; what memory says now decides what is written. A key set twice and
    // then removed inside a batch becomes a single delete, and deleting a key the file never had
    // succeeds too.
    auto persistKey = [&](const std::string& k) {
        auto found = m_entries.find(k);
        if (found == m_entries.end()) {
            sqlite3_bind_text(m_delete, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
            return step(m_delete);
        }
        const Entry& e = found->second;
        sqlite3_bind_text(m_upsert, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
        switch (e.type) {
        case ValueType::Bool: sqlite3_bind_int(m_upsert, 2, kTypeBool); break;
        case ValueType::Int: sqlite3_bind_int(m_upsert, 2, kTypeInt); break;
        case ValueType::String: sqlite3_bind_int(m_upsert, 2, kTypeString); break;
        }
        if (e.type == ValueType::String)
            sqlite3_bind_text(m_upsert, 3, e.text.data(), static_cast<int>(e.text.size()), SQLITE_STATIC);
        else sqlite3_bind_int64(m_upsert, 3, e.number);
        return step(m_upsert);
    };

    // One key is one statement (a transaction of its own); more go in one transaction.
    if (m_unsaved.size() == 1) return persistKey(*m_unsaved.begin());
    // IMMEDIATE takes the write lock at the start, so a lock held by another process shows here,
    // before any row is changed.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (auto it = m_unsaved.begin(); ok && it != m_unsaved.end(); ++it) ok = persistKey(*it);
    if (ok && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    // A COMMIT that fails because the file is busy leaves the transaction open, and the next BEGIN
    // would then fail; rolling back ends it. The keys stay in m_unsaved for the next attempt.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void UserDefault::flushLocked() {
    if (m_unsaved.empty()) return;
    // The set is emptied only on success, so failed keys travel with the next write: if 'a' failed
    // and 'b' is set later, both go in one transaction. m_writeFailing limits the log to one
    // warning when a run of failures begins and one message when it ends.
    if (persistLocked()) {
        m_unsaved.clear();
        if (m_writeFailing) {
            logTagged(LogLevel::Info, "store", "writes to the store %s succeed again", m_path.string().c_str());
            m_writeFailing = false;
        }
        return;
    }
    if (!m_writeFailing) {
        const char* why = m_db ? sqlite3_errmsg(m_db) : m_retryOpen ? "locked by another process" : "no writable file";
        if (m_unsaved.size() == 1)
            logTagged(LogLevel::Warning, "store",
                      "the write of '%s' did not reach the store %s (%s); kept for this run",
                      m_unsaved.begin()->c_str(), m_path.string().c_str(), why);
        else
            logTagged(LogLevel::Warning, "store", "%zu writes did not reach the store %s (%s); kept for this run",
                      m_unsaved.size(), m_path.string().c_str(), why);
        m_writeFailing = true;
    }
}

void UserDefault::write(std::string_view key, Entry entry) {
    // The traced value is taken now because the entry is moved into the map below. The event
    // itself is sent after the lock is released, and also when the file refused the write.
    TraceValue value = nullptr;
    switch (entry.type) {
    case ValueType::Bool: value = entry.number != 0; break;
    case ValueType::Int: value = static_cast<int>(entry.number); break;
    case ValueType::String: value = traceText(entry.text); break;
    }
    const char* type = typeName(entry.type);
    {
        std::lock_guard lock(m_mutex);
        ensureOpenLocked();
        std::string keyText(key);
        // Must be looked up and compared before the map is overwritten below. An equal value in
        // memory is not enough to skip the write: if setting 5 failed, the key is still in
        // m_unsaved and setting 5 again tries the file once more.
        auto found = m_entries.find(keyText);
        // While the file is locked away what it holds is not known for sure: every write goes to it.
        bool alreadySaved = !m_retryOpen && found != m_entries.end() && found->second == entry &&
                            !m_unsaved.count(keyText);
        m_entries[keyText] = std::move(entry);
        if (!alreadySaved) {
            m_unsaved.insert(std::move(keyText));
            if (m_batchDepth == 0) flushLocked();
        }
    }
    Trace::emit("store", {{"key", traceText(key)}, {"type", type}, {"value", std::move(value)}});
}

void UserDefault::remove(std::string_view key) {
    {
        std::lock_guard lock(m_mutex);
        ensureOpenLocked();
        auto found = m_entries.find(key);
        // While the file is locked away its keys may not all be known: the delete goes to it anyway.
        if (found != m_entries.end() || m_retryOpen) {
            if (found != m_entries.end()) m_entries.erase(found);
            m_unsaved.insert(std::string(key));
            if (m_batchDepth == 0) flushLocked();
        }
    }
    // Traced even when the key was absent and nothing was written.
    Trace::emit("store", {{"key", traceText(key)}, {"removed", true}});
}

void UserDefault::batch(const std::function<void()>& writes) {
    {
        std::lock_guard lock(m_mutex);
        ensureOpenLocked();
        ++m_batchDepth;
    }
    // The destructor lowers the depth and saves even when `writes` throws. With nested batches the
    // depth goes 1, 2, 1, 0, and only the step to 0 flushes.
    struct End {
        UserDefault& store;
        ~End() {
            std::lock_guard lock(store.m_mutex);
            if (--store.m_batchDepth == 0) store.flushLocked();
        }
    } end{*this};
    // Called without the lock, as the setters it runs take the same non-recursive mutex.
    if (writes) writes();
}

// The caller holds m_mutex, and the pointer is good only while it does and the entry is not
// removed.
const UserDefault::Entry* UserDefault::findLocked(std::string_view key) const {
    auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : &found->second;
}

bool UserDefault::getBool(std::string_view key, bool defaultValue) {
    std::lock_guard lock(m_mutex);
    ensureOpenLocked();
    const Entry* entry = findLocked(key);
    if (!entry) return defaultValue;
    if (entry->type != ValueType::String) return entry->number != 0;
    if (entry->text == "true" || entry->text == "1") return true;
    if (entry->text == "false" || entry->text == "0") return false;
    return defaultValue;
}

int UserDefault::getInt(std::string_view key, int defaultValue) {
    std::lock_guard lock(m_mutex);
    ensureOpenLocked();
    const Entry* entry = findLocked(key);
    if (!entry) return defaultValue;
    if (entry->type != ValueType::String) return static_cast<int>(entry->number);
    int number = 0;
    const char* begin = entry->text.data();
    const char* end = begin + entry->text.size();
    auto [last, error] = std::from_chars(begin, end, number);
    // from_chars must consume the whole text: "-12" is read, while "12x", " 12", "+12" and an
    // empty string give the default, as does "3000000000", which does not fit an int.
    if (error != std::errc() || last != end || begin == end) return defaultValue;
    return number;
}

std::string UserDefault::getString(std::string_view key, std::string_view defaultValue) {
    std::lock_guard lock(m_mutex);
    ensureOpenLocked();
    const Entry* entry = findLocked(key);
    if (!entry) return std::string(defaultValue);
    switch (entry->type) {
    case ValueType::Bool: return entry->number != 0 ? "true" : "false";
    case ValueType::Int: return std::to_string(entry->number);
    case ValueType::String: return entry->text;
    }
    return std::string(defaultValue);
}

void UserDefault::setBool(std::string_view key, bool value) {
    Entry entry;
    entry.type = ValueType::Bool;
    // The type is part of the comparison in write, so setting true over an integer 1 counts as a
    // change and is stored.
    entry.number = value ? 1 : 0;
    write(key, std::move(entry));
}

void UserDefault::setInt(std::string_view key, int value) {
    Entry entry;
    entry.type = ValueType::Int;
    entry.number = value;
    write(key, std::move(entry));
}

void UserDefault::setString(std::string_view key, std::string_view value) {
    Entry entry;
    entry.type = ValueType::String;
    entry.text = std::string(value);
    write(key, std::move(entry));
}

bool UserDefault::has(std::string_view key) {
    std::lock_guard lock(m_mutex);
    ensureOpenLocked();
    return findLocked(key) != nullptr;
}

// Answers from memory, so inside a batch it already gives the type of a value that has not reached
// the file.
std::optional<UserDefault::ValueType> UserDefault::typeOf(std::string_view key) {
    std::lock_guard lock(m_mutex);
    ensureOpenLocked();
    const Entry* entry = findLocked(key);
    if (!entry) return std::nullopt;
    return entry->type;
}

} // namespace engine
