// A clean engine for every network test: its own writable folder and store, the trace
// collected in memory, the loopback server, and frames run until a condition holds.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FeedServer.h"
#include "engine/base/Log.h"
#include "engine/base/TraceJson.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/UserDefault.h"
#include "engine/runtime/Director.h"

namespace test {

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FeedServer::instance().running()) << "the loopback server did not start";
        engine::Director::instance().reset();
        char pattern[] = "/tmp/promo-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        engine::FileUtils::instance().setWritableFolder(m_dir);
        engine::UserDefault::instance().openAt(m_dir);
        engine::setLogToStderr(false);
        engine::TraceJson::setSink([this](const engine::TraceJson::Json& event) { m_events.push_back(event); });
    }
    void TearDown() override {
        engine::HttpClient::instance().shutdown();
        engine::HttpClient::instance().resetLimits();
        engine::Director::instance().reset();
        engine::TraceJson::setSink(nullptr);
        engine::setLogToStderr(true);
        engine::UserDefault::instance().reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    static FeedServer& server() { return FeedServer::instance(); }

    // Runs frames of 1/30 s until done() holds or the wall-clock bound passes.
    bool runUntil(const std::function<bool()>& done, double seconds = 15) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) return false;
            engine::Director::instance().tick(1.0f / 30.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine::Director::instance().tick(1.0f / 30.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The "http" trace events for an address.
    int httpEventsFor(const std::string& url) const {
        int n = 0;
        for (const auto& e : m_events)
            if (e.value("kind", "") == "http" && e.value("url", "") == url) ++n;
        return n;
    }
    int logLines(const std::string& text) const {
        int n = 0;
        for (const auto& e : m_events)
            if (e.value("kind", "") == "log" && e.value("text", "") == text) ++n;
        return n;
    }
    // Names of every file in the writable folder except the store's own.
    std::vector<std::string> dataFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(engine::UserDefault::fileName(), 0) == 0) continue;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path m_dir;
    std::vector<engine::TraceJson::Json> m_events;
};

// Stand-in picture bytes, different for each seed.
inline std::string pictureBytes(int seed, std::size_t size = 3000) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    for (std::size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

} // namespace test
