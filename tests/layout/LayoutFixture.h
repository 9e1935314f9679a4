// A clean engine for every layout test: the director, the asset errors and the texture cache
// reset; a temporary asset root (compiled test layouts are written there) searched before the
// fixture pictures; and helpers that compile a JSON source with the layout compiler and read it
// back with the engine's reader.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/actions/ActionManager.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"
#include "tools/layoutc/Compiler.h"
#include "tools/layoutc/Lookups.h"

namespace test {

constexpr float kTick = 1.0f / 30.0f;

inline const std::filesystem::path& fixtureAssets() {
    static const std::filesystem::path path = SALON_LAYOUT_FIXTURES "/assets";
    return path;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogToStderr(false);
        engine::Director::instance().reset();
        engine::AssetErrors::clear();
        engine::TextureCache::instance().removeAll();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        // The process's own folder: the same test run at once from another build folder (or
        // checkout) must not clear the files this one is reading.
        m_root = std::filesystem::temp_directory_path() /
                 ("salon-layout-" + std::to_string(static_cast<long>(getpid())) + "-" + name);
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        auto& files = engine::FileUtils::instance();
        files.setAssetRoot(m_root);
        files.clearSearchPaths();
        files.addSearchPath(fixtureAssets().string());
    }

    void TearDown() override {
        m_keep.clear();
        engine::Director::instance().reset();
        engine::AutoreleasePool::current().drain();
        engine::TextureCache::instance().removeAll();
        std::filesystem::remove_all(m_root);
    }

    // Makes a source known to the compiler (for nested files and cross-file checks).
    void addSource(const std::string& csbPath, const std::string& json) { m_sources.add(csbPath, json); }

    layoutc::CompileResult tryCompile(const std::string& json, const std::string& csbPath = "test.csb",
                                      const layoutc::Lookups* lookups = nullptr) {
        m_sources.add(csbPath, json);
        if (lookups) m_sources.setSearchFolders(lookups->searchFolders);
        layoutc::CheckContext context;
        context.sources = &m_sources;
        context.lookups = lookups;
        context.assets.emplace(fixtureAssets(), std::vector<std::string>{});
        return layoutc::compileLayout(json, csbPath, context);
    }

    // Compiles and writes the file into the temporary asset root; fails the test when refused.
    std::vector<std::uint8_t> compile(const std::string& json, const std::string& csbPath = "test.csb",
                                      const layoutc::Lookups* lookups = nullptr) {
        layoutc::CompileResult result = tryCompile(json, csbPath, lookups);
        for (const layoutc::Problem& p : result.problems) ADD_FAILURE() << p.describe();
        std::filesystem::path out = m_root / csbPath;
        std::filesystem::create_directories(out.parent_path());
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(result.bytes.data()),
                   static_cast<std::streamsize>(result.bytes.size()));
        return result.bytes;
    }

    // Compiles and loads the tree, held for the test's length.
    engine::Node* load(const std::string& json, const std::string& csbPath = "test.csb") {
        compile(json, csbPath);
        engine::Node* root = engine::Layout::loadNode(csbPath);
        if (root) m_keep.emplace_back(root);
        return root;
    }

    engine::Timeline* loadTimeline(const std::string& csbPath = "test.csb") {
        engine::Timeline* timeline = engine::Layout::loadTimeline(csbPath);
        if (timeline) m_keep.emplace_back(timeline);
        return timeline;
    }

    static layoutc::Lookups lookups(const std::string& json) {
        layoutc::Problems problems;
        auto parsed = layoutc::parseLookups(json, "lookups.json", problems);
        for (const layoutc::Problem& p : problems) ADD_FAILURE() << p.describe();
        return parsed ? *parsed : layoutc::Lookups{};
    }

    // Puts a loaded root "on stage" so its actions are stepped.
    static void enter(engine::Node* root) { root->onEnter(); }
    static void ticks(int count) {
        for (int i = 0; i < count; ++i) engine::Director::instance().actionManager().update(kTick);
    }

    std::filesystem::path m_root;
    layoutc::SourceSet m_sources;
    std::vector<engine::RefPtr<engine::Ref>> m_keep;
};

} // namespace test
