// The key-value store keys of the promotion kit, and the file names of its pictures. The
// per-picture keys are built from a fixed stem and the picture's index.
#pragma once

#include <string>

namespace salon::PromotionKeys {

// Skip flags: while true the feed is not requested again.
inline constexpr const char* kDownloadBigBanner = "downloadBigBanner";
inline constexpr const char* kDownloadMoreApps = "downloadmoreapps";
// The last feed text received ("NULL" after a failed picture of that feed).
inline constexpr const char* kBannerResponse = "rulesloadBiggerBannerResponce";
inline constexpr const char* kMoreAppsResponse = "rulesloadMoreAppResponce";
// The link a tap on the banner opens.
inline constexpr const char* kBannerLink = "BiggBannerlinkget0";

// The banner feed names two pictures: the portrait one (0) and the landscape one (1).
inline constexpr int kBannerPictures = 2;
// At most this many more-apps pictures are fetched.
inline constexpr int kMaxMoreAppsPictures = 11;

inline std::string bannerFile(int i) { return "gameName" + std::to_string(i) + ".jpg"; }
inline std::string bannerComplete(int i) { return "downloadComplete1gameName" + std::to_string(i); }
// The banner layer reads this name; it ends in ".png" although the file is a ".jpg".
inline std::string bannerPath(int i) { return "ImagePathgameName" + std::to_string(i) + ".png"; }

inline std::string moreAppsFile(int i) { return "moregameName" + std::to_string(i) + ".jpg"; }
inline std::string moreAppsName(int i) { return "moregameName" + std::to_string(i); }
inline std::string moreAppsLink(int i) { return "moregamelinkget" + std::to_string(i); }
inline std::string moreAppsComplete(int i) { return "downloadCompletemoregameName" + std::to_string(i); }
inline std::string moreAppsPath(int i) { return "ImagePathmoregameName" + std::to_string(i) + ".jpg"; }

} // namespace salon::PromotionKeys
