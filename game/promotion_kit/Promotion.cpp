// The promotion feed fetcher: requests, feed parsing, stored keys and picture downloads.
#include "game/promotion_kit/Promotion.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/promotion_kit/PromotionKeys.h"

namespace salon {
namespace keys = PromotionKeys;
using engine::UserDefault;

namespace {
// True under this key makes request() return before it sends anything. onTaskSuccess writes it
// once all pictures of the batch have arrived; a newly stored feed or a failed picture writes
// false again.
const char* skipFlag(Promotion::Feed feed) {
    return feed == Promotion::Feed::Banner ? keys::kDownloadBigBanner : keys::kDownloadMoreApps;
}
const char* responseKey(Promotion::Feed feed) {
    return feed == Promotion::Feed::Banner ? keys::kBannerResponse : keys::kMoreAppsResponse;
}
const char* feedName(Promotion::Feed feed) { return feed == Promotion::Feed::Banner ? "banner" : "more-apps"; }
// The index is the picture's place in its batch: for the banner 0 is the portrait picture and 1
// the landscape one, for more-apps it is the place in the feed's image list.
std::string completeKey(Promotion::Feed feed, int i) {
    return feed == Promotion::Feed::Banner ? keys::bannerComplete(i) : keys::moreAppsComplete(i);
}
std::string pathKey(Promotion::Feed feed, int i) {
    return feed == Promotion::Feed::Banner ? keys::bannerPath(i) : keys::moreAppsPath(i);
}
} // namespace

// m_downloader is built from m_settings, not from the moved-from parameter, so m_settings must
// stay declared before m_downloader: members are initialised in the order of their declaration.
Promotion::Promotion(PromotionSettings settings)
    : m_settings(std::move(settings)), m_downloader(engine::Downloader::create(m_settings.pictureLimits)) {
    // One pair of call-backs for both feeds: each task is traced back to its own feed.
    m_downloader->setOnFileTaskSuccess([this](const engine::DownloadTask& task) { onTaskSuccess(task); });
    m_downloader->setOnTaskError(
        [this](const engine::DownloadTask& task, const std::string& reason) { onTaskError(task, reason); });
}

Promotion::~Promotion() {
    // Unfinished downloads are cancelled and their worker joined before the members go.
    m_downloader->cancelAll();
}

// A feed is busy from the sending of its request until its last picture has left Pending. A failed
// picture does not keep it busy, so a feed that is not busy may still be incomplete.
bool Promotion::isBusy() const {
    for (const auto& feed : m_feeds) {
        if (feed.requestInFlight) return true;
        if (std::find(feed.pictures.begin(), feed.pictures.end(), PictureState::Pending) != feed.pictures.end())
            return true;
    }
    return false;
}

void Promotion::callForLinks() { request(Feed::Banner); }
void Promotion::callforMoreApps() { request(Feed::MoreApps); }

// Checks run from the cheapest answer on: feed already complete, no address set, fetch still
// running. Only a request that passes all three resets the report and the picture states.
void Promotion::request(Feed feed) {
    FeedState& fs = state(feed);
    if (UserDefault::instance().getBool(skipFlag(feed), false)) {
        // Only this mark changes; the other fields of the report keep what the last fetch left in
        // them.
        fs.report.skipped = true;
        return;
    }
    const std::string& url = feed == Feed::Banner ? m_settings.bannerUrl : m_settings.moreAppsUrl;
    if (url.empty()) return;
    // One fetch of a feed at a time: a second batch would write the same picture files.
    const bool downloading = std::find(fs.pictures.begin(), fs.pictures.end(), PictureState::Pending) !=
                             fs.pictures.end();
    // The two conditions cover the two halves of a fetch: requestInFlight until the answer comes,
    // Pending pictures from then until the last download ends.
    if (fs.requestInFlight || downloading) return;

    fs.report = FeedReport{};
    fs.report.requested = true;
    fs.requestInFlight = true;
    // Old states go now, so a request that fails leaves an empty list and not the results of the
    // batch before.
    fs.pictures.clear();

    engine::HttpRequest request;
    request.setRequestType(engine::HttpRequest::Type::Get);
    request.setUrl(url);
    request.setTag("Get Response");
    std::weak_ptr<int> alive = m_alive;
    request.setResponseCallback([this, alive, feed](engine::HttpClient* client, const engine::HttpResponse& response) {
        // The call-back holds a bare `this`, and the destructor cancels downloads but not this
        // request. The weak pointer tells whether the object still lives, so it must be tested
        // before any member is touched.
        if (alive.expired()) return;
        if (feed == Feed::Banner) onHttpRequestCompletedBigBanner(client, response);
        else onHttpRequestCompletedMoreApps(client, response);
    });
    // The limits are taken when the request is handed over, so they are set first.
    auto& client = engine::HttpClient::instance();
    // The limits go on the shared client and not on the request, so each request sets all of them
    // again before it sends.
    client.setTimeoutForConnect(m_settings.feedLimits.connectTimeoutSeconds);
    client.setTimeoutForRead(m_settings.feedLimits.totalTimeoutSeconds);
    client.setLowSpeedLimit(m_settings.feedLimits.lowSpeedBytesPerSecond, m_settings.feedLimits.lowSpeedSeconds);
    client.setMaxBodyBytes(m_settings.feedLimits.maxBodyBytes);
    client.send(std::move(request));
}

// A feed writes many keys (a more-apps feed one name and one link per game): they reach the
// disk together, in one transaction, not one durable write each.
void Promotion::onHttpRequestCompletedBigBanner(engine::HttpClient*, const engine::HttpResponse& response) {
    // The store step also starts the downloads, so the complete and path keys written by
    // startDownloads belong to the same batch as the feed's own keys.
    UserDefault::instance().batch([&] { storeBannerFeed(response); });
}

void Promotion::onHttpRequestCompletedMoreApps(engine::HttpClient*, const engine::HttpResponse& response) {
    UserDefault::instance().batch([&] { storeMoreAppsFeed(response); });
}

void Promotion::storeBannerFeed(const engine::HttpResponse& response) {
    FeedState& fs = state(Feed::Banner);
    // Cleared before any early return: otherwise one failed answer would leave the feed busy and
    // block every later request.
    fs.requestInFlight = false;
    // On failure the keys of an earlier feed stay as they were. An answer that succeeded without a
    // body counts as a failure too, reported as "empty body" because it brings no error reason.
    if (!response.succeeded || response.body.empty()) {
        fs.report.problems.push_back("banner feed: " +
                                     (response.succeeded ? std::string("empty body") : response.errorReason));
        return;
    }
    auto& store = UserDefault::instance();
    store.setString(keys::kBannerResponse, response.body);
    const std::string text = store.getString(keys::kBannerResponse, "");
    fs.report.fetched = true;
    m_portrait = getData(text, "portrait");
    m_landscape = getData(text, "landscape");
    m_bannerLink = getData(text, "link");
    m_bannerShowAd = getData(text, "showAd");
    // Each missing list gets its own line in the report, so a feed without "portrait" and "link"
    // adds two. "showAd" is not checked, and its absence stops nothing.
    for (const auto& [list, tag] :
         {std::pair{&m_portrait, "portrait"}, std::pair{&m_landscape, "landscape"}, std::pair{&m_bannerLink, "link"}}) {
        if (list->empty()) fs.report.problems.push_back(std::string("banner feed has no \"") + tag + "\" element");
    }
    if (m_portrait.empty() || m_landscape.empty() || m_bannerLink.empty()) return;

    store.setString(keys::kBannerLink, m_bannerLink.front());
    // Written before the downloads start, so it cannot overwrite the true that onTaskSuccess
    // writes when the last picture arrives.
    store.setBool(keys::kDownloadBigBanner, false);
    // Only the first element of each list is used. The order of the two addresses fixes the
    // indices 0 and 1 under which the complete and path keys are stored.
    downloadImageFromUrlForNewClient({m_portrait.front(), m_landscape.front()},
                                     {keys::bannerFile(0), keys::bannerFile(1)}, "");
}

void Promotion::storeMoreAppsFeed(const engine::HttpResponse& response) {
    FeedState& fs = state(Feed::MoreApps);
    fs.requestInFlight = false;
    if (!response.succeeded || response.body.empty()) {
        fs.report.problems.push_back("more-apps feed: " +
                                     (response.succeeded ? std::string("empty body") : response.errorReason));
        return;
    }
    auto& store = UserDefault::instance();
    store.setString(keys::kMoreAppsResponse, response.body);
    const std::string text = store.getString(keys::kMoreAppsResponse, "");
    fs.report.fetched = true;
    m_moreName = getData(text, "name");
    m_moreImage = getData(text, "image");
    m_moreLink = getData(text, "link");
    m_moreShowAd = getData(text, "showAd");
    for (const auto& [list, tag] :
         {std::pair{&m_moreName, "name"}, std::pair{&m_moreImage, "image"}, std::pair{&m_moreLink, "link"}}) {
        if (list->empty()) fs.report.problems.push_back(std::string("more-apps feed has no \"") + tag + "\" element");
    }
    // Without one of the three lists the entries and pictures of an earlier feed stay in place; by
    // then only the response text, the report and the parsed lists have changed.
    if (m_moreName.empty() || m_moreImage.empty() || m_moreLink.empty()) return;

    // A name is kept only together with its link.
    const std::size_t entries = std::min(m_moreName.size(), m_moreLink.size());
    // With five names and four links, entries 0 to 3 are written, removeEntriesFrom(4) clears what
    // an earlier feed left from 4 on, and the report notes the unequal counts.
    for (std::size_t i = 0; i < entries; ++i) {
        store.setString(keys::moreAppsName(static_cast<int>(i)), m_moreName[i]);
        store.setString(keys::moreAppsLink(static_cast<int>(i)), m_moreLink[i]);
    }
    removeEntriesFrom(entries);
    if (m_moreName.size() != m_moreLink.size())
        fs.report.problems.push_back("more-apps feed has " + std::to_string(m_moreName.size()) + " names and " +
                                     std::to_string(m_moreLink.size()) + " links");

    store.setBool(keys::kDownloadMoreApps, false);
    const std::size_t pictures = std::min<std::size_t>(m_moreImage.size(), keys::kMaxMoreAppsPictures);
    std::vector<std::string> urls(m_moreImage.begin(), m_moreImage.begin() + static_cast<std::ptrdiff_t>(pictures));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < pictures; ++i) names.push_back(keys::moreAppsFile(static_cast<int>(i)));
    // A feed with fewer pictures than the limit must not leave the complete flags and paths of a
    // longer one behind, or a picture this feed does not have would still count as present.
    for (int i = static_cast<int>(pictures); i < keys::kMaxMoreAppsPictures; ++i) {
        store.remove(keys::moreAppsComplete(i));
        store.remove(keys::moreAppsPath(i));
    }
    downloadImageMoreAppFromUrl(urls, names, "");
}

