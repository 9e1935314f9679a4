// The promotion feed fetcher. It requests the banner feed and the more-apps feed, keeps
// their element values in the key-value store and downloads their pictures into the
// writable folder, so a promotion display can show them later without a network.
//
// A feed is skipped while its skip flag ("downloadBigBanner" / "downloadmoreapps") is true;
// the flag turns true only when every picture of the feed has arrived, and a failed picture
// clears the flag of the feed it belongs to, so the next request fetches that feed again.
// All call-backs run on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Downloader.h"
#include "engine/io/HttpClient.h"
#include "game/promotion_kit/PromotionSettings.h"

namespace salon {

class Promotion {
public:
    enum class Feed { Banner, MoreApps };

    // What became of one feed in this object's life (the last request of it).
    struct FeedReport {
        bool requested = false; // a request was sent
        bool skipped = false;   // its skip flag was set, so nothing was sent
        bool fetched = false;   // the feed text arrived and was stored
        int pictures = 0;       // picture downloads started
        int arrived = 0;
        int failed = 0;
        std::vector<std::string> problems;
        // The feed arrived and named pictures, and every one of them arrived.
        bool complete() const { return fetched && pictures > 0 && arrived == pictures; }
    };

    explicit Promotion(PromotionSettings settings = PromotionSettings::fromBuild());
    ~Promotion();
    Promotion(const Promotion&) = delete;
    Promotion& operator=(const Promotion&) = delete;

    // Requests the banner feed, unless its skip flag is set, its address is empty or it is
    // already being fetched.
    void callForLinks();
    // The same for the more-apps feed.
    void callforMoreApps();

    void onHttpRequestCompletedBigBanner(engine::HttpClient* client, const engine::HttpResponse& response);
    void onHttpRequestCompletedMoreApps(engine::HttpClient* client, const engine::HttpResponse& response);

    // The values of every element "<tag ...>value</tag" in document order. The opening text
    // is matched as a prefix ("link" also matches "<linkage>"); values are kept exactly as
    // they stand; a value with no closing text runs to the end of the document.
    static std::vector<std::string> getData(std::string_view document, std::string_view tag);

    // One download task per picture into the writable folder; the folder name is not used.
    void downloadImageFromUrlForNewClient(const std::vector<std::string>& urls, const std::vector<std::string>& names,
                                          const std::string& folder);
    void downloadImageMoreAppFromUrl(const std::vector<std::string>& urls, const std::vector<std::string>& names,
                                     const std::string& folder);

    // True while a feed request or a picture download has not ended.
    bool isBusy() const;
    const FeedReport& report(Feed feed) const { return m_feeds[index(feed)].report; }
    int finishedTaskCount() const { return m_finishedTasks; }
    const PromotionSettings& settings() const { return m_settings; }

    // The lists of the last feeds received.
    const std::vector<std::string>& portraits() const { return m_portrait; }
    const std::vector<std::string>& landscapes() const { return m_landscape; }
    const std::vector<std::string>& bannerLinks() const { return m_bannerLink; }
    const std::vector<std::string>& bannerShowAd() const { return m_bannerShowAd; }
    const std::vector<std::string>& moreAppsNames() const { return m_moreName; }
    const std::vector<std::string>& moreAppsImages() const { return m_moreImage; }
    const std::vector<std::string>& moreAppsLinks() const { return m_moreLink; }
    const std::vector<std::string>& moreAppsShowAd() const { return m_moreShowAd; }

private:
    enum class PictureState { Pending, Arrived, Failed };
    struct FeedState {
        FeedReport report;
        bool requestInFlight = false;
        std::vector<PictureState> pictures; // of the last download batch, by index
    };
    struct TaskRef {
        Feed feed;
        int index;
    };

    static std::size_t index(Feed feed) { return feed == Feed::Banner ? 0 : 1; }
    // The feed handlers' work, inside one store batch.
    void storeBannerFeed(const engine::HttpResponse& response);
    void storeMoreAppsFeed(const engine::HttpResponse& response);
    // Removes the name and link keys from this index on that an earlier, longer feed left.
    void removeEntriesFrom(std::size_t first);
    FeedState& state(Feed feed) { return m_feeds[index(feed)]; }
    void request(Feed feed);
    void startDownloads(Feed feed, const std::vector<std::string>& urls, const std::vector<std::string>& names);
    void onTaskSuccess(const engine::DownloadTask& task);
    void onTaskError(const engine::DownloadTask& task, const std::string& reason);

    PromotionSettings m_settings;
    std::shared_ptr<engine::Downloader> m_downloader;
    // Held while this object lives; the HTTP client's call-backs check it first.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_finishedTasks = 0;
    FeedState m_feeds[2];
    std::map<std::uint64_t, TaskRef> m_tasks;

    std::vector<std::string> m_portrait, m_landscape, m_bannerLink, m_bannerShowAd;
    std::vector<std::string> m_moreName, m_moreImage, m_moreLink, m_moreShowAd;
};

} // namespace salon
