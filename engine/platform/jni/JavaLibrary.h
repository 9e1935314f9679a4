// The native library's side of being loaded by a JVM. The load handler (in JavaLibraryEntry.cpp)
// keeps the JavaVM, installs the JNI host into the Java bridge and then calls
// onJavaLibraryLoad, which the program that builds the library defines (the game runs its
// start-up hook there). When the JVM unloads the library the bridge goes back to its stand-in.
#pragma once

namespace engine {

// Defined by the program that builds the library. javaEnvironment is the loading thread's
// JNIEnv*.
void onJavaLibraryLoad(void* javaEnvironment);

// The JVM that loaded the library; nullptr before the load and after the unload.
void* loadingJavaVm();

} // namespace engine
