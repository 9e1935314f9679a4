// The identity the game hands the engine: the data folder, the store file and the start-up
// hook. Players' stores must stay where earlier versions put them, so the salon's identity
// must give exactly the old paths in every environment the folder is chosen from.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/AppIdentity.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/platform/Application.h"
#include "game/app/Identity.h"
#include "game/app/StartupHook.h"

namespace {
namespace fs = std::filesystem;

// Sets (or, with nullopt, unsets) an environment variable and puts the old value back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class Identity : public ::testing::Test {
protected:
    void SetUp() override {
        m_before = engine::appIdentity();
        char pattern[] = "/tmp/identity-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override {
        engine::UserDefault::instance().reset();
        engine::FileUtils::instance().setWritableFolder(m_root / "after");
        engine::setAppIdentity(m_before);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // The writable folder as chosen afresh from the environment.
    static fs::path chosenFolder() {
        engine::FileUtils::instance().setWritableFolder({});
        return engine::FileUtils::instance().writableFolder();
    }

    engine::AppIdentity m_before;
    fs::path m_root;
};

TEST_F(Identity, salonIdentityGivesTheDataFolderAndStoreFileEarlierVersionsUsed) {
    engine::setAppIdentity(salon::identity());
    const struct {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        fs::path expected;
    } cases[] = {
        {"xdgDataHome", (m_root / "xdg").string(), (m_root / "home").string(), m_root / "xdg" / "salon"},
        {"emptyXdgFallsToHome", std::string(), (m_root / "home").string(), m_root / "home/.local/share/salon"},
        {"noXdgFallsToHome", std::nullopt, (m_root / "home").string(), m_root / "home/.local/share/salon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable xdg("XDG_DATA_HOME", c.xdg);
        ScopedVariable home("HOME", c.home);
        const fs::path folder = chosenFolder();
        EXPECT_EQ(folder, c.expected);
        EXPECT_TRUE(fs::is_directory(folder));
        engine::UserDefault::instance().reset();
        engine::UserDefault::instance().setInt("probe", 1);
        EXPECT_EQ(engine::UserDefault::instance().filePath(), c.expected / "salon-store.sqlite");
        EXPECT_TRUE(fs::exists(c.expected / "salon-store.sqlite"));
    }
    const engine::AppIdentity identity = salon::identity();
    EXPECT_EQ(identity.name, "salon");
    EXPECT_EQ(identity.userAgent, "salon-engine/1");
}

TEST_F(Identity, anotherIdentityMovesTheFolderAndFileAndEmptyValuesStayNeutral) {
    ScopedVariable xdg("XDG_DATA_HOME", (m_root / "xdg").string());
    engine::setAppIdentity({"other", "other-data", "other.sqlite", "other/2"});
    EXPECT_EQ(chosenFolder(), m_root / "xdg" / "other-data");
    EXPECT_EQ(engine::UserDefault::fileName(), "other.sqlite");

    engine::setAppIdentity({"only-a-name", "", "", ""});
    EXPECT_EQ(chosenFolder(), m_root / "xdg" / "app");
    EXPECT_EQ(engine::UserDefault::fileName(), "app-store.sqlite");
    EXPECT_EQ(engine::appIdentity().name, "only-a-name");
    EXPECT_EQ(engine::appIdentity().userAgent, "engine/1");
}

// The phone's library load runs only the hook: it must hand in the salon's identity before the
// delegate's launch first touches the store.
TEST_F(Identity, startupHookHandsInTheSalonsIdentity) {
    engine::setAppIdentity({});
    salon::startupHook(nullptr);
    ASSERT_NE(engine::Application::instance(), nullptr);
    const engine::AppIdentity identity = engine::appIdentity();
    const engine::AppIdentity expected = salon::identity();
    EXPECT_EQ(identity.name, expected.name);
    EXPECT_EQ(identity.dataFolderName, expected.dataFolderName);
    EXPECT_EQ(identity.storeFileName, expected.storeFileName);
    EXPECT_EQ(identity.userAgent, expected.userAgent);
}

} // namespace
