// The trace's JSON side: the sink that receives every event as a JSON object, and emitting an
// event whose fields are any JSON (lists, nested objects). For the desktop runner, the bridge,
// the store and the tests that read the trace.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/Trace.h"

namespace engine {

class TraceJson {
public:
    using Json = nlohmann::ordered_json;
    using Sink = std::function<void(const Json& event)>;

    static void setSink(Sink sink);
    // As Trace::emit, with the fields of a JSON object.
    static void emit(std::string_view kind, Json fields = Json::object());
};

} // namespace engine
