// The desktop program `salon`: the desktop runner with the game's start-up. Until the game's
// start-up hook is linked in, the runner shows the engine's demo scene.
#include "engine/desktop/DesktopRunner.h"

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    game.title = "salon";
    game.defaultAssetRoot = SALON_DEFAULT_ASSETS;
    return engine::desktop::runDesktop(argc, argv, game);
}
