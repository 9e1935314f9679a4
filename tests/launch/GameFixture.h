// A clean world for the game's own tests: a fresh director with no view, a fresh store in a
// temporary folder, the generated assets as asset root with no search paths, the recording
// audio backend, a new idle-phone Java stand-in (with no language: English), no advertising
// bridge instance yet, and every trace event collected (with the frame it happened in) for the
// checks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/TraceJson.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/runtime/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Platform.h"
#include "engine/platform/StandInJavaHost.h"
#include "engine/render/Texture.h"
#include "game/app/AppDelegate.h"
#include "game/app/Root.h"

namespace test {

constexpr float kFrame = 1.0f / 30.0f;
using Json = engine::TraceJson::Json;

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        engine::Director& director = engine::Director::instance();
        director.reset();
        director.setView(nullptr);
        director.setFrameInterval(1.0 / 60.0);
        director.setStatsDisplay(true);

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::temp_directory_path() / (std::string("salon-launch-") + info->test_suite_name() +
                                                             "-" + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        engine::FileUtils& files = engine::FileUtils::instance();
        files.setAssetRoot(SALON_TEST_ASSETS);
        files.clearSearchPaths();
        files.setLeadingFolder("");
        engine::Platform::setLanguageChoice("");
        files.setWritableFolder(m_folder);
        engine::UserDefault::instance().openAt(m_folder);

        engine::AudioEngine::install(nullptr);
        auto host = std::make_unique<engine::StandInJavaHost>();
        m_javaHost = host.get();
        // The stand-in answers the environment's locale; the game's tests run in English.
        m_javaHost->setAnswer("getLanguage", "()Ljava/lang/String;", std::string());
        engine::JavaBridge::instance().setHost(std::move(host));
        delete salon::Root::RootObject;
        salon::Root::RootObject = nullptr;

        engine::TraceJson::setSink([this](const Json& event) { m_events.push_back(event); });
    }

    void TearDown() override {
        engine::Director& director = engine::Director::instance();
        director.reset();
        director.setView(nullptr);
        engine::TextureCache::instance().removeAll();
        engine::FileUtils::instance().clearSearchPaths();
        engine::FileUtils::instance().setLeadingFolder("");
        engine::Platform::setLanguageChoice("");
        engine::TraceJson::setSink({});
        delete salon::Root::RootObject;
        salon::Root::RootObject = nullptr;
        engine::JavaBridge::instance().setHost(nullptr);
        engine::UserDefault::instance().reset();
        std::filesystem::remove_all(m_folder);
        engine::setLogToStderr(true);
    }

    // Runs frames at the fixed step; trace events carry the frame they happen in.
    static void frames(int count) {
        engine::Director& director = engine::Director::instance();
        for (int i = 0; i < count; ++i) {
            engine::Trace::setFrame(director.frameNumber());
            director.tick(kFrame);
        }
        engine::Trace::setFrame(director.frameNumber());
    }

    // A touch that starts and ends at one point (design coordinates), a frame in between.
    static void tap(engine::Vec2 point, int id = 1) {
        auto& input = engine::Director::instance().eventDispatcher();
        input.dispatchTouch(engine::TouchPhase::Began, id, point);
        frames(1);
        input.dispatchTouch(engine::TouchPhase::Ended, id, point);
    }

    static bool matches(const Json& event, const std::string& kind, const Json& fields) {
        if (event.value("kind", "") != kind) return false;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (!event.contains(it.key()) || event[it.key()] != it.value()) return false;
        return true;
    }
    // The events of one kind whose fields match every given pair.
    std::vector<Json> eventsOf(const std::string& kind, const Json& fields = Json::object()) const {
        std::vector<Json> found;
        for (const Json& e : m_events)
            if (matches(e, kind, fields)) found.push_back(e);
        return found;
    }
    std::size_t countOf(const std::string& kind, const Json& fields = Json::object()) const {
        return eventsOf(kind, fields).size();
    }
    // Index in the trace of the first matching event, or -1.
    long indexOf(const std::string& kind, const Json& fields = Json::object()) const {
        for (std::size_t i = 0; i < m_events.size(); ++i)
            if (matches(m_events[i], kind, fields)) return static_cast<long>(i);
        return -1;
    }
    bool logged(const std::string& text) const { return countOf("log", {{"text", text}}) > 0; }
    void clearEvents() { m_events.clear(); }

    std::filesystem::path m_folder;
    engine::StandInJavaHost* m_javaHost = nullptr;
    std::vector<Json> m_events;
};

} // namespace test