void Promotion::removeEntriesFrom(std::size_t first) {
    // An earlier, longer feed wrote its entries from 0 up without a gap; they end where neither
    // key of an index is stored.
    auto& store = UserDefault::instance();
    // Either key keeps the loop going, so an index holding just a name or just a link is cleared
    // as well. After six stored entries and a new feed of four, it removes 4 and 5 and stops at 6.
    for (int i = static_cast<int>(first); store.has(keys::moreAppsName(i)) || store.has(keys::moreAppsLink(i)); ++i) {
        store.remove(keys::moreAppsName(i));
        store.remove(keys::moreAppsLink(i));
    }
}

void Promotion::downloadImageFromUrlForNewClient(const std::vector<std::string>& urls,
                                                 const std::vector<std::string>& names, const std::string&) {
    startDownloads(Feed::Banner, urls, names);
}

void Promotion::downloadImageMoreAppFromUrl(const std::vector<std::string>& urls, const std::vector<std::string>& names,
                                            const std::string&) {
    startDownloads(Feed::MoreApps, urls, names);
}

// Pairs addresses with file names by position and ignores the surplus of the longer list. The
// outcome comes later, through onTaskSuccess or onTaskError, once for each picture.
void Promotion::startDownloads(Feed feed, const std::vector<std::string>& urls, const std::vector<std::string>& names) {
    FeedState& fs = state(feed);
    auto& store = UserDefault::instance();
    const std::filesystem::path folder = engine::FileUtils::instance().writableFolder();
    const std::size_t count = std::min(urls.size(), names.size());
    // All states are Pending before the first task exists. With two pictures, the first arrival
    // therefore sees Arrived and Pending, and the feed is not taken for complete.
    fs.pictures.assign(count, PictureState::Pending);
    fs.report.pictures = static_cast<int>(count);
    fs.report.arrived = fs.report.failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int n = static_cast<int>(i);
        const std::string path = (folder / names[i]).string();
        // Lowered before the download begins, so a true left by an earlier batch does not vouch
        // for a file about to be replaced. The path is stored in advance and says nothing about
        // arrival.
        store.setBool(completeKey(feed, n), false);
        store.setString(pathKey(feed, n), path);
        const engine::DownloadTask task = m_downloader->createDownloadFileTask(urls[i], path, "");
        // The call-backs find the feed and index through this id, since both feeds share one
        // downloader.
        m_tasks[task.id] = TaskRef{feed, n};
    }
}

