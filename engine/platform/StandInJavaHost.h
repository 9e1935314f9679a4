// The Java side when there is no JVM (desktop, headless, tests): the host activity's static
// methods answer like an idle phone — no ad is ever ready, the device id is fixed, the ad
// calls do nothing, the language is the environment's locale (LC_ALL, LC_MESSAGES, LANG).
// Tests and scripts can change an answer (an ad that is ready) or add a method.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/platform/JavaHost.h"

namespace engine {

class StandInJavaHost : public JavaHost {
public:
    static constexpr const char* kDeviceId = "desktop-0000";

    StandInJavaHost();
    const char* name() const override { return "stand-in"; }
    bool hasStaticMethod(const std::string& classPath, const std::string& method,
                         const std::string& signature) override;
    std::optional<JavaValue> callStatic(const std::string& classPath, const std::string& method,
                                        const std::string& signature, const JavaSignature& parsed,
                                        const std::vector<JavaValue>& args) override;

    // Adds or replaces a method (any class) that always answers `answer`.
    void setAnswer(const std::string& method, const std::string& signature, JavaValue answer);
    void removeMethod(const std::string& method, const std::string& signature);
    // How often a method was called since the host was made.
    int callCount(const std::string& method) const;

private:
    std::map<std::pair<std::string, std::string>, JavaValue> m_methods;
    std::map<std::string, int> m_calls;
};

} // namespace engine
