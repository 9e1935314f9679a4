// The JNI host: class and method lookup, value conversion, the call and the exception check
// that follows every JNI call that can throw.
#include "engine/platform/jni/JniJavaHost.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/AppIdentity.h"
#include "engine/base/Log.h"
#include "engine/platform/JavaBridge.h"

namespace engine {
namespace {

constexpr jint kJniVersion = JNI_VERSION_1_6;

// Detaches a thread that this host attached, when the thread ends.
struct AttachedThread {
    JavaVM* vm = nullptr;
    ~AttachedThread() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local AttachedThread t_attached;

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Clears and logs an exception left by a lookup or a call, naming what was asked for.
bool failedWithException(JNIEnv* env, const std::string& classPath, const std::string& method,
                         const std::string& signature, const char* what) {
    auto thrown = JniJavaHost::takeException(env);
    if (!thrown) return false;
    logTagged(LogLevel::Warning, "bridge", "%s.%s %s %s %s", classPath.c_str(), method.c_str(), signature.c_str(), what,
              thrown->c_str());
    return true;
}

// Releases the local references of a call when it leaves, on every path.
class LocalRefs {
public:
    explicit LocalRefs(JNIEnv* env) : m_env(env) {}
    LocalRefs(const LocalRefs&) = delete;
    LocalRefs& operator=(const LocalRefs&) = delete;
    ~LocalRefs() {
        for (jobject ref : m_refs) m_env->DeleteLocalRef(ref);
    }
    template <typename T>
    T keep(T ref) {
        if (ref) m_refs.push_back(ref);
        return ref;
    }

private:
    JNIEnv* m_env;
    std::vector<jobject> m_refs;
};

} // namespace

JniJavaHost::JniJavaHost(JavaVM* vm) : m_vm(vm) {}

JNIEnv* JniJavaHost::environment() {
    if (!m_vm) return nullptr;
    void* env = nullptr;
    jint status = m_vm->GetEnv(&env, kJniVersion);
    if (status == JNI_OK) return static_cast<JNIEnv*>(env);
    if (status != JNI_EDETACHED) {
        logTagged(LogLevel::Error, "bridge", "the JVM gives no environment (status %d)", static_cast<int>(status));
        return nullptr;
    }
    // The thread shows in the JVM under the game's name.
    std::string threadName = appIdentity().name + "-native";
    JavaVMAttachArgs attach{kJniVersion, threadName.data(), nullptr};
    if (m_vm->AttachCurrentThread(&env, &attach) != JNI_OK) {
        logTagged(LogLevel::Error, "bridge", "the JVM refuses to attach this thread");
        return nullptr;
    }
    t_attached.vm = m_vm;
    return static_cast<JNIEnv*>(env);
}

std::optional<std::string> JniJavaHost::readString(JNIEnv* env, jstring text) {
    if (!text) return std::nullopt;
    // The length in modified UTF-8 bytes; a NUL inside the text is two bytes, so the buffer
    // has no NUL before its end.
    jsize bytes = env->GetStringUTFLength(text);
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars) {
        takeException(env); // out of memory
        return std::nullopt;
    }
    std::string result = JavaBridge::fromModifiedUtf8(std::string_view(chars, static_cast<std::size_t>(bytes)));
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

std::optional<std::string> JniJavaHost::takeException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return std::nullopt;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string description = "an exception";
    if (!thrown) return description;
    LocalRefs refs(env);
    refs.keep(thrown);
    jclass type = refs.keep(env->GetObjectClass(thrown));
    jmethodID toString = env->GetMethodID(type, "toString", "()Ljava/lang/String;");
    if (!toString) {
        env->ExceptionClear();
        return description;
    }
    auto text = refs.keep(static_cast<jstring>(env->CallObjectMethod(thrown, toString)));
    if (env->ExceptionCheck()) {
        // A toString that throws itself: the first exception is what counts.
        env->ExceptionClear();
        return description;
    }
    if (auto read = readString(env, text)) description = *read;
    return description;
}

jclass JniJavaHost::findClass(JNIEnv* env, const std::string& classPath) {
    jclass found = env->FindClass(classPath.c_str());
    if (!found || env->ExceptionCheck()) {
        // NoClassDefFoundError, or a static initialiser that failed.
        env->ExceptionClear();
        if (found) env->DeleteLocalRef(found);
        return nullptr;
    }
    return found;
}

std::pair<jclass, jmethodID> JniJavaHost::findStaticMethod(JNIEnv* env, const std::string& classPath,
                                                           const std::string& method, const std::string& signature) {
    if (hasNul(method) || hasNul(signature)) return {nullptr, nullptr};
    jclass type = findClass(env, classPath);
    if (!type) return {nullptr, nullptr};
    // Looking up a static method initialises the class; a missing method leaves a
    // NoSuchMethodError, a failing initialiser an ExceptionInInitializerError.
    jmethodID id = env->GetStaticMethodID(type, method.c_str(), signature.c_str());
    if (!id || env->ExceptionCheck()) {
        env->ExceptionClear();
        env->DeleteLocalRef(type);
        return {nullptr, nullptr};
    }
    return {type, id};
}

bool JniJavaHost::hasStaticMethod(const std::string& classPath, const std::string& method,
                                  const std::string& signature) {
    JNIEnv* env = environment();
    if (!env) return false;
    if (env->ExceptionCheck()) {
        // An exception of the caller's own is pending: no JNI call may be made until its
        // owner handles it, and clearing it here would hide it.
        logTagged(LogLevel::Warning, "bridge", "%s.%s: not looked up, an exception is already pending",
                  classPath.c_str(), method.c_str());
        return false;
    }
    auto [type, id] = findStaticMethod(env, classPath, method, signature);
    if (!type) return false;
    env->DeleteLocalRef(type);
    return true;
}

std::optional<JavaValue> JniJavaHost::callStatic(const std::string& classPath, const std::string& method,
                                                 const std::string& signature, const JavaSignature& parsed,
                                                 const std::vector<JavaValue>& args) {
    if (args.size() != parsed.parameters.size()) return std::nullopt;
    JNIEnv* env = environment();
    if (!env) return std::nullopt;
    if (env->ExceptionCheck()) {
        logTagged(LogLevel::Warning, "bridge", "%s.%s: not called, an exception is already pending", classPath.c_str(),
                  method.c_str());
        return std::nullopt;
    }
    LocalRefs refs(env);
    auto [type, id] = findStaticMethod(env, classPath, method, signature);
    refs.keep(type);
    if (!type) return std::nullopt;

    std::vector<jvalue> values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const JavaValue& arg = args[i];
        jvalue& value = values[i];
        switch (parsed.parameters[i]) {
        case JavaType::Boolean: value.z = std::get<bool>(arg) ? JNI_TRUE : JNI_FALSE; break;
        case JavaType::Int: value.i = std::get<int>(arg); break;
        case JavaType::Long:
            value.j = std::holds_alternative<int>(arg) ? std::get<int>(arg) : std::get<std::int64_t>(arg);
            break;
        case JavaType::Float: value.f = std::get<float>(arg); break;
        case JavaType::Double:
            value.d = std::holds_alternative<float>(arg) ? std::get<float>(arg) : std::get<double>(arg);
            break;
        case JavaType::String: {
            std::string text = JavaBridge::toModifiedUtf8(std::get<std::string>(arg));
            value.l = refs.keep(env->NewStringUTF(text.c_str()));
            if (!value.l || env->ExceptionCheck()) {
                failedWithException(env, classPath, method, signature, "could not pass its text:");
                return std::nullopt;
            }
            break;
        }
        case JavaType::Void: return std::nullopt; // no parameter is void; the parser refuses it
        }
    }

