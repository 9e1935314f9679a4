// The promotion kit against the loopback server: feeds as a table, picture faults, the skip
// flags within a run and across a launch, and each feed re-armed only by its own failures.
#include <fstream>
#include <sstream>

#include "NetFixture.h"
#include "game/promotion_kit/Promotion.h"
#include "game/promotion_kit/PromotionKeys.h"

namespace {
using salon::Promotion;
using test::FeedServer;
using test::NetFixture;
using test::pictureBytes;
namespace keys = salon::PromotionKeys;
using namespace std::string_literals;

// Runs the promotion kit against feeds and pictures on a loopback server and checks what it leaves
// in the store and in the writable folder. A test serves a feed, builds a kit for its address,
// calls for the feed and settles, which waits until the feed and its pictures are done. The store
// carries state from one kit to the next: the response text, the picture marks and a skip flag for
// each feed. Tests clear the flags with launch() to act out a new start of the game.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

engine::UserDefault& store() { return engine::UserDefault::instance(); }

salon::PromotionSettings quickSettings() {
    salon::PromotionSettings settings = salon::PromotionSettings::fromBuild();
    // Only the times are shortened. The size limits stay those of the build, so the oversized
    // cases test the game's own bounds.
    for (auto* limits : {&settings.feedLimits, &settings.pictureLimits}) {
        limits->connectTimeoutSeconds = 2;
        limits->totalTimeoutSeconds = 5;
        limits->lowSpeedBytesPerSecond = 200;
        limits->lowSpeedSeconds = 1;
    }
    return settings;
}

std::string element(const std::string& tag, const std::string& value) {
    return "<" + tag + ">" + value + "</" + tag + ">";
}

std::string bannerFeed(const std::string& portrait, const std::string& landscape, const std::string& link) {
    return "<?xml version=\"1.0\"?>\n<ads>\n  <ad>" + element("portrait", portrait) + element("landscape", landscape) +
           element("link", link) + element("showAd", "1") + "</ad>\n</ads>\n";
}

// A more-apps feed of `names` games, `images` pictures and `links` links.
std::string moreAppsFeed(int names, int images, int links) {
    std::string feed = "<games>\n";
    // Runs to the largest count, and each kind of element stops at its own. With 4 names, 4 images
    // and 2 links, games 2 and 3 have no link.
    for (int i = 0; i < std::max({names, images, links}); ++i) {
        feed += "  <game>";
        if (i < names) feed += element("name", "Game " + std::to_string(i));
        if (i < images) feed += element("image", FeedServer::instance().fileUrl("more" + std::to_string(i) + ".jpg"));
        if (i < links) feed += element("link", "market://details?id=game" + std::to_string(i));
        feed += element("showAd", "0") + "</game>\n";
    }
    return feed + "</games>\n";
}

class PromotionFixture : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // The seeds identify the pictures later: 1 and 2 are portraits, 3 and 4 landscapes, and 10
        // + i is more-apps picture i.
        server().put("portrait.jpg", pictureBytes(1));
        server().put("portrait2.jpg", pictureBytes(2));
        server().put("landscape.jpg", pictureBytes(3));
        server().put("landscape2.jpg", pictureBytes(4));
        server().put("half.jpg", pictureBytes(5, 30000));
        // Thirteen pictures, two more than the kit fetches, so stopping at eleven cannot be due to
        // missing files.
        for (int i = 0; i < 13; ++i) server().put("more" + std::to_string(i) + ".jpg", pictureBytes(10 + i));
    }
    void TearDown() override {
        // The kit goes first, while the client, the director and the store are still set up.
        m_promotion.reset();
        NetFixture::TearDown();
    }

    // Serves the feed text under a fresh name and points the kit at it.
    std::string serveFeed(const std::string& text) {
        // A new name for each feed keeps the event counts per address apart within a test.
        const std::string name = "feed" + std::to_string(m_feeds++) + ".xml";
        server().put(name, text);
        return server().fileUrl(name);
    }
    // Replaces the current kit, so a reference from an earlier call is dead afterwards. An empty
    // address means that feed is never requested.
    Promotion& kit(const std::string& bannerUrl, const std::string& moreAppsUrl = "") {
        auto settings = quickSettings();
        settings.bannerUrl = bannerUrl;
        settings.moreAppsUrl = moreAppsUrl;
        m_promotion = std::make_unique<Promotion>(settings);
        return *m_promotion;
    }
    void settle(Promotion& promotion) {
        // Twenty seconds leave room for a feed and then its pictures, each bounded at five seconds
        // in total. A failure here returns only from this helper, and the calling test carries on.
        ASSERT_TRUE(runUntil([&] { return !promotion.isBusy(); }, 20)) << "the kit never finished";
    }
    std::string path(const std::string& file) const { return (m_dir / file).string(); }
    // The launch of the game writes both skip flags false.
    static void launch() {
        store().setBool(keys::kDownloadBigBanner, false);
        store().setBool(keys::kDownloadMoreApps, false);
    }

    std::unique_ptr<Promotion> m_promotion;
    int m_feeds = 0;
};

