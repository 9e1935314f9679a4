// libsalon.so: the game as the phone app's native library. The engine's JNI load handler keeps
// the JVM and puts the Java bridge on it, then calls this, which runs the game's start-up hook.
#include "engine/platform/jni/JavaLibrary.h"
#include "game/app/StartupHook.h"

void engine::onJavaLibraryLoad(void* javaEnvironment) { salon::startupHook(javaEnvironment); }
