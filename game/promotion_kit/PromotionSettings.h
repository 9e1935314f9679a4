// Where the promotion feeds live and how long and how large their transfers may be. The two
// addresses are build settings (empty unless the build names them); an empty address sends
// nothing.
#pragma once

#include <string>

#include "engine/io/Http.h"

namespace salon {

struct PromotionSettings {
    std::string bannerUrl;
    std::string moreAppsUrl;
    // Feeds: 4 s to connect, 30 s in all, 256 KB at most.
    engine::HttpLimits feedLimits;
    // Pictures: 30 s in all, 4 MB at most each.
    engine::HttpLimits pictureLimits;

    // The addresses the build names, with the production limits.
    static PromotionSettings fromBuild();
};

} // namespace salon
