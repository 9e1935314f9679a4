// The language at launch: what a locale or tag names, which source wins (command line, store,
// system), the English fallback, and the language folder put before every other asset folder.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/platform/Application.h"
#include "engine/platform/Platform.h"
#include "game/app/Flags.h"
#include "game/app/Language.h"
#include "game/app/StartupHook.h"

namespace {

// The accepted rows all have exactly two letters, followed by the end of the text, an underscore,
// a hyphen or a dot, and the answer is in lower case, so AR_EG gives ar. Anything else gives an
// empty code: e is too short, ast_ES has three letters, 1x_YY has a digit and in "es ES" a space
// follows.
TEST(LanguageOfLocale, takesTheTwoLetterLanguageOfLocalesAndTags) {
    struct Case {
        const char* locale;
        const char* code;
    };
    const Case cases[] = {
        {"es_ES.UTF-8", "es"},
        {"fr_CA", "fr"},
        {"pt-BR", "pt"},
        {"de", "de"},
        {"AR_EG", "ar"},
        {"it.UTF-8", "it"},
        {"ca_ES@valencia", "ca"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
        {"e", ""},
        {"ast_ES", ""},
        {"1x_YY", ""},
        {"es ES", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(salon::Language::ofLocale(c.locale), c.code);
    }
}

TEST(LanguageChoose, commandLineBeatsStoreBeatsSystemAndUnknownGivesEnglish) {
    struct Case {
        const char* name;
        salon::LanguageSources sources;
        const char* code;
        const char* from;
    };
    const Case cases[] = {
        {"nothing set", {"", "", ""}, "en", "fallback"},
        {"the C locale", {"", "", "C"}, "en", "fallback"},
        {"the system's", {"", "", "fr_FR.UTF-8"}, "fr", "system"},
        {"a phone's tag", {"", "", "pt-BR"}, "pt", "system"},
        {"store over system", {"", "de", "fr_FR.UTF-8"}, "de", "store"},
        {"command line over both", {"ar", "de", "fr_FR.UTF-8"}, "ar", "command line"},
        {"empty store means the system's", {"", "", "es_MX"}, "es", "system"},
        {"an unknown system language", {"", "", "ja_JP.UTF-8"}, "en", "fallback"},
        {"an unknown stored one does not fall to the system's", {"", "ja", "es_ES"}, "en", "fallback"},
        {"an unknown command line one", {"xx", "de", "es_ES"}, "en", "fallback"},
        {"a garbled stored value is no choice", {"", "??", "it_IT"}, "it", "system"},
    };
    const std::vector<std::string> have = {"en", "es", "fr", "de", "pt", "it", "ar"};
    // The list stands in for the asset folders, so the choice is tested without any files; ja and
    // xx are left out of it on purpose.
    auto available = [&have](const std::string& code) {
        return std::find(have.begin(), have.end(), code) != have.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        salon::LanguageChoice choice = salon::Language::choose(c.sources, available);
        EXPECT_EQ(choice.code, c.code);
        EXPECT_EQ(choice.from, c.from);
    }
}

class LanguageLaunch : public test::GameFixture {
protected:
    // The hook has to run first, since the two calls after it go through the application instance.
    // A failed assertion here leaves only this helper, and the calling test carries on.
    static void launch() {
        salon::startupHook(nullptr);
        ASSERT_NE(engine::Application::instance(), nullptr);
        engine::Application::instance()->onContextAttributes();
        engine::Application::instance()->onLaunch();
    }
};

TEST_F(LanguageLaunch, theChosenLanguagesFolderComesBeforeTheRootAndTheSixFolders) {
    struct Case {
        const char* name;
        const char* commandLine;
        const char* stored;
        const char* phone;
        const char* folder;
    };
    const Case cases[] = {
        {"the phone's language", "", "", "es-ES", "lang/es"},
        {"the phone says nothing we have", "", "", "ja-JP", "lang/en"},
        {"the store over the phone", "", "fr", "es-ES", "lang/fr"},
        {"the command line over both", "ar", "fr", "es-ES", "lang/ar"},
        {"an unknown stored language", "", "zz", "es-ES", "lang/en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row launches again in the same process, so what the last launch left is cleared
        // first. With old events kept, the getLanguage count below would be 2 in the second row.
        engine::Director::instance().reset();
        engine::FileUtils::instance().clearSearchPaths();
        clearEvents();
        // All three sources must be in place before launch(), which makes the choice.
        engine::Platform::setLanguageChoice(c.commandLine);
        salon::Flags::language.set(c.stored);
        m_javaHost->setAnswer(salon::Language::kHostMethod, salon::Language::kHostSignature, std::string(c.phone));
        launch();
        engine::FileUtils& files = engine::FileUtils::instance();
        EXPECT_EQ(files.leadingFolder(), c.folder);
        EXPECT_EQ(files.searchPaths(),
                  (std::vector<std::string>{"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"}));
        auto panel = files.resolve("scenes/exit/panel.png");
        ASSERT_TRUE(panel.has_value());
        // Three steps up drop panel.png, exit and scenes, which leaves the language folder itself,
        // for example lang/es under the asset root.
        EXPECT_EQ(panel->parent_path().parent_path().parent_path(), files.assetRoot() / c.folder);
        // A name no language folder holds still comes from where it always did.
        EXPECT_EQ(files.resolve("home.png"), files.assetRoot() / "misc" / "home.png");
        // The host is asked exactly once per launch, even in the row where the command line wins.
        EXPECT_EQ(countOf("bridge", {{"method", "getLanguage"}}), 1u);
        EXPECT_EQ("lang/" + salon::Language::current(), c.folder);
    }
}

// The window's title is the game's name in the language chosen, at launch and again when the
// parents' corner changes it: a child sees her own language's name in the task bar too.
TEST_F(LanguageLaunch, theWindowIsTitledWithTheGamesNameInTheChosenLanguage) {
    struct Case {
        const char* commandLine;
        const char* title;
    };
    const Case cases[] = {
        {"en", "Makeover Salon"}, {"de", "Beauty-Salon"}, {"fr", "Salon de Beauté"}, {"ar", "صالون التجميل"}};
    std::vector<std::string> titles;
    // The setter holds a reference to the local list, so it must be removed before this test ends;
    // the fixture's TearDown does not do that.
    engine::Platform::setTitleSetter([&titles](const std::string& title) { titles.push_back(title); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        engine::Director::instance().reset();
        engine::FileUtils::instance().clearSearchPaths();
        titles.clear();
        engine::Platform::setLanguageChoice(c.commandLine);
        launch();
        // Comparing the whole list also proves that a launch sets the title once, with no other
        // title before it.
        EXPECT_EQ(titles, std::vector<std::string>{c.title});
        EXPECT_EQ(engine::Platform::windowTitle(), c.title);
    }
    // The corner's choice, applied: the title follows.
    titles.clear();
    // The last row left ar as the command line choice, yet Italian is expected: here the stored
    // language wins, unlike at launch.
    salon::Flags::language.set("it");
    salon::Language::applyStored();
    EXPECT_EQ(titles, std::vector<std::string>{"Salone di Bellezza"});
    engine::Platform::setTitleSetter({});
    engine::Platform::setLanguageChoice("");
    // Applying the emptied store moves the current language off Italian, so that later tests do
    // not inherit it.
    salon::Flags::language.set("");
    salon::Language::applyStored();
}

TEST_F(LanguageLaunch, theLanguagesOnOfferAreTheAssetSetsFoldersEnglishFirst) {
    EXPECT_EQ(salon::Language::available(), (std::vector<std::string>{"en", "ar", "de", "es", "fr", "it", "pt"}));
    // A set without language folders offers none (the root's English serves).
    const auto root = engine::FileUtils::instance().assetRoot();
    // The test's temporary folder serves as an asset root without a lang folder. The check after
    // it is an EXPECT, so the real root is put back even if it fails.
    engine::FileUtils::instance().setAssetRoot(m_folder);
    EXPECT_TRUE(salon::Language::available().empty());
    engine::FileUtils::instance().setAssetRoot(root);
}

TEST_F(LanguageLaunch, eachLanguagesPanelIsItsOwnPicture) {
    // Every language folder holds the dialog's panel, and no two languages show the same one
    // (a pipeline that put English everywhere would pass a mere existence check).
    engine::FileUtils& files = engine::FileUtils::instance();
    std::vector<std::vector<std::uint8_t>> seen;
    for (const char* code : {"en", "es", "fr", "de", "pt", "it", "ar"}) {
        SCOPED_TRACE(code);
        files.setLeadingFolder(std::string("lang/") + code);
        auto bytes = files.readBytes("scenes/exit/panel.png");
        ASSERT_TRUE(bytes.has_value());
        // English is read first, so a language without its own panel, served by the root's English
        // one, would match an earlier entry and fail here.
        for (const auto& other : seen) EXPECT_NE(*bytes, other);
        seen.push_back(*bytes);
    }
    files.setLeadingFolder("");
    // With no leading folder the root answers; the front entry is the English panel because en
    // heads the list above.
    EXPECT_EQ(files.readBytes("scenes/exit/panel.png"), seen.front()) << "the root holds the English one";
}

} // namespace
