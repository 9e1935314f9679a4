// The game in a web page: the browser's runner with the game's start-up hook.
#include "engine/web/WebRunner.h"
#include "game/app/Identity.h"
#include "game/app/StartupHook.h"

int main() {
    engine::web::WebGame game;
    game.identity = salon::identity();
    game.title = "Makeover Salon";
    game.startup = [] { salon::startupHook(nullptr); };
    engine::web::runWeb(game);
    return 0;
}
