// The event trace sink and frame counter.
#include "engine/base/Trace.h"

#include <type_traits>
#include <utility>

#include "engine/base/TraceJson.h"

namespace engine {
namespace {
// Keeps the one process-wide sink and the frame number stamped on events. Flat events are
// converted field by field into a JSON object and then go through the JSON emit, so both kinds end
// in the same sink call. While the sink is empty, both emit functions return before building
// anything.
TraceJson::Sink& sink() {
    static TraceJson::Sink s;
    return s;
}
long g_frame = 0;

TraceJson::Json toJson(const TraceValue& value) {
    return std::visit(
        [](const auto& v) -> TraceJson::Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>) return TraceJson::Json(nullptr);
            else return TraceJson::Json(v);
        },
        value.value());
}
} // namespace

void TraceJson::setSink(Sink s) { sink() = std::move(s); }
bool Trace::enabled() { return static_cast<bool>(sink()); }
void Trace::setFrame(long frame) { g_frame = frame; }
long Trace::frame() { return g_frame; }

void Trace::emit(std::string_view kind, std::initializer_list<TraceField> fields) {
    if (!sink()) return;
    TraceJson::Json object = TraceJson::Json::object();
    for (const TraceField& field : fields) object[std::string(field.name)] = toJson(field.value);
    TraceJson::emit(kind, std::move(object));
}

void TraceJson::emit(std::string_view kind, Json fields) {
    if (!sink()) return;
    Json event = Json::object();
    event["f"] = g_frame;
    event["kind"] = kind;
    if (fields.is_object()) {
        // Copied after the two fixed keys, so a field named "f" or "kind" replaces that value but
        // keeps its place in front.
        for (auto it = fields.begin(); it != fields.end(); ++it) event[it.key()] = it.value();
    }
    sink()(event);
}

} // namespace engine
