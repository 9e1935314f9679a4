// What the Java bridge talks to: the Java side of the app. On the phone it is the JNI backend
// (a JVM in the process); elsewhere the in-process stand-in. Values cross as JavaValue; the
// bridge has checked them against the JNI signature before a host sees them. Text is standard
// UTF-8 on this side; the JNI backend converts with JavaBridge::toModifiedUtf8 / fromModifiedUtf8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// monostate is the "no value" of a void method.
using JavaValue = std::variant<std::monostate, bool, int, std::int64_t, float, double, std::string>;

enum class JavaType { Void, Boolean, Int, Long, Float, Double, String };

// A parsed JNI method signature such as "(ILjava/lang/String;)Z". Only the types the game's
// host methods use are understood: Z I J F D, java.lang.String and V (result only).
struct JavaSignature {
    std::vector<JavaType> parameters;
    JavaType result = JavaType::Void;

    static std::optional<JavaSignature> parse(std::string_view signature);
    // Whether `value` can be passed as / returned for `type` (an int passes as a long).
    static bool fits(const JavaValue& value, JavaType type);
};

class JavaHost {
public:
    virtual ~JavaHost() = default;
    virtual const char* name() const = 0;
    // Whether the class (JNI path with slashes) has a static method of that name and signature.
    virtual bool hasStaticMethod(const std::string& classPath, const std::string& method,
                                 const std::string& signature) = 0;
    // Calls it; nothing when the method is missing or the call failed (a Java exception,
    // cleared by the host). For a void method the value is monostate.
    virtual std::optional<JavaValue> callStatic(const std::string& classPath, const std::string& method,
                                                const std::string& signature, const JavaSignature& parsed,
                                                const std::vector<JavaValue>& args) = 0;
};

} // namespace engine
