// The desktop program `salon`: the desktop runner with the game's start-up hook (`--demo`
// shows the engine's demo scene instead).
#include "engine/desktop/DesktopRunner.h"
#include "game/app/Identity.h"
#include "game/app/StartupHook.h"

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    // Before the runner opens the store in the data folder that the identity names.
    game.identity = salon::identity();
    // The game's name as the title scene writes it, and its icon from the art pipeline.
    game.title = "Makeover Salon";
    game.icon = "icon/salon.png";
    game.defaultAssetRoot = SALON_DEFAULT_ASSETS;
    game.startup = [] { salon::startupHook(nullptr); };
    return engine::desktop::runDesktop(argc, argv, game);
}