// ---- banner feeds ----

struct BannerCase {
    const char* name;
    // A function, so that the server's port is looked up when the test runs and not while the
    // table is being built.
    std::string (*feed)(); // the feed text, or an address starting with "/" on the server
    bool stored;           // the body is kept under the response key
    int pictures;          // pictures that arrive
    const char* link;      // the stored banner link, or nullptr when none is written
    // Shows which portrait was chosen when the feed names more than one.
    std::string portraitBytes;
};
void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class BannerFeedTest : public PromotionFixture, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerFeedTest, storesValuesAndPictures) {
    const BannerCase& c = GetParam();
    const std::string text = c.feed();
    // The feed texts in the table start with "<", so a leading slash is enough to mark a server
    // path.
    const std::string url = text.rfind("/", 0) == 0 ? server().url(text) : serveFeed(text);
    Promotion& promotion = kit(url);
    promotion.callForLinks();
    settle(promotion);

    EXPECT_EQ(httpEventsFor(url), 1);
    EXPECT_EQ(store().has(keys::kBannerResponse), c.stored);
    // For a server path the body is not known here, so only its presence is checked.
    if (c.stored && text.rfind("/", 0) != 0) {
        EXPECT_EQ(store().getString(keys::kBannerResponse, ""), text);
    }
    if (c.link) {
        // The "?" default keeps a missing key from passing as an empty link.
        EXPECT_EQ(store().getString(keys::kBannerLink, "?"), c.link);
    } else {
        EXPECT_FALSE(store().has(keys::kBannerLink));
    }

    // The table has cases with both pictures or with none.
    if (c.pictures == 2) {
        EXPECT_EQ(dataFiles(), (std::vector<std::string>{"gameName0.jpg", "gameName1.jpg"}));
        // Index 0 is the portrait and index 1 the landscape, in the file names and in the store
        // keys alike.
        EXPECT_EQ(readFile(m_dir / "gameName0.jpg"), c.portraitBytes);
        // Every case with pictures names landscape.jpg first, so seed 3 fits them all.
        EXPECT_EQ(readFile(m_dir / "gameName1.jpg"), pictureBytes(3));
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(store().getBool(keys::bannerComplete(i), false));
            EXPECT_EQ(store().getString(keys::bannerPath(i), ""), path(keys::bannerFile(i)));
        }
        EXPECT_TRUE(store().getBool(keys::kDownloadBigBanner, false));
        EXPECT_TRUE(promotion.report(Promotion::Feed::Banner).complete());
    } else {
        EXPECT_TRUE(dataFiles().empty());
        // The mark is not even written as false, because no picture was started.
        EXPECT_FALSE(store().has(keys::bannerComplete(0)));
        // No download started, so the skip flag keeps its value (absent here).
        EXPECT_FALSE(store().has(keys::kDownloadBigBanner));
        EXPECT_FALSE(promotion.report(Promotion::Feed::Banner).complete());
    }
    // This line is logged for failed pictures. A feed that fails or lacks an element does not log
    // it.
    EXPECT_EQ(logLines("Error !!"), 0);
}

