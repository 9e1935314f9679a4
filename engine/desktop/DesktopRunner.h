// The desktop program: `salon` in a window (the mouse is the finger, Escape or Backspace the
// back key) or headless for tests, with the automation script, trace and exit codes. The game
// hands in its start-up hook; with none, the engine's demo scene runs.
#pragma once

#include <functional>
#include <string>

#include "engine/base/AppIdentity.h"

namespace engine::desktop {

struct DesktopGame {
    // Who the program is: set before anything opens the store, the data folder or HTTP.
    AppIdentity identity;
    // The window's title (empty: the identity's name).
    std::string title;
    // The window's icon, a picture under the asset root (empty: none).
    std::string icon;
    // The asset root used when --assets is not given.
    std::string defaultAssetRoot;
    // Creates the game's Application delegate (called once, before the window exists).
    // Empty: the engine's demo scene runs instead.
    std::function<void()> startup;
};

// Runs the program and returns its exit code: 0 done, 1 the program could not start,
// 2 bad command line or script, 3 an expectation failed, 4 an asset is missing or damaged.
int runDesktop(int argc, char** argv, const DesktopGame& game);

} // namespace engine::desktop
