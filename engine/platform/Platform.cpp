// Platform hooks.
#include "engine/platform/Platform.h"

#include <cstdlib>

#include "engine/base/Trace.h"

namespace engine {
namespace {
// Keeps the hooks a host installs and passes requests on to them. The function hooks and texts
// live in function-local statics behind accessors, so they are built on first use and can be set
// during start-up, whatever the order of initialisation between source files. With no hook
// installed, a request returns false or does no more than record what it was given.
Platform::UrlOpener& opener() {
    static Platform::UrlOpener o;
    return o;
}
} // namespace

void Platform::setUrlOpener(UrlOpener o) { opener() = std::move(o); }

bool Platform::openUrl(std::string_view link) {
    Trace::emit("url", {{"link", link}});
    // Calling an empty std::function throws, so the opener is tested first. The link has been
    // traced by then either way.
    if (!opener()) return false;
    return opener()(std::string(link));
}

namespace {
Platform::TitleSetter& titleSetter() {
    static Platform::TitleSetter setter;
    return setter;
}
std::string& titleText() {
    static std::string title;
    return title;
}
} // namespace

void Platform::setTitleSetter(TitleSetter setter) { titleSetter() = std::move(setter); }

void Platform::setWindowTitle(std::string_view title) {
    // Stored before the setter runs, so windowTitle() already gives the new title if the setter
    // asks for it.
    titleText() = std::string(title);
    if (titleSetter()) titleSetter()(titleText());
}

const std::string& Platform::windowTitle() { return titleText(); }

void Platform::hostLog(LogLevel level, std::string_view tag, std::string_view text) { logLine(level, tag, text); }

namespace {
std::string& languageChoiceText() {
    static std::string code;
    return code;
}
} // namespace

void Platform::setLanguageChoice(std::string code) { languageChoiceText() = std::move(code); }
const std::string& Platform::languageChoice() { return languageChoiceText(); }

std::string Platform::environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset: with LC_ALL="" and LANG="es_ES.UTF-8"
        // the answer comes from LANG.
        if (value && *value) return value;
    }
    return {};
}

namespace {
// Constant-initialised, so the runtime's installation before main finds it ready.
constinit Platform::AccelerometerSwitch g_accelerometerSwitch = nullptr;
} // namespace

void Platform::setAccelerometerSwitch(AccelerometerSwitch turn) { g_accelerometerSwitch = turn; }

void Platform::setAccelerometerEnabled(bool enabled) {
    if (g_accelerometerSwitch) g_accelerometerSwitch(enabled);
}

namespace {
Platform::PictureSaver& pictureSaver() {
    static Platform::PictureSaver saver;
    return saver;
}
} // namespace

void Platform::setPictureSaver(PictureSaver saver) { pictureSaver() = std::move(saver); }

bool Platform::canSavePictures() { return static_cast<bool>(pictureSaver()); }

bool Platform::savePicture(const std::string& path, const std::string& suggestedName) {
    // False covers both a missing saver and one that reports failure; canSavePictures() tells them
    // apart.
    return pictureSaver() && pictureSaver()(path, suggestedName);
}

} // namespace engine
