// The game's native start-up hook: called once when the host loads the game (the phone's
// library load handler, or the desktop program's start). It creates the one application
// delegate (after handing the engine the game's identity); a second call replaces it (new one first, then the old one
// destroyed).
#pragma once

namespace salon {

// javaEnvironment: the host's Java environment pointer, or nullptr on the desktop; not used.
void startupHook(void* javaEnvironment);

} // namespace salon