    // Output the native side wrote to standard output comes before the Java side's.
    std::fflush(stdout);
    const jvalue* argv = values.data();
    std::optional<JavaValue> result;
    switch (parsed.result) {
    case JavaType::Void:
        env->CallStaticVoidMethodA(type, id, argv);
        result = std::monostate{};
        break;
    case JavaType::Boolean: result = env->CallStaticBooleanMethodA(type, id, argv) == JNI_TRUE; break;
    case JavaType::Int: result = static_cast<int>(env->CallStaticIntMethodA(type, id, argv)); break;
    case JavaType::Long: result = static_cast<std::int64_t>(env->CallStaticLongMethodA(type, id, argv)); break;
    case JavaType::Float: result = static_cast<float>(env->CallStaticFloatMethodA(type, id, argv)); break;
    case JavaType::Double: result = static_cast<double>(env->CallStaticDoubleMethodA(type, id, argv)); break;
    case JavaType::String: {
        auto text = refs.keep(static_cast<jstring>(env->CallStaticObjectMethodA(type, id, argv)));
        if (failedWithException(env, classPath, method, signature, "threw")) return std::nullopt;
        if (!text) {
            logTagged(LogLevel::Warning, "bridge", "%s.%s %s answered null", classPath.c_str(), method.c_str(),
                      signature.c_str());
            return std::nullopt;
        }
        result = readString(env, text);
        return result;
    }
    }
    if (failedWithException(env, classPath, method, signature, "threw")) return std::nullopt;
    return result;
}

} // namespace engine
