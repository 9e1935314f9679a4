// The store's reads and writes: round trips of each type, defaults, reading with another type,
// persistence across reopening, durability as another reader of the file sees it, and the trace.
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "tests/store/StoreTestSupport.h"

namespace {
using engine::UserDefault;
using storetest::TempFolder;
using storetest::TraceRecorder;
using Type = UserDefault::ValueType;

// Runs the store, which the tests share through `instance()`, against a scratch folder belonging
// to one test. Most tests write through the store, check the answers, then close and open it on
// the same folder to check them again. The table-driven tests describe data as `Value`, whose type
// tag selects the setter, the getter and the expected trace. Where the file itself matters, a
// separate SQLite connection looks at it while the store is still open. Because the store outlives
// each test, it has to be reset before the folder is deleted.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override { store().openAt(m_folder.path()); }
    // GoogleTest calls this before it destroys the fixture, so the store is reset while `m_folder`
    // still exists.
    void TearDown() override { store().reset(); }
    static UserDefault& store() { return UserDefault::instance(); }
    // Expectations placed after this call cover what outlives a close, not just what the open
    // store remembers.
    void reopen() {
        store().close();
        store().openAt(m_folder.path());
    }
    TempFolder m_folder;
};

// One value of any of the three types.
struct Value {
    Type type;
    // Carries both Bool, as 0 or 1, and Int; it stays 0 for String, whose content is in `text`.
    long long number = 0;
    std::string text;
};
Value boolean(bool b) { return {Type::Bool, b ? 1 : 0, {}}; }
Value integer(int i) { return {Type::Int, i, {}}; }
Value text(std::string s) { return {Type::String, 0, std::move(s)}; }

// Picks the setter from the tag. The cast to int loses nothing for values made by `integer()`,
// which takes an int.
void writeValue(std::string_view key, const Value& value) {
    auto& store = UserDefault::instance();
    switch (value.type) {
    case Type::Bool: store.setBool(key, value.number != 0); break;
    case Type::Int: store.setInt(key, static_cast<int>(value.number)); break;
    case Type::String: store.setString(key, value.text); break;
    }
}

// Reads the key with its own type, using a default that differs from the value, so that an
// answer from the default is told apart from a stored value.
void expectStored(std::string_view key, const Value& value) {
    auto& store = UserDefault::instance();
    // Checked apart from the value, since a getter alone cannot say whether the key exists.
    EXPECT_TRUE(store.has(key));
    EXPECT_EQ(store.typeOf(key), value.type);
    switch (value.type) {
    // The default is the opposite of the stored value: for a stored true, `number` is 1 and the
    // default passed is false.
    case Type::Bool: EXPECT_EQ(store.getBool(key, value.number == 0), value.number != 0); break;
    // Flipping the lowest bit gives a different int without overflow: 2 becomes 3, and INT_MAX
    // becomes 2147483646, where adding 1 would overflow.
    case Type::Int: EXPECT_EQ(store.getInt(key, static_cast<int>(value.number) ^ 1), value.number); break;
    // Appending a character makes the default differ even from an empty stored string.
    case Type::String: EXPECT_EQ(store.getString(key, value.text + "~"), value.text); break;
    }
}

struct RoundTripCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters and digits.
    const char* name;
    std::string key;
    Value value;
    // The string the trace shows, when it differs from the value (bytes that are not UTF-8).
    std::optional<std::string> traced = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the object's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class StoreRoundTrip : public StoreFixture, public ::testing::WithParamInterface<RoundTripCase> {};

