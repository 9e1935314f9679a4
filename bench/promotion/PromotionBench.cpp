// How long the frame that receives a large more-apps feed takes: a 256 KB feed of 9,357 name
// and link pairs handed to the promotion kit, which keeps every pair in the key-value store
// (a fresh store file each time, on the temporary folder's disk). Picture addresses are not
// http, so no download starts and no network is used.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "game/app/Identity.h"
#include "engine/runtime/Director.h"
#include "game/promotion_kit/Promotion.h"

namespace {
namespace fs = std::filesystem;

constexpr int kPairs = 9357;

std::string bigFeed() {
    std::string feed;
    // 28 bytes a pair, as short as a pair gets: 256 KB in all.
    for (int i = 0; i < kPairs; ++i)
        feed += "<name>" + std::string(1, static_cast<char>('a' + i % 26)) + "</name><link>b</link>";
    for (int i = 0; i < 11; ++i) feed += "<image>none:" + std::to_string(i) + "</image>";
    return feed;
}

fs::path freshFolder() {
    std::string pattern = (fs::temp_directory_path() / "salon-feed-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}
} // namespace

static void BM_MoreAppsFeedOf9357Pairs(benchmark::State& state) {
    engine::HttpResponse response;
    response.succeeded = true;
    response.body = bigFeed();
    salon::PromotionSettings settings;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path folder = freshFolder();
        engine::setAppIdentity(salon::identity());
        engine::FileUtils::instance().setWritableFolder(folder);
        engine::UserDefault::instance().openAt(folder);
        {
            salon::Promotion promotion(settings);
            state.ResumeTiming();
            promotion.onHttpRequestCompletedMoreApps(nullptr, response);
            state.PauseTiming();
        }
        engine::UserDefault::instance().reset();
        engine::Director::instance().reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
        state.ResumeTiming();
    }
    state.counters["feed_kb"] = static_cast<double>(response.body.size()) / 1024.0;
    state.counters["pairs"] = kPairs;
}
BENCHMARK(BM_MoreAppsFeedOf9357Pairs)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
