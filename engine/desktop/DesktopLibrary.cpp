// Anchors the desktop library (window, audio device and the script runner live beside it).
namespace engine::desktop {
int libraryVersion() { return 1; }
} // namespace engine::desktop