// The recorder lives through the write, both rounds of reads and the reopening, so the single
// event expected below also shows that reads and reopening add no "store" events.
TEST_P(StoreRoundTrip, valueReadsBackNowAndAfterReopen) {
    const RoundTripCase& c = GetParam();
    TraceRecorder trace;
    writeValue(c.key, c.value);
    expectStored(c.key, c.value);
    reopen();
    expectStored(c.key, c.value);

    auto events = trace.ofKind("store");
    // Must be an ASSERT: the lines below index `events[0]`, which does not exist if nothing was
    // recorded.
    ASSERT_EQ(events.size(), 1u);
    // Turning the event into text must work even when the stored bytes are not UTF-8, which is why
    // `traced` can differ from the value.
    EXPECT_NO_THROW(events[0].dump());
    EXPECT_EQ(events[0]["key"], c.key);
    switch (c.value.type) {
    case Type::Bool:
        EXPECT_EQ(events[0]["type"], "bool");
        // Wrapping the expectation in Json compares it as a JSON boolean, so a traced number 1
        // would not pass for true.
        EXPECT_EQ(events[0]["value"], engine::TraceJson::Json(c.value.number != 0));
        break;
    case Type::Int:
        EXPECT_EQ(events[0]["type"], "int");
        EXPECT_EQ(events[0]["value"], engine::TraceJson::Json(static_cast<int>(c.value.number)));
        break;
    case Type::String:
        EXPECT_EQ(events[0]["type"], "string");
        // Without a `traced` string the trace must show the text exactly as written.
        EXPECT_EQ(events[0]["value"], engine::TraceJson::Json(c.traced.value_or(c.value.text)));
        break;
    }
}

// In the two malformed texts each bad byte is traced as one U+FFFD (EF BF BD), while the store
// still returns the original bytes. In "a FF C3 ( b E2 82", FF and C3 give one each, "(" and "b"
// survive, and the cut-off E2 82 gives two. In the other, C0 AF gives two and ED A0 80 three, then
// the valid four-byte character passes unchanged. The text with a NUL is built with its length, 3,
// because a plain literal would end at the NUL and leave just "a".
const RoundTripCase kRoundTrips[] = {
    {"boolTrue", "soundState", boolean(true)},
    {"boolFalse", "touchState", boolean(false)},
    {"intSmall", "selecChar", integer(2)},
    {"intZero", "load", integer(0)},
    {"intNegative", "offset", integer(-1)},
    {"intMax", "big", integer(INT_MAX)},
    {"intMin", "small", integer(INT_MIN)},
    {"stringPlain", "rulesExitMetaResponce", text("hello")},
    {"stringEmpty", "emptyText", text("")},
    {"stringUtf8", "name", text("h\xC3\xA9llo \xE2\x9C\x82")},
    {"stringWithQuotes", "quoted", text("'); DROP TABLE entries; --")},
    {"stringWithNul", "binaryish", text(std::string("a\0b", 3))},
    {"stringLong", "longText", text(std::string(200000, 'x'))},
    {"stringNotUtf8", "downloaded", text("a\xFF\xC3(b\xE2\x82"), "a\xEF\xBF\xBD\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"stringOverlongAndSurrogate", "odd", text("\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\x80"),
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"keyWithQuoteAndSpace", "it's a key", integer(5)},
    {"keyEmpty", "", boolean(true)},
};
INSTANTIATE_TEST_SUITE_P(Values, StoreRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Absent keys answer the default given, for every type and whatever the default.
struct DefaultCase {
    const char* name;
    Value defaultValue;
};

void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.name; }

class StoreDefaultOnRead : public StoreFixture, public ::testing::WithParamInterface<DefaultCase> {};

// The two neighbours hold different types, so a lookup that ignored case would fail `has` and
// `typeOf` whichever one it found.
TEST_P(StoreDefaultOnRead, absentKeyGivesTheDefault) {
    const Value& d = GetParam().defaultValue;
    // A key that differs only in case is another key.
    store().setInt("SelecChar", 1);
    store().setString("selecchar", "1");
    const char* key = "selecChar";
    EXPECT_FALSE(store().has(key));
    EXPECT_EQ(store().typeOf(key), std::nullopt);
    switch (d.type) {
    case Type::Bool: EXPECT_EQ(store().getBool(key, d.number != 0), d.number != 0); break;
    case Type::Int: EXPECT_EQ(store().getInt(key, static_cast<int>(d.number)), d.number); break;
    case Type::String: EXPECT_EQ(store().getString(key, d.text), d.text); break;
    }
    // Repeated after the read, because a getter that stored its default would still have returned
    // the right value above.
    EXPECT_FALSE(store().has(key)) << "reading must not create the key";
}