// Portrait, landscape and link must all be found, or nothing is fetched and no link is written.
// The first match of each wins: "<linkText>" begins with "link", so "shown text" is stored ahead
// of "real". A link left open runs to the end of the feed. Garbage is stored as a response because
// the request itself succeeded, while an empty body is not stored.
INSTANTIATE_TEST_SUITE_P(
    Feeds, BannerFeedTest,
    ::testing::Values(BannerCase{"normal",
                                 [] {
                                     auto& s = FeedServer::instance();
                                     return bannerFeed(s.fileUrl("portrait.jpg"), s.fileUrl("landscape.jpg"),
                                                       "market://details?id=a");
                                 },
                                 true, 2, "market://details?id=a", pictureBytes(1)},
                      BannerCase{"emptyPortraitList", [] { return "<ad><landscape>x</landscape><link>l</link></ad>"s; },
                                 true, 0, nullptr, ""},
                      BannerCase{"emptyLinkList",
                                 [] {
                                     auto& s = FeedServer::instance();
                                     return element("portrait", s.fileUrl("portrait.jpg")) +
                                            element("landscape", s.fileUrl("landscape.jpg"));
                                 },
                                 true, 0, nullptr, ""},
                      BannerCase{"severalElementsUseTheFirst",
                                 [] {
                                     auto& s = FeedServer::instance();
                                     return bannerFeed(s.fileUrl("portrait2.jpg"), s.fileUrl("landscape.jpg"),
                                                       "first") +
                                            bannerFeed(s.fileUrl("portrait.jpg"), s.fileUrl("landscape2.jpg"),
                                                       "second");
                                 },
                                 true, 2, "first", pictureBytes(2)},
                      BannerCase{"linkWithoutClosingText",
                                 [] {
                                     auto& s = FeedServer::instance();
                                     return element("portrait", s.fileUrl("portrait.jpg")) +
                                            element("landscape", s.fileUrl("landscape.jpg")) + "<link>market://open";
                                 },
                                 true, 2, "market://open", pictureBytes(1)},
                      BannerCase{"prefixMatchingTag",
                                 [] {
                                     auto& s = FeedServer::instance();
                                     return "<linkText>shown text</linkText>" +
                                            bannerFeed(s.fileUrl("portrait.jpg"), s.fileUrl("landscape.jpg"), "real");
                                 },
                                 true, 2, "shown text", pictureBytes(1)},
                      BannerCase{"hugeBody", [] { return "<portrait>" + std::string(300 * 1024, 'x') + "</portrait>"; },
                                 false, 0, nullptr, ""},
                      BannerCase{"binaryGarbage", [] { return "/garbage/5000"s; }, true, 0, nullptr, ""},
                      BannerCase{"emptyBody", [] { return "/empty"s; }, false, 0, nullptr, ""},
                      BannerCase{"feedNotFound", [] { return "/status/404"s; }, false, 0, nullptr, ""},
                      BannerCase{"feedServerError", [] { return "/status/500"s; }, false, 0, nullptr, ""},
                      BannerCase{"feedCutMidBody", [] { return "/cut/half.jpg"s; }, false, 0, nullptr, ""},
                      BannerCase{"feedTooSlow", [] { return "/slow/100000"s; }, false, 0, nullptr, ""},
                      BannerCase{"feedRedirectToFile", [] { return "/redirect-file"s; }, false, 0, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- more-apps feeds ----

struct MoreAppsCase {
    const char* name;
    int names, images, links;
    int pictures; // pictures fetched
    // The smaller of the name and link counts, or 0 when any of the three lists is empty.
    int entries;  // name and link keys written
};
void PrintTo(const MoreAppsCase& c, std::ostream* os) { *os << c.name; }

class MoreAppsFeedTest : public PromotionFixture, public ::testing::WithParamInterface<MoreAppsCase> {};

TEST_P(MoreAppsFeedTest, storesEntriesAndUpToElevenPictures) {
    const MoreAppsCase& c = GetParam();
    Promotion& promotion = kit("", serveFeed(moreAppsFeed(c.names, c.images, c.links)));
    promotion.callforMoreApps();
    settle(promotion);

    // Goes one past the thirteen games of the longest feed, to show that nothing is written beyond
    // its end.
    for (int i = 0; i < 14; ++i) {
        const bool entry = i < c.entries;
        EXPECT_EQ(store().has(keys::moreAppsName(i)), entry) << i;
        EXPECT_EQ(store().has(keys::moreAppsLink(i)), entry) << i;
        if (entry) {
            EXPECT_EQ(store().getString(keys::moreAppsName(i), ""), "Game " + std::to_string(i));
            EXPECT_EQ(store().getString(keys::moreAppsLink(i), ""), "market://details?id=game" + std::to_string(i));
        }
        const bool picture = i < c.pictures;
        // The default is false, so a picture never started and one marked as not arrived read the
        // same here.
        EXPECT_EQ(store().getBool(keys::moreAppsComplete(i), false), picture) << i;
        EXPECT_EQ(store().has(keys::moreAppsPath(i)), picture) << i;
        EXPECT_EQ(std::filesystem::exists(m_dir / keys::moreAppsFile(i)), picture) << i;
        if (picture) {
            // Seed 10 + i ties the content to its place in the feed, so swapped pictures would
            // fail.
            EXPECT_EQ(readFile(m_dir / keys::moreAppsFile(i)), pictureBytes(10 + i));
            EXPECT_EQ(store().getString(keys::moreAppsPath(i), ""), path(keys::moreAppsFile(i)));
        }
    }
    // Counting every file also rules out leftover temporary ones.
    EXPECT_EQ(dataFiles().size(), static_cast<std::size_t>(c.pictures));
    // The skip flag is set only when pictures were fetched. A feed without usable entries stays
    // open for another request.
    EXPECT_EQ(store().getBool(keys::kDownloadMoreApps, false), c.pictures > 0);
    // The response is kept even when the feed gives no entries.
    EXPECT_TRUE(store().has(keys::kMoreAppsResponse));
}

// Pictures are capped at eleven but names and links are not: thirteen games give 11 pictures and
// 13 entries. With 4 names, 4 images and 2 links, all 4 pictures are fetched although only 2
// entries are written. With no links at all, not even the pictures are fetched.
INSTANTIATE_TEST_SUITE_P(Feeds, MoreAppsFeedTest,
                         ::testing::Values(MoreAppsCase{"eleven", 11, 11, 11, 11, 11},
                                           MoreAppsCase{"thirteenFetchesEleven", 13, 13, 13, 11, 13},
                                           MoreAppsCase{"fewerThanElevenImages", 5, 3, 5, 3, 5},
                                           MoreAppsCase{"oneOfEach", 1, 1, 1, 1, 1},
                                           MoreAppsCase{"fewerLinksThanNames", 4, 4, 2, 4, 2},
                                           MoreAppsCase{"fewerNamesThanLinks", 2, 4, 4, 4, 2},
                                           MoreAppsCase{"noLinks", 3, 3, 0, 0, 0},
                                           MoreAppsCase{"noImages", 3, 0, 3, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A feed shorter than the one before it: the names, links and picture keys past its end that
// the earlier feed left are removed, so no list shows an old game beside the new ones.
TEST_F(PromotionFixture, aShorterFeedRemovesTheKeysALongerEarlierOneLeft) {
    Promotion& first = kit("", serveFeed(moreAppsFeed(13, 13, 13)));
    first.callforMoreApps();
    settle(first);
    ASSERT_TRUE(store().has(keys::moreAppsName(12)));
    // Index 10 is the last picture of the capped eleven, while the names run on to index 12.
    ASSERT_TRUE(store().has(keys::moreAppsPath(10)));
    // Without this the completed first feed would cause the second request to be skipped.
    launch();

    Promotion& second = kit("", serveFeed(moreAppsFeed(4, 3, 4)));
    second.callforMoreApps();
    settle(second);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(store().has(keys::moreAppsName(i)), i < 4) << i;
        EXPECT_EQ(store().has(keys::moreAppsLink(i)), i < 4) << i;
        // Pictures end at 3 and entries at 4, so the two kinds of key have to be cleared from
        // different places.
        EXPECT_EQ(store().has(keys::moreAppsComplete(i)), i < 3) << i;
        EXPECT_EQ(store().has(keys::moreAppsPath(i)), i < 3) << i;
    }
    // And so after the next launch too: the removals reached the file.
    store().close();
    // The store was just closed, so these reads come from what was saved on disk.
    EXPECT_FALSE(store().has(keys::moreAppsName(4)));
    EXPECT_FALSE(store().has(keys::moreAppsPath(3)));
    EXPECT_TRUE(store().has(keys::moreAppsName(3)));
}

// ---- picture faults ----

struct PictureFault {
    const char* name;
    // Looked up when the test runs, because the address needs the server's port.
    std::string (*landscape)(); // the landscape picture's address
    const char* reasonHas;
};
void PrintTo(const PictureFault& c, std::ostream* os) { *os << c.name; }

class PictureFaultTest : public PromotionFixture, public ::testing::WithParamInterface<PictureFault> {};

// One picture fails: only the other is marked complete, the feed is re-armed, and no partial
// or temporary file remains.
TEST_P(PictureFaultTest, marksOnlyArrivedPictureAndRearmsFeed) {
    const PictureFault& c = GetParam();
    // The portrait is always good, so each case has exactly one failure beside one success.
    Promotion& promotion = kit(serveFeed(bannerFeed(server().fileUrl("portrait.jpg"), c.landscape(), "l")));
    promotion.callForLinks();
    settle(promotion);

    EXPECT_TRUE(store().getBool(keys::bannerComplete(0), false));
    // The default is true, so a missing key would fail: the kit must really write false. The flag
    // check below works the same way.
    EXPECT_FALSE(store().getBool(keys::bannerComplete(1), true));
    EXPECT_FALSE(store().getBool(keys::kDownloadBigBanner, true));
    // The stored response is replaced by the word NULL, which marks the feed as wanted again.
    EXPECT_EQ(store().getString(keys::kBannerResponse, ""), "NULL");
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"gameName0.jpg"});
    EXPECT_EQ(readFile(m_dir / "gameName0.jpg"), pictureBytes(1));
    EXPECT_EQ(logLines("Error !!"), 1);
    // Finished tasks include failed ones: one arrived and one failed make 2.
    EXPECT_EQ(promotion.finishedTaskCount(), 2);
    const auto& report = promotion.report(Promotion::Feed::Banner);
    EXPECT_EQ(report.arrived, 1);
    EXPECT_EQ(report.failed, 1);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find(c.reasonHas), std::string::npos) << report.problems[0];
    // The other feed is left alone.
    EXPECT_FALSE(store().has(keys::kDownloadMoreApps));
    EXPECT_FALSE(store().has(keys::kMoreAppsResponse));
}

// The leading space shows that values reach the downloader untrimmed: " http" is not accepted as a
// scheme. The oversized picture has 5000000 bytes, and the cut one breaks off within a file of
// 30000.
INSTANTIATE_TEST_SUITE_P(
    Faults, PictureFaultTest,
    ::testing::Values(
        PictureFault{"notFound", [] { return FeedServer::instance().url("/status/404"); }, "HTTP status 404"},
        PictureFault{"serverError", [] { return FeedServer::instance().url("/status/500"); }, "HTTP status 500"},
        PictureFault{"tooSlow", [] { return FeedServer::instance().url("/slow/100000"); }, "too slow"},
        PictureFault{"cutMidBody", [] { return FeedServer::instance().url("/cut/half.jpg"); }, "transfer closed"},
        PictureFault{"overFourMegabytes", [] { return FeedServer::instance().url("/big/5000000"); }, "larger than"},
        PictureFault{"redirectToFile", [] { return FeedServer::instance().url("/redirect-file"); }, "file"},
        PictureFault{"fileAddress", [] { return "file:///etc/hostname"s; }, "only http and https"},
        PictureFault{"ftpAddress", [] { return "ftp://127.0.0.1/x.jpg"s; }, "only http and https"},
        PictureFault{"leadingSpace", [] { return " " + FeedServer::instance().fileUrl("landscape.jpg"); },
                     "only http and https"},
        PictureFault{"nobodyListening", [] { return "http://127.0.0.1:1/x.jpg"s; }, "onnect"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromotionFixture, moreAppsFailureMarksOnlyArrivedPictures) {
    std::string feed = moreAppsFeed(4, 4, 4);
    const std::string missing = server().fileUrl("more2.jpg");
    // Swaps the address inside the finished feed, so game 2 keeps its name, its link and its place
    // in the list.
    feed.replace(feed.find(missing), missing.size(), server().url("/status/404"));
    Promotion& promotion = kit("", serveFeed(feed));
    promotion.callforMoreApps();
    settle(promotion);
    // The pictures after the failed one must still arrive; one failure does not stop the rest.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(store().getBool(keys::moreAppsComplete(i), false), i != 2) << i;
    EXPECT_FALSE(store().getBool(keys::kDownloadMoreApps, true));
    EXPECT_EQ(store().getString(keys::kMoreAppsResponse, ""), "NULL");
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"moregameName0.jpg", "moregameName1.jpg", "moregameName3.jpg"}));
}

// ---- one feed's failure never touches the other ----

TEST_F(PromotionFixture, bannerFailuresLeaveCompletedMoreAppsAlone) {
    const std::string moreText = moreAppsFeed(2, 2, 2);
    Promotion& promotion = kit(serveFeed(bannerFeed(server().url("/status/404"), server().url("/status/500"), "l")),
                               serveFeed(moreText));
    // More apps finishes first with two good pictures, so there is a completed state for the
    // banner's failures to damage.
    promotion.callforMoreApps();
    settle(promotion);
    ASSERT_TRUE(store().getBool(keys::kDownloadMoreApps, false));
    // Two failed banner tasks bring the finished-task count past 2: still only the banner is re-armed.
    promotion.callForLinks();
    settle(promotion);
    // The count runs across both feeds: 2 arrived for more apps and 2 failed for the banner.
    EXPECT_EQ(promotion.finishedTaskCount(), 4);
    EXPECT_EQ(logLines("Error !!"), 2);
    EXPECT_TRUE(store().getBool(keys::kDownloadMoreApps, false));
    // Still the full feed text and not NULL, so more apps was not marked for another fetch.
    EXPECT_EQ(store().getString(keys::kMoreAppsResponse, ""), moreText);
    EXPECT_FALSE(store().getBool(keys::kDownloadBigBanner, true));
    EXPECT_EQ(store().getString(keys::kBannerResponse, ""), "NULL");
}

TEST_F(PromotionFixture, firstFailedTaskOfMoreAppsRearmsMoreAppsNotBanner) {
    const std::string bannerText = bannerFeed(server().fileUrl("portrait.jpg"), server().fileUrl("landscape.jpg"), "l");
    // One name, one link and one picture that fails, so the first task ever to finish is a failure
    // of more apps.
    Promotion& promotion = kit(serveFeed(bannerText), serveFeed(element("name", "n") + element("link", "k") +
                                                                element("image", server().url("/status/404"))));
    promotion.callforMoreApps();
    settle(promotion);
    EXPECT_EQ(promotion.finishedTaskCount(), 1);
    // A kit that guessed the feed from the number of finished tasks would have blamed the banner
    // and written these keys.
    EXPECT_FALSE(store().has(keys::kBannerResponse));
    EXPECT_FALSE(store().has(keys::kDownloadBigBanner));
    EXPECT_EQ(store().getString(keys::kMoreAppsResponse, ""), "NULL");
    // The banner then loads as usual with the same kit, untouched by the earlier failure.
    promotion.callForLinks();
    settle(promotion);
    EXPECT_TRUE(store().getBool(keys::kDownloadBigBanner, false));
    EXPECT_EQ(store().getString(keys::kBannerResponse, ""), bannerText);
}

// ---- skip flags ----

TEST_F(PromotionFixture, completedFeedIsSkippedUntilLaunchClearsFlag) {
    // The address is kept for the whole test, so the event count adds up over all three kits.
    const std::string url = serveFeed(
        bannerFeed(server().fileUrl("portrait.jpg"), server().fileUrl("landscape.jpg"), "l"));
    {
        Promotion& promotion = kit(url);
        promotion.callForLinks();
        promotion.callForLinks(); // already under way: not sent twice
        settle(promotion);
        EXPECT_EQ(httpEventsFor(url), 1);
        ASSERT_TRUE(store().getBool(keys::kDownloadBigBanner, false));

        promotion.callForLinks(); // skipped within the run
        // Enough frames for a request sent by mistake to leave its trace.
        frames(10);
        EXPECT_EQ(httpEventsFor(url), 1);
        EXPECT_TRUE(promotion.report(Promotion::Feed::Banner).skipped);
    }
    // The flag is on disk: a new store reads it back, and a new kit skips too.
    store().close();
    EXPECT_TRUE(store().getBool(keys::kDownloadBigBanner, false));
    // Only the store links the two kits, so a skip here shows that the decision rests on the saved
    // flag.
    Promotion& again = kit(url);
    again.callForLinks();
    frames(10);
    EXPECT_EQ(httpEventsFor(url), 1);

    // The launch writes the flag false, so the next run fetches again.
    launch();
    Promotion& nextRun = kit(url);
    nextRun.callForLinks();
    settle(nextRun);
    // One fetch from the first kit and one after the launch; the skipped kit added none.
    EXPECT_EQ(httpEventsFor(url), 2);
    EXPECT_TRUE(store().getBool(keys::kDownloadBigBanner, false));
}

TEST_F(PromotionFixture, failedPictureLetsTheNextRequestFetchAgain) {
    const std::string url = serveFeed(bannerFeed(server().fileUrl("portrait.jpg"), server().url("/status/404"), "l"));
    Promotion& promotion = kit(url);
    promotion.callForLinks();
    settle(promotion);
    // No launch() in between: the failure itself left the flag false, so the same kit may ask
    // again.
    promotion.callForLinks();
    settle(promotion);
    EXPECT_EQ(httpEventsFor(url), 2);
    // One failed picture in each of the two rounds.
    EXPECT_EQ(logLines("Error !!"), 2);
}

TEST_F(PromotionFixture, failedFeedChangesNothing) {
    store().setBool(keys::kDownloadMoreApps, false);
    // Stands for a feed saved by an earlier run, which a failed request must neither replace nor
    // turn into NULL.
    store().setString(keys::kBannerResponse, "earlier feed");
    Promotion& promotion = kit(server().url("/status/404"));
    promotion.callForLinks();
    settle(promotion);
    EXPECT_EQ(store().getString(keys::kBannerResponse, ""), "earlier feed");
    // The flag is left absent rather than written false, unlike after a failed picture.
    EXPECT_FALSE(store().has(keys::kDownloadBigBanner));
    EXPECT_EQ(logLines("Error !!"), 0);
    // The reason is still reported although the store is unchanged; at() throws on an empty list
    // instead of reading past it.
    EXPECT_NE(promotion.report(Promotion::Feed::Banner).problems.at(0).find("HTTP status 404"), std::string::npos);
}

TEST_F(PromotionFixture, emptyAddressSendsNothing) {
    Promotion& promotion = kit("", "");
    promotion.callForLinks();
    promotion.callforMoreApps();
    // Checked before any frame runs, so the kit must not count itself busy even for a moment.
    EXPECT_FALSE(promotion.isBusy());
    frames(5);
    EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 0u);
    // Looks for events of any address, because an empty one gives nothing to search for.
    for (const auto& e : m_events) EXPECT_NE(e.value("kind", ""), "http");
    EXPECT_FALSE(promotion.report(Promotion::Feed::Banner).requested);
}

TEST_F(PromotionFixture, droppingKitMidDownloadLeavesNoFile) {
    Promotion& promotion = kit(serveFeed(bannerFeed(server().url("/slow/100000"), server().url("/slow/100000"), "l")));
    promotion.callForLinks();
    // The feed has been read and both pictures counted, so the transfers belong to the kit when it
    // is dropped.
    ASSERT_TRUE(runUntil([&] { return promotion.report(Promotion::Feed::Banner).pictures == 2; }));
    // Lets bytes arrive so there is something to clean up. Fifteen short frames stay well within
    // the one second after which a slow transfer fails by itself.
    frames(15);
    m_promotion.reset();
    frames(5);
    EXPECT_TRUE(dataFiles().empty());
    // The default is true, so this needs a stored false: a picture is marked incomplete before it
    // has arrived, and dropping the kit does not change that.
    EXPECT_FALSE(store().getBool(keys::bannerComplete(0), true));
}

} // namespace
