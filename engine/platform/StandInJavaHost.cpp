// The idle-phone stand-in for the Java side.
#include "engine/platform/StandInJavaHost.h"

#include "engine/platform/Platform.h"

namespace engine {
// Answers calls from a table keyed by method name and signature, filled here and altered by
// setAnswer and removeMethod. Class path and arguments play no part in the answer. The locale is
// read once, at construction, so a later change to the environment does not show.
StandInJavaHost::StandInJavaHost() {
    m_methods[{"getUniqueID", "()Ljava/lang/String;"}] = std::string(kDeviceId);
    m_methods[{"loadAd", "(I)V"}] = std::monostate{};
    m_methods[{"showAd", "(I)V"}] = std::monostate{};
    m_methods[{"hideAd", "(I)V"}] = std::monostate{};
    m_methods[{"isUnityAdsReady", "()Z"}] = false;
    m_methods[{"showUnityAds", "(I)V"}] = std::monostate{};
    m_methods[{"isChartboostAdsReady", "()Z"}] = false;
    // The phone answers with its default locale; here the environment's stands for it.
    m_methods[{"getLanguage", "()Ljava/lang/String;"}] = Platform::environmentLocale();
}

bool StandInJavaHost::hasStaticMethod(const std::string& /*classPath*/, const std::string& method,
                                      const std::string& signature) {
    return m_methods.count({method, signature}) > 0;
}

std::optional<JavaValue> StandInJavaHost::callStatic(const std::string& /*classPath*/, const std::string& method,
                                                     const std::string& signature, const JavaSignature&,
                                                     const std::vector<JavaValue>&) {
    auto it = m_methods.find({method, signature});
    if (it == m_methods.end()) return std::nullopt;
    // Counted by name alone, so overloads share one count, and only after the lookup succeeds. The
    // count outlives removeMethod.
    ++m_calls[method];
    return it->second;
}

void StandInJavaHost::setAnswer(const std::string& method, const std::string& signature, JavaValue answer) {
    m_methods[{method, signature}] = std::move(answer);
}

void StandInJavaHost::removeMethod(const std::string& method, const std::string& signature) {
    m_methods.erase({method, signature});
}

int StandInJavaHost::callCount(const std::string& method) const {
    auto it = m_calls.find(method);
    // Uses find because operator[] would insert an entry and cannot be used in a const method.
    return it == m_calls.end() ? 0 : it->second;
}

} // namespace engine