// Both bools and several ints are listed so that a getter answering a fixed value instead of the
// caller's default fails at least one case.
const DefaultCase kDefaults[] = {
    {"boolTrue", boolean(true)},      {"boolFalse", boolean(false)}, {"intThree", integer(3)},
    {"intNegative", integer(-7)},     {"intZero", integer(0)},       {"stringEmpty", text("")},
    {"stringText", text("fallback")},
};
INSTANTIATE_TEST_SUITE_P(Defaults, StoreDefaultOnRead, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading a key with another type than written. An expectation of nullopt means "the default".
struct ConversionCase {
    const char* name;
    Value written;
    std::optional<bool> asBool;
    std::optional<int> asInt;
    // Every row of the table sets this, so reading as a string never falls back to the default
    // there.
    std::optional<std::string> asString;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class StoreReadAsOtherType : public StoreFixture, public ::testing::WithParamInterface<ConversionCase> {};

// Each read is tried with two different defaults. Where the default is expected the answer must
// follow both, and where a conversion is expected it must ignore both; one default alone could
// match by chance.
TEST_P(StoreReadAsOtherType, convertsLikeItsTextOrGivesTheDefault) {
    const ConversionCase& c = GetParam();
    writeValue("key", c.written);
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "default true" : "default false");
        EXPECT_EQ(store().getBool("key", fallback), c.asBool.value_or(fallback));
    }
    for (int fallback : {-99, 99}) {
        SCOPED_TRACE(fallback);
        EXPECT_EQ(store().getInt("key", fallback), c.asInt.value_or(fallback));
    }
    for (const char* fallback : {"", "fallback"}) {
        SCOPED_TRACE(fallback);
        EXPECT_EQ(store().getString("key", fallback), c.asString.value_or(fallback));
    }
}

