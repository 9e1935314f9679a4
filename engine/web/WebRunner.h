// The game in a web page. The page (web/page/salon.js) has fetched what the title needs, mounted
// the data folder from the browser's database and fetched the script when the address names one;
// runWeb() then starts the game and hands the frame loop to the browser, which calls it once per
// animation frame. The address's query words drive it like the desktop's command line:
// script=URL, trace=1, seed=N, data=NAME, lang=CODE.
#pragma once

#include <functional>
#include <string>

#include "engine/base/AppIdentity.h"

namespace engine::web {

struct WebGame {
    // Who the game is (the store's file name among others).
    AppIdentity identity;
    // The page's title.
    std::string title;
    // Creates the game's Application delegate.
    std::function<void()> startup;
};

// Where the page has put things before runWeb() is called.
inline constexpr const char* kAssetRoot = "/assets";
inline constexpr const char* kDataRoot = "/data";
inline constexpr const char* kScriptFile = "/run/script.salon";
inline constexpr const char* kOutputFolder = "/run/out";

// Starts the game and returns; the browser runs the frames from then on.
void runWeb(const WebGame& game);

} // namespace engine::web
