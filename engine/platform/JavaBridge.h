// The game's way to the Java side of the app: static methods looked up by JNI class path
// (slashes: "org/example/app/MainActivity"), method name and JNI signature, called with a
// small list of values. Every call is written to the trace as a "bridge" event. A method that
// cannot be found, arguments that do not fit the signature or a failed call give the failure
// value of the call (nothing, false, 0, no text) and a log line; never a crash.
//
// With no JVM in the process the calls go to StandInJavaHost; the JNI backend replaces it
// with setHost() when the library is loaded by a JVM.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/JavaHost.h"

namespace engine {

class JavaBridge {
public:
    static JavaBridge& instance();
    // nullptr installs a new stand-in.
    void setHost(std::unique_ptr<JavaHost> host);
    JavaHost& host() { return *m_host; }

    // The lookup step alone: whether the host has that static method (and the signature parses).
    bool hasStaticMethod(std::string_view classPath, std::string_view method, std::string_view signature);

    // Lookup and call. The value, or nothing when the method is missing or the call failed.
    std::optional<JavaValue> callStatic(std::string_view classPath, std::string_view method, std::string_view signature,
                                        const std::vector<JavaValue>& args = {});
    // Typed forms for the common results; each expects a matching signature result.
    bool callStaticVoid(std::string_view classPath, std::string_view method, std::string_view signature,
                        const std::vector<JavaValue>& args = {}); // true when the call was made
    bool callStaticBool(std::string_view classPath, std::string_view method, std::string_view signature,
                        const std::vector<JavaValue>& args = {}); // false on failure
    int callStaticInt(std::string_view classPath, std::string_view method, std::string_view signature,
                      const std::vector<JavaValue>& args = {}); // 0 on failure
    std::optional<std::string> callStaticString(std::string_view classPath, std::string_view method,
                                                std::string_view signature, const std::vector<JavaValue>& args = {});

    // Java hands text over in "modified UTF-8" (NUL as two bytes, characters beyond U+FFFF as
    // two three-byte surrogates). These convert to and from standard UTF-8; bytes that form no
    // character become U+FFFD.
    static std::string fromModifiedUtf8(std::string_view text);
    static std::string toModifiedUtf8(std::string_view text);

    // A class path as JNI's class lookup takes it: slash-separated names, no dots or descriptor
    // characters (the JVM warns about those), nothing empty, no NUL. The bridge checks it before
    // any host sees the path, so a host never gets another.
    static bool isClassPath(std::string_view path);

private:
    JavaBridge();
    std::unique_ptr<JavaHost> m_host;
};

} // namespace engine
