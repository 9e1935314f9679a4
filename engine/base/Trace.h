// The event trace: one JSON object per event, handed to a sink the desktop runner installs.
// With no sink installed, emitting costs one branch.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class Trace {
public:
    using Json = nlohmann::ordered_json;
    using Sink = std::function<void(const Json& event)>;

    static void setSink(Sink sink);
    static bool enabled();
    // Adds "f" (the current frame) and "kind" in front of the fields and hands it to the sink.
    static void emit(std::string_view kind, Json fields = Json::object());
    static void setFrame(long frame);
    static long frame();
};

} // namespace engine
