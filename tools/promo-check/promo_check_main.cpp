// promo-check: fetches the promotion feeds once, on the engine's main loop and without a
// window, into a given writable folder, then lists the stored keys and pictures.
//   promo-check [--banner URL] [--more-apps URL] --data DIR
// Exit status: 0 when every requested feed arrived and all its pictures did, 1 otherwise,
// 2 on a bad command line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/UserDefault.h"
#include "engine/runtime/Director.h"
#include "game/app/Identity.h"
#include "game/promotion_kit/Promotion.h"
#include "game/promotion_kit/PromotionKeys.h"

namespace {
namespace fs = std::filesystem;
namespace keys = salon::PromotionKeys;

// Returns the exit status for a bad command line, so that main can end with "return usage(...)".
int usage(const char* problem) {
    std::fprintf(stderr, "promo-check: %s\nusage: promo-check [--banner URL] [--more-apps URL] --data DIR\n", problem);
    return 2;
}

// A store value as one line: text quoted with control bytes escaped, long text shortened.
std::string shown(engine::UserDefault& store, const std::string& key) {
    using Type = engine::UserDefault::ValueType;
    // The stored type picks the getter: bools and integers are printed bare, and whatever remains
    // is read as a string and quoted.
    const auto type = store.typeOf(key);
    if (type == Type::Bool) return store.getBool(key, false) ? "true" : "false";
    if (type == Type::Int) return std::to_string(store.getInt(key, 0));
    const std::string text = store.getString(key, "");
    std::string out = "\"";
    // Counts bytes of the stored text, not of the output, where one byte can take four characters.
    // A text of 250 bytes shows its first 100, then " ... (250 bytes)".
    const std::size_t limit = 100;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        // The unsigned type matters: where char is signed, bytes from 0x80 up would turn negative
        // and print as eight hex digits. With it, the UTF-8 bytes of an accented e print as
        // \xc3\xa9.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    out += "\"";
    if (text.size() > limit) out += " ... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// Lists the keys whose number is fixed in advance. The names and links of the more-apps feed have
// no such bound here, so main walks those by index.
std::vector<std::string> kitKeys() {
    std::vector<std::string> names = {keys::kDownloadBigBanner, keys::kDownloadMoreApps, keys::kBannerResponse,
                                      keys::kMoreAppsResponse, keys::kBannerLink};
    for (int i = 0; i < keys::kBannerPictures; ++i) {
        names.push_back(keys::bannerComplete(i));
        names.push_back(keys::bannerPath(i));
    }
    for (int i = 0; i < keys::kMaxMoreAppsPictures; ++i) {
        names.push_back(keys::moreAppsComplete(i));
        names.push_back(keys::moreAppsPath(i));
    }
    return names;
}

void printReport(const char* name, const salon::Promotion::FeedReport& report) {
    if (report.complete()) {
        std::printf("%s feed: complete, %d of %d pictures\n", name, report.arrived, report.pictures);
        return;
    }
    std::printf("%s feed: FAILED (%s, %d of %d pictures)\n", name, report.fetched ? "fetched" : "not fetched",
                report.arrived, report.pictures);
    // Covers the failure that would otherwise give no reason: the feed arrived, yet it has neither
    // pictures nor problems to list.
    if (report.fetched && report.pictures == 0 && report.problems.empty())
        std::printf("  - the feed names no pictures\n");
    for (const auto& problem : report.problems) std::printf("  - %s\n", problem.c_str());
}
} // namespace

int main(int argc, char** argv) {
    // The build's addresses are the starting point and the options replace them. An empty value,
    // as in --banner "", switches that feed off.
    salon::PromotionSettings settings = salon::PromotionSettings::fromBuild();
    std::string data;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: promo-check [--banner URL] [--more-apps URL] --data DIR\n");
            return 0;
        }
        // The name is checked before the value, so a mistyped last option is reported as unknown
        // and not as lacking a value.
        if (arg != "--banner" && arg != "--more-apps" && arg != "--data")
            return usage(("unknown option " + arg).c_str());
        if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
        // Steps past the value, which is taken as it stands even if it begins with "--".
        const std::string value = argv[++i];
        if (arg == "--banner") settings.bannerUrl = value;
        else if (arg == "--more-apps") settings.moreAppsUrl = value;
        else data = value;
    }
    if (data.empty()) return usage("--data DIR is required");
    if (settings.bannerUrl.empty() && settings.moreAppsUrl.empty())
        return usage("no feed address: give --banner or --more-apps");

    std::error_code ec;
    fs::create_directories(data, ec);
    // This test decides, not the error code above: a folder that already existed is as good as a
    // new one.
    if (!fs::is_directory(data)) {
        std::fprintf(stderr, "promo-check: %s is not a folder that can be made\n", data.c_str());
        return 1;
    }
    // Line buffering is asked for so that progress shows line by line when the output goes to a
    // pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The salon's store file in that folder, as the game itself names it.
    engine::setAppIdentity(salon::identity());
    // The folder and the store are set up before the Promotion is made, and the picture list
    // further down looks in the same folder.
    engine::FileUtils::instance().setWritableFolder(data);
    auto& store = engine::UserDefault::instance();
    store.openAt(data);
    // As the game's launch does: both skip flags false, so this run fetches again.
    store.setBool(keys::kDownloadBigBanner, false);
    store.setBool(keys::kDownloadMoreApps, false);

    auto& director = engine::Director::instance();
    const bool wantBanner = !settings.bannerUrl.empty();
    const bool wantMoreApps = !settings.moreAppsUrl.empty();
    // Room for one feed and one picture at their full time limits, plus 15 seconds. Limits of 20
    // and 40 seconds would give 75.
    const auto limit = std::chrono::seconds(settings.feedLimits.totalTimeoutSeconds +
                                            settings.pictureLimits.totalTimeoutSeconds + 15);
    bool complete = true;
    {
        // The inner block destroys the Promotion before the HTTP client, director and store are
        // shut down below it.
        salon::Promotion promotion(settings);
        if (wantBanner) std::printf("banner feed: %s\n", settings.bannerUrl.c_str());
        if (wantMoreApps) std::printf("more-apps feed: %s\n", settings.moreAppsUrl.c_str());
        // Both feeds are started before the loop, so they share one wait and one time limit.
        if (wantBanner) promotion.callForLinks();
        if (wantMoreApps) promotion.callforMoreApps();

        // The steady clock is not moved by changes to the system time, so the limit measures real
        // waiting.
        const auto start = std::chrono::steady_clock::now();
        bool timedOut = false;
        while (promotion.isBusy()) {
            // Each pass moves engine time on by a fixed 1/30 second, though the pass itself may
            // last little more than the 5 ms sleep. Engine time can so run ahead of real time,
            // which is why the limit does not count frames.
            director.tick(1.0f / 30.0f);
            if (std::chrono::steady_clock::now() - start > limit) {
                timedOut = true;
                break;
            }
            // Keeps the loop from using a whole processor core while it waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("ran %ld frames\n", director.frameNumber());

        std::printf("keys:\n");
        for (const auto& key : kitKeys())
            if (store.has(key)) std::printf("  %s = %s\n", key.c_str(), shown(store, key).c_str());
        // Stops at the first index that has neither a name nor a link. With entries at 0, 1 and 3
        // it ends at 2 and does not show 3; an entry with only one of the two is still shown.
        for (int i = 0;; ++i) {
            const std::string name = keys::moreAppsName(i), link = keys::moreAppsLink(i);
            if (!store.has(name) && !store.has(link)) break;
            if (store.has(name)) std::printf("  %s = %s\n", name.c_str(), shown(store, name).c_str());
            if (store.has(link)) std::printf("  %s = %s\n", link.c_str(), shown(store, link).c_str());
        }
        std::printf("pictures:\n");
        std::vector<std::string> files;
        for (int i = 0; i < keys::kBannerPictures; ++i) files.push_back(keys::bannerFile(i));
        for (int i = 0; i < keys::kMaxMoreAppsPictures; ++i) files.push_back(keys::moreAppsFile(i));
        // Lists what is in the folder now, whichever run put it there. The result does not depend
        // on this list but on the reports below.
        for (const auto& file : files) {
            const fs::path path = fs::path(data) / file;
            if (fs::is_regular_file(path, ec))
                std::printf("  %s %ju bytes\n", file.c_str(), static_cast<std::uintmax_t>(fs::file_size(path, ec)));
        }

        if (wantBanner) {
            printReport("banner", promotion.report(salon::Promotion::Feed::Banner));
            // Once false, the value stays false, so one good feed cannot hide a failed one. A feed
            // that was not asked for does not count.
            complete = complete && promotion.report(salon::Promotion::Feed::Banner).complete();
        }
        if (wantMoreApps) {
            printReport("more-apps", promotion.report(salon::Promotion::Feed::MoreApps));
            complete = complete && promotion.report(salon::Promotion::Feed::MoreApps).complete();
        }
        // Running out of time fails the run whatever the reports say.
        if (timedOut) {
            std::printf("gave up waiting after %lld s\n", static_cast<long long>(limit.count()));
            complete = false;
        }
    }
    engine::HttpClient::instance().shutdown();
    director.reset();
    store.close();
    // The last line and the exit status come from the same value, so a script can go by either.
    std::printf("result: %s\n", complete ? "ok" : "FAILED");
    return complete ? 0 : 1;
}
