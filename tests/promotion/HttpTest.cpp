// The engine's HTTP client and file downloader against the loopback server: answers, server
// faults, limits, redirects, no partial file, and shutdown with transfers under way.
#include <fstream>
#include <optional>
#include <sstream>

#include "NetFixture.h"
#include "engine/base/AppIdentity.h"
#include "engine/io/Downloader.h"
#include "game/app/Identity.h"

namespace {
using test::NetFixture;
using test::pictureBytes;

// Sends requests and downloads to a loopback server and judges them by the reported result, the
// failure text, the files left on disk and the number of trace events. Results arrive while frames
// run, so a test starts its transfers, ticks until a condition holds and only then checks. The
// client is shared by the whole program and keeps its limits between requests, so they are set
// before sending and put back in the fixture's tear-down. A downloader belongs to its test and
// takes its limits when created.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Short bounds so the slow cases end in about a second.
engine::HttpLimits quickLimits(std::uint64_t maxBody) {
    engine::HttpLimits limits;
    limits.connectTimeoutSeconds = 2;
    limits.totalTimeoutSeconds = 5;
    // Less than 200 bytes a second for one second counts as too slow. This trips well before the
    // five-second total, so a slow case fails for its speed and not for the overall time.
    limits.lowSpeedBytesPerSecond = 200;
    limits.lowSpeedSeconds = 1;
    limits.maxBodyBytes = maxBody;
    return limits;
}

struct ClientCase {
    const char* name;
    std::string path; // under the server, or a full address when it has a scheme
    bool succeeded;
    // The last status received, even for a failure: 200 when the body broke a limit or was cut
    // off, 0 when no answer came.
    long status;
    // Matched as a substring. "onnect" fits the word with either a capital or a small first
    // letter.
    const char* reasonHas; // part of the failure reason
};

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class HttpClientTest : public NetFixture, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(HttpClientTest, answersOrFailsWithReason) {
    const ClientCase& c = GetParam();
    const std::string feed = "<portrait>http://x/p.jpg</portrait>";
    server().put("client-feed.txt", feed);
    // 307200 bytes, over the limit of 262144 set below.
    server().put("client-huge.txt", std::string(300 * 1024, 'h'));
    server().put("client-mid.txt", std::string(20 * 1024, 'm'));
    // An address with a scheme goes to the client untouched, so the file and ftp cases test its
    // own refusal.
    const std::string url = c.path.find("://") != std::string::npos ? c.path : server().url(c.path);

    auto& client = engine::HttpClient::instance();
    const auto limits = quickLimits(256 * 1024);
    client.setTimeoutForConnect(limits.connectTimeoutSeconds);
    client.setTimeoutForRead(limits.totalTimeoutSeconds);
    client.setLowSpeedLimit(limits.lowSpeedBytesPerSecond, limits.lowSpeedSeconds);
    client.setMaxBodyBytes(limits.maxBodyBytes);

    // Empty until the call-back runs, which tells "no answer yet" from an answer that reports a
    // failure.
    std::optional<engine::HttpResponse> got;
    engine::HttpRequest request;
    request.setUrl(url);
    request.setTag("Get Response");
    request.setResponseCallback([&](engine::HttpClient*, const engine::HttpResponse& r) { got = r; });
    client.send(request);
    // Must stop the test here, since the checks below read the response. After a time-out the
    // request still refers to these locals, but tear-down shuts the client down, which drops it
    // without calling back.
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }, 10)) << "no response for " << url;

    EXPECT_EQ(got->tag, "Get Response");
    EXPECT_EQ(got->succeeded, c.succeeded) << got->errorReason;
    EXPECT_EQ(got->responseCode, c.status);
    if (c.succeeded) {
        EXPECT_TRUE(got->errorReason.empty());
        // The other successful case has an empty body, so only the feed is compared.
        if (c.path.find("client-feed") != std::string::npos) {
            EXPECT_EQ(got->body, feed);
        }
    } else {
        // A failure hands over no partial body, even when the status was 200 and bytes had
        // arrived.
        EXPECT_TRUE(got->body.empty());
        EXPECT_NE(got->errorReason.find(c.reasonHas), std::string::npos) << got->errorReason;
    }
    // One event for the address asked for, however many redirects were followed.
    EXPECT_EQ(httpEventsFor(url), 1);
    EXPECT_EQ(client.pendingCount(), 0u);
}

