// The event trace sink and frame counter.
#include "engine/base/Trace.h"

namespace engine {
namespace {
Trace::Sink& sink() {
    static Trace::Sink s;
    return s;
}
long g_frame = 0;
} // namespace

void Trace::setSink(Sink s) { sink() = std::move(s); }
bool Trace::enabled() { return static_cast<bool>(sink()); }
void Trace::setFrame(long frame) { g_frame = frame; }
long Trace::frame() { return g_frame; }

void Trace::emit(std::string_view kind, Json fields) {
    if (!sink()) return;
    Json event = Json::object();
    event["f"] = g_frame;
    event["kind"] = kind;
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) event[it.key()] = it.value();
    }
    sink()(event);
}

} // namespace engine
