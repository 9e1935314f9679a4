// Who the engine runs for: the game's name, the folder its data lives in, its store file and
// the user agent its HTTP requests send. The game hands these in before the store, the
// writable folder or HTTP is first used (the desktop runner sets them first thing); the engine
// itself knows no product by name.
#pragma once

#include <string>

namespace engine {

struct AppIdentity {
    // Shown where the engine names the program (the window title when the game gives none).
    std::string name;
    // The writable folder's last component: $XDG_DATA_HOME/<it>, else ~/.local/share/<it>.
    std::string dataFolderName;
    // The key-value store's file name inside the writable folder.
    std::string storeFileName;
    // The User-Agent header of every HTTP request.
    std::string userAgent;
};

// Replaces the identity. Values left empty keep the engine's neutral ones.
void setAppIdentity(const AppIdentity& identity);
// The identity in use (a copy: the HTTP worker reads it on its own thread). Until a game sets
// one, a neutral identity that names no product ("app", "app-store.sqlite", "engine/1").
AppIdentity appIdentity();

} // namespace engine