// The User-Agent header comes from the identity the game hands in: the salon's sends exactly
// the agent the game has always sent, another identity its own, and no identity a neutral one.
TEST_F(NetFixture, requestsSendTheUserAgentOfTheGamesIdentity) {
    // The identity is process-wide, so the earlier one is kept and put back after the loop.
    const engine::AppIdentity before = engine::appIdentity();
    engine::AppIdentity other{"other", "other", "other.sqlite", "other-agent/7"};
    const struct {
        engine::AppIdentity identity;
        std::string agent;
    } cases[] = {{salon::identity(), "salon-engine/1"}, {other, "other-agent/7"}, {{}, "engine/1"}};
    for (const auto& c : cases) {
        engine::setAppIdentity(c.identity);
        std::optional<engine::HttpResponse> got;
        engine::HttpRequest request;
        request.setUrl(server().url("/agent"));
        request.setResponseCallback([&](engine::HttpClient*, const engine::HttpResponse& r) { got = r; });
        engine::HttpClient::instance().send(request);
        ASSERT_TRUE(runUntil([&] { return got.has_value(); }, 10)) << c.agent;
        EXPECT_TRUE(got->succeeded) << got->errorReason;
        // The server answers with the agent it received, so the body shows what was really sent.
        EXPECT_EQ(got->body, c.agent);
    }
    engine::setAppIdentity(before);
}

