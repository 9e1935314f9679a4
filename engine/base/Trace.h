// The event trace: one object per event, handed to a sink the desktop runner installs. With no
// sink installed, emitting costs one branch. This header is what an emitting engine file needs:
// flat events of named plain values, without the JSON library; events with lists or nested
// objects, and the sink, are in TraceJson.h.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// One field's value: null, a truth value, a whole number, a real number or a text.
class TraceValue {
public:
    using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string>;

    TraceValue(std::nullptr_t) {}
    // Only a real bool: a pointer or a number never turns into a truth value here.
    template <std::same_as<bool> B>
    TraceValue(B value) : m_value(static_cast<bool>(value)) {}
    template <std::signed_integral I>
    requires(!std::same_as<I, bool>) TraceValue(I value) : m_value(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral U>
    requires(!std::same_as<U, bool>) TraceValue(U value) : m_value(static_cast<std::uint64_t>(value)) {}
    template <std::floating_point F>
    TraceValue(F value) : m_value(static_cast<double>(value)) {}
    TraceValue(const char* text) : m_value(std::string(text)) {}
    TraceValue(std::string_view text) : m_value(std::string(text)) {}
    TraceValue(const std::string& text) : m_value(text) {}
    TraceValue(std::string&& text) : m_value(std::move(text)) {}

    const Value& value() const { return m_value; }

private:
    Value m_value = nullptr;
};

struct TraceField {
    std::string_view name;
    TraceValue value;
};

class Trace {
public:
    static bool enabled();
    // Adds "f" (the current frame) and "kind" in front of the fields, in their order, and hands
    // the event to the sink.
    static void emit(std::string_view kind, std::initializer_list<TraceField> fields = {});
    static void setFrame(long frame);
    static long frame();
};

} // namespace engine
