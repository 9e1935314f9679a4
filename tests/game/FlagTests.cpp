// The flag register's defaults on a fresh store, round trips, and the girl mapping.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/UserDefault.h"
#include "game/app/Flags.h"
#include "game/app/GirlChoice.h"

using namespace salon;

// Checks the flags against a real store in a temporary folder, and the mapping from a stored
// choice to a girl's files and node. The flags go through the one shared UserDefault, so the
// fixture points it at an emptied folder before each test and resets it afterwards. The mapping
// test needs no store, as girlForChoice takes the value as its argument.
class FreshStore : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("salon-flags-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Values left by a run that ended before its TearDown would otherwise hide the defaults.
        std::filesystem::remove_all(m_folder);
        engine::UserDefault::instance().openAt(m_folder);
    }
    void TearDown() override {
        engine::UserDefault::instance().reset();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
};

TEST_F(FreshStore, absentKeysReadAsTheirDefaults) {
    EXPECT_TRUE(Flags::soundState.get());
    EXPECT_TRUE(Flags::touchState.get());
    EXPECT_EQ(Flags::selecChar.get(), 3);
    EXPECT_EQ(Flags::useCase.get(), 2);
    EXPECT_EQ(Flags::load.get(), 5);
    EXPECT_EQ(Flags::show.get(), 1);
    EXPECT_EQ(Flags::characterSelected.get(), 0);
    EXPECT_FALSE(Flags::isOnLoading.get());
    EXPECT_FALSE(Flags::isAdShowing.get());
    EXPECT_FALSE(Flags::isOnMain.get());
    EXPECT_FALSE(Flags::downloadExitImageComplete.get());
    EXPECT_EQ(Flags::rulesExitMetaResponce.get(), "");
}

TEST_F(FreshStore, writesSurviveReopeningTheStore) {
    // Each value differs from its default, so a lost write would show after reopening.
    Flags::soundState.set(false);
    Flags::selecChar.set(2);
    Flags::rulesExitMetaResponce.set("meta");
    engine::UserDefault::instance().openAt(m_folder);
    EXPECT_FALSE(Flags::soundState.get());
    EXPECT_EQ(Flags::selecChar.get(), 2);
    EXPECT_EQ(Flags::rulesExitMetaResponce.get(), "meta");
}

TEST(GirlMapping, choicesMapCrosswiseAndStrayValuesCountAsThree) {
    struct Case {
        int stored;
        int fileNumber;
        const char* node;
    };
    for (Case c : {Case{1, 1, "Girl1"}, Case{2, 3, "Girl3"}, Case{3, 2, "Girl2"}, Case{0, 2, "Girl2"},
                   Case{4, 2, "Girl2"}, Case{-1, 2, "Girl2"}}) {
        GirlChoice girl = girlForChoice(c.stored);
        EXPECT_EQ(girl.fileNumber, c.fileNumber) << c.stored;
        // Compares the characters, since the two names may be separate pointers.
        EXPECT_STREQ(girl.nodeName, c.node) << c.stored;
    }
    // The file name carries the mapped number, not the choice: 2 maps to 3, giving char3.
    EXPECT_EQ(girlForChoice(2).girlFile("_Spa.csb"), "char3_Spa.csb");
}