// Three redirects pass and six do not, so the limit lies between them; the status is then that of
// the last redirect. A redirect to a file address also stops at 302, because the target is
// refused. The two oversized cases differ in when the size is known: one is announced up front,
// while the other has to be stopped as the bytes come in, at 262144 of 300000.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpClientTest,
    ::testing::Values(ClientCase{"plainFile", "/files/client-feed.txt", true, 200, ""},
                      ClientCase{"emptyBody", "/empty", true, 200, ""},
                      ClientCase{"notFound", "/status/404", false, 404, "HTTP status 404"},
                      ClientCase{"serverError", "/status/500", false, 500, "HTTP status 500"},
                      ClientCase{"threeRedirects", "/redirect/3/client-feed.txt", true, 200, ""},
                      ClientCase{"sixRedirects", "/redirect/6/client-feed.txt", false, 302, "redirect"},
                      ClientCase{"redirectToFile", "/redirect-file", false, 302, "file"},
                      ClientCase{"announcedTooLarge", "/files/client-huge.txt", false, 200, "larger than"},
                      ClientCase{"chunkedTooLarge", "/big/300000", false, 200, "larger than"},
                      ClientCase{"slowBody", "/slow/100000", false, 200, "too slow"},
                      ClientCase{"cutMidBody", "/cut/client-mid.txt", false, 200, "transfer closed"},
                      ClientCase{"fileScheme", "file:///etc/hostname", false, 0, "only http and https"},
                      ClientCase{"ftpScheme", "ftp://127.0.0.1/x", false, 0, "only http and https"},
                      ClientCase{"nobodyListening", "http://127.0.0.1:1/feed", false, 0, "onnect"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetFixture, clientTakesLimitsWhenRequestIsSent) {
    server().put("limit-feed.txt", std::string(2000, 'a'));
    auto& client = engine::HttpClient::instance();
    std::vector<engine::HttpResponse> got;
    // Each call builds a fresh request for the same 2000-byte file, so only the limit in force at
    // that moment differs: 1000 refuses it, 4000 lets it through.
    auto send = [&] {
        engine::HttpRequest request;
        request.setUrl(server().fileUrl("limit-feed.txt"));
        request.setResponseCallback([&](engine::HttpClient*, const engine::HttpResponse& r) { got.push_back(r); });
        client.send(request);
    };
    client.setMaxBodyBytes(1000);
    send();
    client.setMaxBodyBytes(4000); // does not widen the request already sent
    ASSERT_TRUE(runUntil([&] { return got.size() == 1; }));
    EXPECT_FALSE(got[0].succeeded);
    send();
    ASSERT_TRUE(runUntil([&] { return got.size() == 2; }));
    EXPECT_TRUE(got[1].succeeded);
}

TEST_F(NetFixture, clientShutdownCancelsRequestsWithoutCallingBack) {
    auto& client = engine::HttpClient::instance();
    // Switches the speed check off, so the slow transfers stay open and only the shutdown can end
    // them.
    client.setLowSpeedLimit(0, 0);
    int calls = 0;
    for (int i = 0; i < 3; ++i) {
        engine::HttpRequest request;
        request.setUrl(server().url("/slow/100000"));
        request.setResponseCallback([&](engine::HttpClient*, const engine::HttpResponse&) { ++calls; });
        client.send(request);
    }
    frames(5);
    EXPECT_EQ(client.pendingCount(), 3u);
    const auto start = std::chrono::steady_clock::now();
    client.shutdown();
    // Shutdown has to abort the transfers; waiting for the slow bodies would take longer than
    // this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // More frames give a call-back that was wrongly left in a queue the chance to run.
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(client.pendingCount(), 0u);
}

struct DownloadCase {
    const char* name;
    std::string path;
    bool succeeded;
    const char* reasonHas;
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class DownloaderTest : public NetFixture, public ::testing::WithParamInterface<DownloadCase> {};

// A picture is either complete under its name or absent, and no temporary file remains.
TEST_P(DownloaderTest, storesWholePictureOrNothing) {
    const DownloadCase& c = GetParam();
    const std::string picture = pictureBytes(3, 40000);
    server().put("dl-picture.jpg", picture);
    const std::string url = c.path.find("://") != std::string::npos ? c.path : server().url(c.path);

    // 4194304 bytes, the number the oversized case expects to read in the reason.
    auto downloader = engine::Downloader::create(quickLimits(4 * 1024 * 1024));
    int successes = 0;
    std::string failure;
    // The task starts before the call-backs are set, so this relies on results being delivered
    // only in later frames.
    downloader->createDownloadFileTask(url, (m_dir / "target.jpg").string());
    downloader->setOnFileTaskSuccess([&](const engine::DownloadTask& task) {
        ++successes;
        EXPECT_EQ(task.requestURL, url);
        EXPECT_EQ(task.identifier, "");
    });
    downloader->setOnTaskError([&](const engine::DownloadTask&, const std::string& reason) { failure = reason; });
    // Falls to zero after a success as well as a failure, so one wait serves both kinds of case.
    ASSERT_TRUE(runUntil([&] { return downloader->pendingCount() == 0; }, 10));

    if (c.succeeded) {
        EXPECT_EQ(successes, 1) << failure;
        EXPECT_EQ(readFile(m_dir / "target.jpg"), picture);
        // The exact list also proves that no temporary file stayed beside the picture.
        EXPECT_EQ(dataFiles(), std::vector<std::string>{"target.jpg"});
    } else {
        EXPECT_EQ(successes, 0);
        EXPECT_NE(failure.find(c.reasonHas), std::string::npos) << failure;
        EXPECT_TRUE(dataFiles().empty()) << "left behind: " << (dataFiles().empty() ? "" : dataFiles()[0]);
    }
    EXPECT_EQ(httpEventsFor(url), 1);
}

// An empty body is an error here although the plain client accepts it, since an empty picture is
// of no use. The oversized body has 5000000 bytes against a limit of 4194304.
INSTANTIATE_TEST_SUITE_P(
    Files, DownloaderTest,
    ::testing::Values(DownloadCase{"complete", "/files/dl-picture.jpg", true, ""},
                      DownloadCase{"afterRedirects", "/redirect/2/dl-picture.jpg", true, ""},
                      DownloadCase{"cutMidBody", "/cut/dl-picture.jpg", false, "transfer closed"},
                      DownloadCase{"notFound", "/status/404", false, "HTTP status 404"},
                      DownloadCase{"serverError", "/status/500", false, "HTTP status 500"},
                      DownloadCase{"slowBody", "/slow/100000", false, "too slow"},
                      DownloadCase{"overFourMegabytes", "/big/5000000", false, "larger than 4194304"},
                      DownloadCase{"emptyBody", "/empty", false, "empty body"},
                      DownloadCase{"redirectToFile", "/redirect-file", false, "file"},
                      DownloadCase{"fileScheme", "file:///etc/hostname", false, "only http and https"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetFixture, failedDownloadLeavesEarlierPictureIntact) {
    // Seeds 9 and 4 give different bytes, so a target that had been overwritten, even in part,
    // would show.
    const std::string earlier = pictureBytes(9);
    server().put("keep-picture.jpg", pictureBytes(4, 40000));
    { std::ofstream(m_dir / "kept.jpg", std::ios::binary) << earlier; }
    auto downloader = engine::Downloader::create(quickLimits(4 * 1024 * 1024));
    int errors = 0;
    downloader->setOnTaskError([&](const engine::DownloadTask&, const std::string&) { ++errors; });
    // Aims at the existing file. Its content can survive a cut transfer only if the target is left
    // alone until the whole body has arrived.
    downloader->createDownloadFileTask(server().url("/cut/keep-picture.jpg"), (m_dir / "kept.jpg").string());
    ASSERT_TRUE(runUntil([&] { return downloader->pendingCount() == 0; }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(readFile(m_dir / "kept.jpg"), earlier);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"kept.jpg"});
}

TEST_F(NetFixture, droppingDownloaderMidTransferCancelsAndCleansUp) {
    auto limits = quickLimits(4 * 1024 * 1024);
    // Zero turns the speed check off, so dropping the downloader is what ends the transfers.
    limits.lowSpeedBytesPerSecond = 0;
    auto downloader = engine::Downloader::create(limits);
    int calls = 0;
    downloader->setOnFileTaskSuccess([&](const engine::DownloadTask&) { ++calls; });
    downloader->setOnTaskError([&](const engine::DownloadTask&, const std::string&) { ++calls; });
    for (int i = 0; i < 3; ++i)
        downloader->createDownloadFileTask(server().url("/slow/100000"),
                                           (m_dir / ("slow" + std::to_string(i) + ".jpg")).string());
    // Let the bodies start arriving, so temporary files exist.
    frames(30);
    const auto start = std::chrono::steady_clock::now();
    // Has to cancel all three transfers, remove their temporary files and return without calling
    // back.
    downloader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(dataFiles().empty());
}

TEST_F(NetFixture, manyDownloadsRunTogether) {
    auto downloader = engine::Downloader::create(quickLimits(4 * 1024 * 1024));
    int successes = 0;
    downloader->setOnFileTaskSuccess([&](const engine::DownloadTask&) { ++successes; });
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "many" + std::to_string(i) + ".jpg";
        // Each file has its own seed, so a body stored under another download's name would be
        // noticed.
        server().put(name, pictureBytes(i));
        downloader->createDownloadFileTask(server().fileUrl(name), (m_dir / name).string());
        expected.push_back(name);
    }
    ASSERT_TRUE(runUntil([&] { return downloader->pendingCount() == 0; }));
    EXPECT_EQ(successes, 12);
    // Names sort as text, with "many10.jpg" before "many2.jpg", while the loop added them in
    // number order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dataFiles(), expected);
    EXPECT_EQ(readFile(m_dir / "many7.jpg"), pictureBytes(7));
}

} // namespace
