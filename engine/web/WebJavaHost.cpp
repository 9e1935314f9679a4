// The page's answers to the Java side's methods.
#include "engine/web/WebJavaHost.h"

#include <fstream>
#include <iterator>
#include <random>

#include "engine/base/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileUtils.h"
#include "engine/web/WebPage.h"

namespace engine::web {
namespace {
// An id is this prefix and 32 lowercase hex digits, 36 characters in all. Changing the prefix or
// the length makes ids already kept fail isOurId, and deviceId then replaces them.
constexpr const char* kIdFile = "device-id";
constexpr const char* kIdPrefix = "web-";
constexpr std::size_t kIdDigits = 32;

// The match is exact: a kept file with a line end after the id, or with uppercase digits, does not
// pass.
bool isOurId(const std::string& id) {
    if (id.size() != std::char_traits<char>::length(kIdPrefix) + kIdDigits || id.rfind(kIdPrefix, 0) != 0) return false;
    for (std::size_t i = std::char_traits<char>::length(kIdPrefix); i < id.size(); ++i)
        if (!((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) return false;
    return true;
}

// Any name but the two answered in the constructor counts as an ad call, so another answer added
// there needs its name here too, or its calls are logged as advertising.
bool isAdCall(const std::string& method) { return method != "getUniqueID" && method != "getLanguage"; }
} // namespace

std::string WebJavaHost::deviceId(const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = dataFolder / kIdFile;
    {
        // A file that is missing reads as empty text, which isOurId turns down, so a first visit
        // falls through to making an id. The block closes the stream before the same path is
        // written.
        std::ifstream in(path, std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (isOurId(kept)) return kept;
    }
    // The browser's random source (crypto.getRandomValues behind the device).
    std::random_device device;
    std::string id = kIdPrefix;
    static const char* hex = "0123456789abcdef";
    // The low four bits of each draw pick one digit: a draw of 43 gives 43 & 15 = 11, the digit b.
    for (std::size_t i = 0; i < kIdDigits; ++i) id += hex[device() & 15u];
    std::string reason;
    // A failed write is only logged. The new id still serves this run, but a later start that
    // finds no good file makes a different one.
    if (!AtomicFile::writeFile(path, id, reason))
        logTagged(LogLevel::Warning, "bridge", "the device id could not be kept: %s", reason.c_str());
    return id;
}

std::string WebJavaHost::bestLanguage(const std::vector<std::string>& tags) {
    for (const std::string& tag : tags) {
        // "pt-BR" gives "pt"; a tag without a separator is taken whole, as find_first_of then
        // returns npos.
        std::string code = tag.substr(0, tag.find_first_of("-_"));
        for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only two-letter codes are looked up, and the browser's whole tag is returned, not the
        // lowercased code.
        if (code.size() == 2 && FileUtils::instance().hasFolder("lang/" + code)) return tag;
    }
    return tags.empty() ? std::string("en") : tags.front();
}

WebJavaHost::WebJavaHost(const std::filesystem::path& dataFolder) {
    // Both answers are worked out once, here. bestLanguage looks for folders through FileUtils, so
    // the assets must be reachable before this host is made.
    setAnswer("getUniqueID", "()Ljava/lang/String;", deviceId(dataFolder));
    setAnswer("getLanguage", "()Ljava/lang/String;", bestLanguage(browserLanguages()));
}

std::optional<JavaValue> WebJavaHost::callStatic(const std::string& classPath, const std::string& method,
                                                 const std::string& signature, const JavaSignature& parsed,
                                                 const std::vector<JavaValue>& args) {
    if (isAdCall(method)) logTagged(LogLevel::Info, "bridge", "%s: no advertising in the page", method.c_str());
    return StandInJavaHost::callStatic(classPath, method, signature, parsed, args);
}

} // namespace engine::web
