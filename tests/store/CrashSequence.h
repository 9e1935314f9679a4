// The numbered writes of the crash test, shared by the writer program and the test that checks
// what survived: write n goes to a key and value derived from n alone.
#pragma once

#include <string>

#include "engine/io/UserDefault.h"

namespace storetest {

// Every fourth write updates one shared key, the others each add a key of their own.
enum class StepKind { Int, Bool, Text, Counter };

inline StepKind stepKind(long n) { return static_cast<StepKind>(n % 4); }

inline std::string stepKey(long n) {
    switch (stepKind(n)) {
    case StepKind::Int: return "int-" + std::to_string(n);
    case StepKind::Bool: return "bool-" + std::to_string(n);
    case StepKind::Text: return "text-" + std::to_string(n);
    case StepKind::Counter: return "counter";
    }
    return {};
}

inline int stepInt(long n) { return static_cast<int>(n * 7919 % 1000003) - 500000; }
inline bool stepBool(long n) { return n % 3 == 0; }
// Lengths from a few bytes to several pages, so some writes span many pages of the log.
inline std::string stepText(long n) {
    std::string text = "value-" + std::to_string(n) + ":";
    text.append(static_cast<std::size_t>(n * 337 % 9000), static_cast<char>('a' + n % 26));
    return text + ":end";
}

inline void writeStep(engine::UserDefault& store, long n) {
    switch (stepKind(n)) {
    case StepKind::Int: store.setInt(stepKey(n), stepInt(n)); break;
    case StepKind::Bool: store.setBool(stepKey(n), stepBool(n)); break;
    case StepKind::Text: store.setString(stepKey(n), stepText(n)); break;
    case StepKind::Counter: store.setInt(stepKey(n), static_cast<int>(n)); break;
    }
}

// Whether the store holds exactly what write n wrote (for the shared key: whether it holds n).
inline bool holdsStep(engine::UserDefault& store, long n) {
    using Type = engine::UserDefault::ValueType;
    std::string key = stepKey(n);
    switch (stepKind(n)) {
    case StepKind::Int: return store.typeOf(key) == Type::Int && store.getInt(key, -1) == stepInt(n);
    case StepKind::Bool: return store.typeOf(key) == Type::Bool && store.getBool(key, !stepBool(n)) == stepBool(n);
    case StepKind::Text: return store.typeOf(key) == Type::String && store.getString(key, "") == stepText(n);
    case StepKind::Counter: return store.typeOf(key) == Type::Int && store.getInt(key, -1) == n;
    }
    return false;
}

} // namespace storetest
