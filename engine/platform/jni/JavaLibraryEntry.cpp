// The JNI load and unload handlers of the native library. They live in the engine's JNI
// library and are linked into the shared library whole; nothing else refers to them.
#include <jni.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/jni/JavaLibrary.h"
#include "engine/platform/jni/JniJavaHost.h"

namespace engine {
namespace {
JavaVM* g_vm = nullptr;
} // namespace

void* loadingJavaVm() { return g_vm; }

} // namespace engine

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) {
        engine::logTagged(engine::LogLevel::Error, "bridge", "the loading JVM gives no JNI 1.6 environment");
        return JNI_ERR;
    }
    engine::g_vm = vm;
    engine::JavaBridge::instance().setHost(std::make_unique<engine::JniJavaHost>(vm));
    engine::onJavaLibraryLoad(env);
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* /*vm*/, void* /*reserved*/) {
    engine::JavaBridge::instance().setHost(nullptr);
    engine::g_vm = nullptr;
}
