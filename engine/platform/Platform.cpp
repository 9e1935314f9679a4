// Platform hooks.
#include "engine/platform/Platform.h"

#include "engine/base/Trace.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Director.h"

namespace engine {
namespace {
Platform::UrlOpener& opener() {
    static Platform::UrlOpener o;
    return o;
}
} // namespace

void Platform::setUrlOpener(UrlOpener o) { opener() = std::move(o); }

bool Platform::openUrl(std::string_view link) {
    Trace::emit("url", {{"link", link}});
    if (!opener()) return false;
    return opener()(std::string(link));
}

void Platform::hostLog(LogLevel level, std::string_view tag, std::string_view text) { logLine(level, tag, text); }

void Platform::setAccelerometerEnabled(bool enabled) {
    Director::instance().eventDispatcher().setAccelerometerEnabled(enabled);
}

} // namespace engine
