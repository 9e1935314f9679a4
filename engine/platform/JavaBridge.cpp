// The Java bridge: signature parsing and argument checks, the call through the host, the
// trace event, and the text conversion between modified and standard UTF-8.
#include "engine/platform/JavaBridge.h"

#include "engine/base/Log.h"
#include "engine/base/TraceJson.h"
#include "engine/platform/StandInJavaHost.h"

namespace engine {
namespace {

// Takes a static Java method call through checks, host and trace, and converts text between the
// two forms of UTF-8. callStatic parses the signature, matches the arguments, asks the host for
// the method, calls it and checks the answer; the first problem found skips the steps after it and
// leaves no value. The typed forms unwrap that result. The converters share readSequence and
// appendUtf8. parseType takes one type off the front of the caller's view, so JavaSignature::parse
// can call it again and again on what is left.
std::optional<JavaType> parseType(std::string_view& s, bool resultPosition) {
    if (s.empty()) return std::nullopt;
    char c = s.front();
    s.remove_prefix(1);
    switch (c) {
    case 'Z': return JavaType::Boolean;
    case 'I': return JavaType::Int;
    case 'J': return JavaType::Long;
    case 'F': return JavaType::Float;
    case 'D': return JavaType::Double;
    case 'V':
        // Void is a result only, so "(V)V" is refused.
        if (resultPosition) return JavaType::Void;
        return std::nullopt;
    case 'L': {
        constexpr std::string_view kString = "java/lang/String;";
        // The 'L' is already gone, so the 17 characters up to and including the semicolon must
        // match. Any other object type refuses the whole signature.
        if (s.substr(0, kString.size()) != kString) return std::nullopt;
        s.remove_prefix(kString.size());
        return JavaType::String;
    }
    default: return std::nullopt;
    }
}

TraceJson::Json toJson(const JavaValue& value) {
    return std::visit(
        [](const auto& v) -> TraceJson::Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            // Through both conversions: any bytes that are not UTF-8 become U+FFFD, so the
            // trace line stays valid JSON.
            else if constexpr (std::is_same_v<T, std::string>)
                return TraceJson::Json(JavaBridge::fromModifiedUtf8(JavaBridge::toModifiedUtf8(v)));
            else return TraceJson::Json(v);
        },
        value);
}

// Does not check for surrogates, because toModifiedUtf8 needs them written as plain three-byte
// sequences: 0xD83D becomes ED A0 BD. Callers that want standard UTF-8 must replace them first.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// Reads one UTF-8 sequence of up to `maxBytes` bytes (3 for modified UTF-8); kReplacement
// and one byte consumed when the bytes form no character. Overlong forms are refused, except
// the two-byte NUL when `allowNulPair`.
std::uint32_t readSequence(std::string_view s, std::size_t& i, int maxBytes, bool allowNulPair) {
    // char may be signed, so without the cast a byte such as 0xC3 could turn negative and spoil
    // the comparisons and shifts.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    // The bounds check comes first, so a sequence cut off at the end of the text is never read
    // past it.
    auto cont = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(i + 1)) {
        std::uint32_t cp = ((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
        // C1 81 would decode to 0x41, which fits in one byte, so it is refused as overlong. C0 80
        // decodes to 0 and passes only with allowNulPair.
        if (cp >= 0x80 || (allowNulPair && cp == 0)) {
            i += 2;
            return cp;
        }
    } else if ((b0 & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
        std::uint32_t cp = ((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
        // Surrogates (0xD800 to 0xDFFF) pass this test; both converters deal with them after the
        // call.
        if (cp >= 0x800) {
            i += 3;
            return cp;
        }
    } else if (maxBytes >= 4 && (b0 & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
        std::uint32_t cp = ((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                           (byte(i + 3) & 0x3Fu);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            i += 4;
            return cp;
        }
    }
    // One byte is consumed even on failure, so the callers' loops always advance. E2 82 41 gives
    // two replacements and then 'A', since the stray 82 is read again on its own.
    ++i;
    return kReplacement;
}

} // namespace

std::optional<JavaSignature> JavaSignature::parse(std::string_view s) {
    if (s.empty() || s.front() != '(') return std::nullopt;
    s.remove_prefix(1);
    JavaSignature sig;
    while (!s.empty() && s.front() != ')') {
        auto type = parseType(s, false);
        if (!type) return std::nullopt;
        sig.parameters.push_back(*type);
    }
    // The text ran out before the closing bracket, as in "(I".
    if (s.empty()) return std::nullopt;
    s.remove_prefix(1); // ')'
    auto result = parseType(s, true);
    // Anything left after the result type also refuses the signature, as in "()VI".
    if (!result || !s.empty()) return std::nullopt;
    sig.result = *result;
    return sig;
}

bool JavaSignature::fits(const JavaValue& value, JavaType type) {
    switch (type) {
    case JavaType::Void: return std::holds_alternative<std::monostate>(value);
    case JavaType::Boolean: return std::holds_alternative<bool>(value);
    case JavaType::Int: return std::holds_alternative<int>(value);
    // Nothing is converted here: the variant still holds an int, so code that reads a Long must
    // accept both alternatives. The same goes for a float where the type is Double.
    case JavaType::Long: return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<int>(value);
    case JavaType::Float: return std::holds_alternative<float>(value);
    case JavaType::Double: return std::holds_alternative<double>(value) || std::holds_alternative<float>(value);
    case JavaType::String: return std::holds_alternative<std::string>(value);
    }
    return false;
}

JavaBridge& JavaBridge::instance() {
    static JavaBridge bridge;
    return bridge;
}

JavaBridge::JavaBridge() : m_host(std::make_unique<StandInJavaHost>()) {}

void JavaBridge::setHost(std::unique_ptr<JavaHost> host) {
    // m_host is never left null, which the other methods rely on when they use it unchecked. The
    // previous host is destroyed here, so a reference obtained earlier from host() must not be
    // kept across this call.
    m_host = host ? std::move(host) : std::make_unique<StandInJavaHost>();
}

bool JavaBridge::isClassPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '.' || c == ';' || c == '[' || c == ' ' || c == '\0') return false;
        // Reading i + 1 stays in range because the path is already known not to end in a slash.
        if (c == '/' && path[i + 1] == '/') return false;
    }
    return true;
}

bool JavaBridge::hasStaticMethod(std::string_view classPath, std::string_view method, std::string_view signature) {
    if (!JavaSignature::parse(signature) || !isClassPath(classPath)) return false;
    return m_host->hasStaticMethod(std::string(classPath), std::string(method), std::string(signature));
}

std::optional<JavaValue> JavaBridge::callStatic(std::string_view classPath, std::string_view method,
                                                std::string_view signature, const std::vector<JavaValue>& args) {
    // Owned copies, because the host takes std::string and the log line needs terminated text,
    // which a string_view does not promise.
    std::string cls(classPath), name(method), sig(signature);
    std::optional<JavaValue> result;
    std::string problem;
    auto parsed = JavaSignature::parse(sig);
    if (!parsed) {
        problem = "bad signature";
    } else if (parsed->parameters.size() != args.size()) {
        problem = "expects " + std::to_string(parsed->parameters.size()) + " arguments, got " +
                  std::to_string(args.size());
    } else {
        // Stops at the first argument that does not fit; the message counts arguments from 1.
        for (std::size_t i = 0; i < args.size() && problem.empty(); ++i)
            if (!JavaSignature::fits(args[i], parsed->parameters[i]))
                problem = "argument " + std::to_string(i + 1) + " does not fit the signature";
    }
    // A path JNI would not take names no method, whatever the host.
    if (problem.empty() && (!isClassPath(cls) || !m_host->hasStaticMethod(cls, name, sig))) problem = "no such method";
    if (problem.empty()) {
        result = m_host->callStatic(cls, name, sig, *parsed, args);
        // An empty result means failure. A void method that succeeded still holds a value,
        // monostate.
        if (!result) problem = "the call failed";
        else if (!JavaSignature::fits(*result, parsed->result)) {
            problem = "the answer does not fit the signature";
            // Drops the mistyped answer, so callers see the same empty result as for a failed
            // call, although the Java method has already run.
            result.reset();
        }
    }
    if (!problem.empty())
        logTagged(LogLevel::Warning, "bridge", "%s.%s %s: %s", cls.c_str(), name.c_str(), sig.c_str(), problem.c_str());

    // Refused calls are traced too, with the arguments as given.
    if (Trace::enabled()) {
        TraceJson::Json list = TraceJson::Json::array();
        for (const JavaValue& a : args) list.push_back(toJson(a));
        TraceJson::Json event{{"class", cls}, {"method", name}, {"signature", sig}, {"args", list}};
        // A void success and a failure both show a null result; only the "error" key tells them
        // apart.
        event["result"] = result ? toJson(*result) : TraceJson::Json(nullptr);
        if (!problem.empty()) event["error"] = problem;
        TraceJson::emit("bridge", std::move(event));
    }
    return result;
}

bool JavaBridge::callStaticVoid(std::string_view classPath, std::string_view method, std::string_view signature,
                                const std::vector<JavaValue>& args) {
    return callStatic(classPath, method, signature, args).has_value();
}

bool JavaBridge::callStaticBool(std::string_view classPath, std::string_view method, std::string_view signature,
                                const std::vector<JavaValue>& args) {
    auto result = callStatic(classPath, method, signature, args);
    // get_if gives null when the answer holds another type, so using this form on a method that
    // returns an int makes the call and yields false.
    const bool* value = result ? std::get_if<bool>(&*result) : nullptr;
    return value && *value;
}

int JavaBridge::callStaticInt(std::string_view classPath, std::string_view method, std::string_view signature,
                              const std::vector<JavaValue>& args) {
    auto result = callStatic(classPath, method, signature, args);
    // A method with a 'J' result gives 0 here when the host answers with a 64-bit value, however
    // small.
    const int* value = result ? std::get_if<int>(&*result) : nullptr;
    return value ? *value : 0;
}

std::optional<std::string> JavaBridge::callStaticString(std::string_view classPath, std::string_view method,
                                                        std::string_view signature,
                                                        const std::vector<JavaValue>& args) {
    auto result = callStatic(classPath, method, signature, args);
    const std::string* value = result ? std::get_if<std::string>(&*result) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

std::string JavaBridge::fromModifiedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = readSequence(s, i, 3, true);
        // A surrogate pair written as two three-byte sequences.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Looks ahead on a copy of the index. If no low surrogate follows, only the high one
            // is replaced and the next pass reads the following sequence afresh.
            std::size_t j = i;
            std::uint32_t low = j < s.size() ? readSequence(s, j, 3, false) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i = j;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string JavaBridge::toModifiedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Standard UTF-8 has no two-byte NUL, so C0 80 in the input becomes two replacements.
        std::uint32_t cp = readSequence(s, i, 4, false);
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
        if (cp == 0) {
            // Keeps zero bytes out of the output, so a reader of terminated text does not stop
            // early.
            out += "\xC0\x80";
        } else if (cp >= 0x10000) {
            // The reverse of the pairing above: 0x1F600 leaves 0xF600, whose upper bits give D83D
            // and lower ten bits DE00, six bytes in place of four.
            std::uint32_t v = cp - 0x10000;
            appendUtf8(out, 0xD800 + (v >> 10));
            appendUtf8(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

} // namespace engine
