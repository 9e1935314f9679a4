// The promotion settings compiled into the build.
#include "game/promotion_kit/PromotionSettings.h"

#include "promotion/PromotionBuildSettings.h"

namespace salon {

// Gathers the two build addresses and the literal transfer limits into one value returned by copy.
PromotionSettings PromotionSettings::fromBuild() {
    PromotionSettings settings;
    settings.bannerUrl = kPromotionBannerUrl;
    settings.moreAppsUrl = kPromotionMoreAppsUrl;
    settings.feedLimits.connectTimeoutSeconds = 4;
    settings.feedLimits.totalTimeoutSeconds = 30;
    settings.feedLimits.lowSpeedBytesPerSecond = 1;
    settings.feedLimits.lowSpeedSeconds = 10;
    settings.feedLimits.maxBodyBytes = 256 * 1024;
    // Copied once the feed limits are complete, so pictures inherit the 30 s total and the
    // low-speed pair; only the two fields set below differ.
    settings.pictureLimits = settings.feedLimits;
    settings.pictureLimits.connectTimeoutSeconds = 10;
    settings.pictureLimits.maxBodyBytes = 4 * 1024 * 1024;
    return settings;
}

} // namespace salon
