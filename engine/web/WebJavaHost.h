// The Java side's methods answered by the page. There is no advertising on the web: the ad calls
// do nothing (each is logged) and no ad is ever ready. The device id is a random one made on the
// first visit and kept with her data; the language is the browser's: the first of its languages
// that the game has words for, else its first.
#pragma once

#include <filesystem>
#include <string>

#include "engine/platform/StandInJavaHost.h"

namespace engine::web {

class WebJavaHost : public StandInJavaHost {
public:
    // The device id lives in `dataFolder`.
    explicit WebJavaHost(const std::filesystem::path& dataFolder);
    const char* name() const override { return "page"; }
    std::optional<JavaValue> callStatic(const std::string& classPath, const std::string& method,
                                        const std::string& signature, const JavaSignature& parsed,
                                        const std::vector<JavaValue>& args) override;

    // The id kept in the folder, made (and kept) when there is none or it is not one of ours.
    static std::string deviceId(const std::filesystem::path& dataFolder);
    // The first language tag whose language has a folder of words ("lang/<code>" among the
    // assets), else the first tag; "en" when the browser names none.
    static std::string bestLanguage(const std::vector<std::string>& tags);
};

} // namespace engine::web