// An int reads as true when it is not zero, so 5 and -2 are both true, but a string reads as a
// bool only from "true", "false", "1" or "0" among these cases: "42" gives an int and no bool. Int
// parsing must take the whole text and fit the range: "-2147483648" is accepted, "2147483648", one
// past INT_MAX, gives the default, and so do " 42" and "42x".
const ConversionCase kConversions[] = {
    {"boolTrue", boolean(true), true, 1, "true"},
    {"boolFalse", boolean(false), false, 0, "false"},
    {"intPositive", integer(5), true, 5, "5"},
    {"intZero", integer(0), false, 0, "0"},
    {"intNegative", integer(-2), true, -2, "-2"},
    {"intMin", integer(INT_MIN), true, INT_MIN, "-2147483648"},
    {"stringTrue", text("true"), true, std::nullopt, "true"},
    {"stringFalse", text("false"), false, std::nullopt, "false"},
    {"stringOne", text("1"), true, 1, "1"},
    {"stringZero", text("0"), false, 0, "0"},
    {"stringNumber", text("42"), std::nullopt, 42, "42"},
    {"stringNegativeNumber", text("-17"), std::nullopt, -17, "-17"},
    {"stringLowestInt", text("-2147483648"), std::nullopt, INT_MIN, "-2147483648"},
    {"stringBeyondInt", text("2147483648"), std::nullopt, std::nullopt, "2147483648"},
    {"stringLeadingSpace", text(" 42"), std::nullopt, std::nullopt, " 42"},
    {"stringTrailingText", text("42x"), std::nullopt, std::nullopt, "42x"},
    {"stringCapitalTrue", text("True"), std::nullopt, std::nullopt, "True"},
    {"stringWord", text("yes"), std::nullopt, std::nullopt, "yes"},
    {"stringEmpty", text(""), std::nullopt, std::nullopt, ""},
};
INSTANTIATE_TEST_SUITE_P(Conversions, StoreReadAsOtherType, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

using StoreWrites = StoreFixture;

TEST_F(StoreWrites, rewritingWithAnotherTypeReplacesTheTypeToo) {
    store().setInt("flexible", 3);
    store().setString("flexible", "abc");
    EXPECT_EQ(store().typeOf("flexible"), Type::String);
    // "abc" is no number, so the default 8 comes back; a 3 here would mean the earlier int had
    // survived the rewrite.
    EXPECT_EQ(store().getInt("flexible", 8), 8);
    reopen();
    EXPECT_EQ(store().typeOf("flexible"), Type::String);
    EXPECT_EQ(store().getString("flexible", ""), "abc");
    store().setBool("flexible", true);
    reopen();
    EXPECT_EQ(store().typeOf("flexible"), Type::Bool);
    EXPECT_EQ(store().getString("flexible", ""), "true");
}

TEST_F(StoreWrites, everyWriteIsTracedEvenWhenTheValueIsUnchanged) {
    TraceRecorder trace;
    store().setBool("touchState", false);
    store().setBool("touchState", false);
    store().setBool("touchState", true);
    auto events = trace.ofKind("store");
    // The second write stores the same false again and still counts, which makes three events and
    // not two.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["value"], false);
    EXPECT_EQ(events[1]["value"], false);
    EXPECT_EQ(events[2]["value"], true);
    reopen();
    EXPECT_TRUE(store().getBool("touchState", false));
}

TEST_F(StoreWrites, theGameKeysSurviveReopeningAndOneAnother) {
    store().setBool("soundState", false);
    store().setBool("touchState", true);
    store().setInt("selecChar", 1);
    store().setInt("load", 0);
    store().setBool("isOnLoading", true);
    store().setString("rulesExitMetaResponce", "{\"a\":1}");
    // Second write to this key: after the close, 2 has to win over the earlier 1, and the default
    // of 3 used below differs from both.
    store().setInt("selecChar", 2);
    store().close();
    // Asking for the mode does not open the store; the `getInt` that follows does.
    EXPECT_EQ(store().mode(), UserDefault::Mode::Closed);
    // A closed store opens itself again, in the same folder, on the next use.
    EXPECT_EQ(store().getInt("selecChar", 3), 2);
    EXPECT_EQ(store().mode(), UserDefault::Mode::Durable);
    EXPECT_FALSE(store().getBool("soundState", true));
    EXPECT_TRUE(store().getBool("touchState", false));
    EXPECT_EQ(store().getInt("load", 5), 0);
    EXPECT_TRUE(store().getBool("isOnLoading", false));
    EXPECT_EQ(store().getString("rulesExitMetaResponce", ""), "{\"a\":1}");
    EXPECT_EQ(store().filePath(), m_folder / UserDefault::fileName());
}

// Another reader of the file sees each write as soon as the call returns, stored as written.
TEST_F(StoreWrites, aWriteIsInTheFileWhenTheCallReturns) {
    store().setString("quoted", "it's \"here\"");
    store().setInt("selecChar", 1);

    sqlite3* db = nullptr;
    // Opened read-only while the store still has the file open, with no close or reopen first that
    // could have flushed the writes.
    ASSERT_EQ(sqlite3_open_v2((m_folder / UserDefault::fileName()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type, value FROM entries WHERE key = ?1", -1, &row, nullptr), SQLITE_OK);
    // SQLITE_STATIC tells SQLite not to copy the text, which is fine for a literal that outlives
    // the statement.
    sqlite3_bind_text(row, 1, "quoted", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(row, 1))), "it's \"here\"");
    // A statement that has been stepped must be reset before it is bound again, or SQLite refuses
    // the new binding with SQLITE_MISUSE.
    sqlite3_reset(row);
    sqlite3_bind_text(row, 1, "selecChar", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(row, 1), 1);
    sqlite3_finalize(row);

    // WAL mode is recorded in the database file, so this second connection can see the mode that
    // the store set.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &row, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(row, 0))), "wal");
    sqlite3_finalize(row);
    sqlite3_close(db);
}

// The keys another reader of the file sees now.
std::vector<std::string> keysInFile(const std::filesystem::path& file) {
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    // Each call opens its own connection, so it sees only committed data. A file that cannot be
    // opened or queried gives an empty list, and read-only mode keeps a missing file from being
    // created.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return keys;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key FROM entries ORDER BY key", -1, &row, nullptr) == SQLITE_OK)
        while (sqlite3_step(row) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
    // Finalizing comes before closing, since `sqlite3_close` refuses while a statement is alive;
    // on the null left by a failed prepare it does nothing.
    sqlite3_finalize(row);
    sqlite3_close(db);
    return keys;
}

// A batch puts its writes on disk together when it ends (a batch inside it joins it); until
// then the file holds what it held, while reads and the trace see every write at once.
TEST_F(StoreWrites, aBatchReachesTheFileWholeWhenItEnds) {
    const auto file = m_folder / UserDefault::fileName();
    store().setString("gone", "soon");
    store().setInt("kept", 1);
    // Created after the two setup writes, so the four events counted below all come from the
    // batch.
    TraceRecorder trace;
    store().batch([&] {
        store().setInt("a", 1);
        store().setString("b", "two");
        store().batch([&] { store().setBool("c", true); });
        store().remove("gone");
        EXPECT_EQ(store().getString("b", ""), "two");
        EXPECT_FALSE(store().has("gone"));
        // Stands after the inner batch has returned, so it also shows that the end of an inner
        // batch does not commit: "a", "b" and "c" are not there yet, and "gone" still is.
        EXPECT_EQ(keysInFile(file), (std::vector<std::string>{"gone", "kept"})) << "nothing on disk before the end";
    });
    EXPECT_EQ(keysInFile(file), (std::vector<std::string>{"a", "b", "c", "kept"}));
    auto events = trace.ofKind("store");
    // One event for each of the three writes and one for the removal, in call order, with the
    // inner batch's write third.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2]["key"], "c");
    EXPECT_EQ(events[3]["key"], "gone");
    EXPECT_EQ(events[3]["removed"], true);
    reopen();
    EXPECT_FALSE(store().has("gone"));
    EXPECT_TRUE(store().getBool("c", false));
}

TEST_F(StoreWrites, aRemovedKeyGivesTheDefaultNowAndAfterReopening) {
    store().setInt("selecChar", 2);
    store().remove("selecChar");
    // Removing a key that was never written must be harmless.
    store().remove("neverWritten");
    EXPECT_FALSE(store().has("selecChar"));
    EXPECT_EQ(store().getInt("selecChar", 3), 3);
    reopen();
    EXPECT_EQ(store().getInt("selecChar", 3), 3);
    // A removed key can be written again, and the new value has to survive a reopening as well.
    store().setInt("selecChar", 1);
    reopen();
    EXPECT_EQ(store().getInt("selecChar", 3), 1);
}

// The store rejects rows that break its own rules, so that nothing can make it read a value
// whose type and content disagree.
TEST_F(StoreWrites, theFileRefusesAValueThatDoesNotMatchItsType) {
    // Writing through the store first makes sure the file and its `entries` table exist for the
    // second connection.
    store().setInt("selecChar", 1);
    sqlite3* db = nullptr;
    // Opened for writing, unlike the other direct connections, so that a refusal comes from the
    // table's rules and not from a read-only handle.
    ASSERT_EQ(sqlite3_open((m_folder / UserDefault::fileName()).c_str(), &db), SQLITE_OK);
    // The rows pair a type with content it does not allow, or use a type the table does not
    // accept. The last value, 4294967296, is 2 to the power 32: it is an integer, but cut down to
    // 32 bits it would read as 0.
    for (const char* sql : {"INSERT INTO entries VALUES ('b', 1, 2)", "INSERT INTO entries VALUES ('i', 2, 'text')",
                            "INSERT INTO entries VALUES ('s', 3, 4)", "INSERT INTO entries VALUES ('t', 7, 0)",
                            "INSERT INTO entries VALUES ('n', 2, 4294967296)"}) {
        SCOPED_TRACE(sql);
        // Expecting this exact code matters: a missing table or a wrong number of columns would
        // give SQLITE_ERROR, and the test would then fail instead of passing for the wrong reason.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    }
    sqlite3_close(db);
}

// Uses no fixture, because `StoreFixture` opens the store explicitly and here the first `setInt`
// has to do it, in the folder set through `FileUtils`.
TEST(StoreLazyOpen, firstUseOpensTheStoreInTheWritableFolder) {
    TempFolder folder;
    auto& files = engine::FileUtils::instance();
    files.setWritableFolder(folder / "data");
    auto& store = UserDefault::instance();
    // Drops whatever an earlier test left open, so that the next use chooses its folder afresh.
    store.reset();
    EXPECT_EQ(store.mode(), UserDefault::Mode::Closed);
    // Neither the reset nor the question about the mode may create the file.
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / UserDefault::fileName()));
    store.setInt("selecChar", 2);
    EXPECT_EQ(store.mode(), UserDefault::Mode::Durable);
    EXPECT_EQ(store.filePath(), folder / "data" / UserDefault::fileName());
    EXPECT_TRUE(std::filesystem::exists(folder / "data" / UserDefault::fileName()));
    store.reset();
    // This time a read is the first use, and it must find the value saved before the reset.
    EXPECT_EQ(store.getInt("selecChar", 3), 2);
    // The store lets go of the folder first, then the writable folder is set to an empty path, so
    // that later tests do not point at a directory that `folder` deletes on leaving this scope.
    store.reset();
    files.setWritableFolder(std::filesystem::path());
}

} // namespace
