// The Java host over real JNI: static methods of classes in the JVM that loaded (or was created
// by) the process. Each lookup finds the class by its slash-separated path and the method by
// name and signature; each call converts the values, calls, and checks for a Java exception
// afterwards. An exception (thrown by the method, or left by a failed lookup) is logged
// briefly, cleared and turns the call into a failure, so the thread can go on making JNI calls.
// Local references (the class, string arguments, a returned string) are released before the
// call returns, so any number of calls from one native frame hold no references.
//
// A thread that is not attached to the JVM is attached on its first call and detached again
// when it ends. Threads attached by someone else are left as they are.
#pragma once

#include <jni.h>

#include <optional>
#include <string>

#include "engine/platform/JavaHost.h"

namespace engine {

class JniJavaHost : public JavaHost {
public:
    explicit JniJavaHost(JavaVM* vm);
    const char* name() const override { return "jni"; }
    bool hasStaticMethod(const std::string& classPath, const std::string& method,
                         const std::string& signature) override;
    std::optional<JavaValue> callStatic(const std::string& classPath, const std::string& method,
                                        const std::string& signature, const JavaSignature& parsed,
                                        const std::vector<JavaValue>& args) override;

    JavaVM* vm() const { return m_vm; }
    // The calling thread's environment, attaching the thread when needed; nullptr when the
    // JVM refuses.
    JNIEnv* environment();

    // Java string to standard UTF-8 (through modified UTF-8); nothing for a null string or
    // when the JVM cannot hand the characters over (the exception is cleared).
    static std::optional<std::string> readString(JNIEnv* env, jstring text);
    // Clears a pending exception. Its description ("java.lang.IllegalStateException: ...")
    // when there was one.
    static std::optional<std::string> takeException(JNIEnv* env);

private:
    // The class as a local reference, or nullptr (lookup exception cleared).
    jclass findClass(JNIEnv* env, const std::string& classPath);
    // The class and method, or {nullptr, nullptr}; the class reference is the caller's to
    // release.
    std::pair<jclass, jmethodID> findStaticMethod(JNIEnv* env, const std::string& classPath, const std::string& method,
                                                  const std::string& signature);

    JavaVM* m_vm;
};

} // namespace engine
