// Hooks to the host platform: opening a link, the host's log. The desktop runner and the phone
// glue install their own; by default a link is only recorded.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/base/Log.h"

namespace engine {

class Platform {
public:
    using UrlOpener = std::function<bool(const std::string& link)>;
    static void setUrlOpener(UrlOpener opener);
    // Records the link in the trace and hands it to the installed opener.
    static bool openUrl(std::string_view link);

    // The host's own log (on the phone, its system log); here standard error and the trace.
    static void hostLog(LogLevel level, std::string_view tag, std::string_view text);

    // Turns the accelerometer's events on or off. Input is above platform in the chain of
    // modules: the runtime installs the switch (before main) that hands this to the dispatcher.
    static void setAccelerometerEnabled(bool enabled);

    // Saving a picture onto the device where the person can find it (the browser's download):
    // a platform that can installs a saver; elsewhere there is none and nothing offers it.
    using PictureSaver = std::function<bool(const std::string& path, const std::string& suggestedName)>;
    static void setPictureSaver(PictureSaver saver);
    static bool canSavePictures();
    // False when there is no saver or it failed.
    static bool savePicture(const std::string& path, const std::string& suggestedName);
    using AccelerometerSwitch = void (*)(bool enabled);
    static void setAccelerometerSwitch(AccelerometerSwitch turn);

    // The window's title, where the host has a window (the desktop installs its setter; elsewhere
    // the title is kept and nothing else happens).
    using TitleSetter = std::function<void(const std::string& title)>;
    static void setTitleSetter(TitleSetter setter);
    static void setWindowTitle(std::string_view title);
    static const std::string& windowTitle();

    // The language the person starting the program asked for (the desktop's --lang), a two-letter
    // code; empty when nobody asked, and the game then takes its stored or the system's language.
    static void setLanguageChoice(std::string code);
    static const std::string& languageChoice();

    // The locale the environment names: the first non-empty of LC_ALL, LC_MESSAGES and LANG
    // ("es_ES.UTF-8"); empty when none is set. The desktop's stand-in for the phone's Java side
    // answers its "getLanguage" with it.
    static std::string environmentLocale();
};

} // namespace engine