void Promotion::onTaskSuccess(const engine::DownloadTask& task) {
    auto it = m_tasks.find(task.id);
    if (it == m_tasks.end()) return;
    // Copied, because erasing the entry invalidates the iterator. With the entry gone, a second
    // success for the same id returns early and is not counted twice.
    const TaskRef ref = it->second;
    m_tasks.erase(it);
    ++m_finishedTasks;
    FeedState& fs = state(ref.feed);
    if (ref.index < 0 || static_cast<std::size_t>(ref.index) >= fs.pictures.size()) return;
    fs.pictures[static_cast<std::size_t>(ref.index)] = PictureState::Arrived;
    ++fs.report.arrived;
    auto& store = UserDefault::instance();
    store.setBool(completeKey(ref.feed, ref.index), true);
    // The feed is done, and stops being fetched, only when every one of its pictures is here.
    const bool all = std::all_of(fs.pictures.begin(), fs.pictures.end(),
                                 [](PictureState s) { return s == PictureState::Arrived; });
    // One Failed picture is enough to hold this back: if banner picture 1 fails and picture 0
    // arrives afterwards, the flag stays false and the next request fetches both again.
    if (all) store.setBool(skipFlag(ref.feed), true);
}

// Moves the picture from Pending to Failed, which lets the feed be requested again once its other
// pictures have ended. No retry starts here.
void Promotion::onTaskError(const engine::DownloadTask& task, const std::string& reason) {
    ++m_finishedTasks;
    engine::log("Error !!");
    auto it = m_tasks.find(task.id);
    if (it == m_tasks.end()) return;
    const TaskRef ref = it->second;
    m_tasks.erase(it);
    FeedState& fs = state(ref.feed);
    if (ref.index >= 0 && static_cast<std::size_t>(ref.index) < fs.pictures.size())
        fs.pictures[static_cast<std::size_t>(ref.index)] = PictureState::Failed;
    ++fs.report.failed;
    fs.report.problems.push_back(std::string(feedName(ref.feed)) + " picture " + std::to_string(ref.index) + " (" +
                                 task.requestURL + "): " + reason);
    engine::logTagged(engine::LogLevel::Warning, "promotion", "%s picture %d failed: %s", feedName(ref.feed), ref.index,
                      reason.c_str());
    // Re-arm the feed this picture belongs to, so the next request fetches it again.
    auto& store = UserDefault::instance();
    // The key keeps the text "NULL" in place of the feed; the lists already parsed from it stay in
    // memory.
    store.setString(responseKey(ref.feed), "NULL");
    store.setBool(skipFlag(ref.feed), false);
}

} // namespace salon
