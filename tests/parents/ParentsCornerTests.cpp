// The parents' corner and the settings it keeps: the title's cog opens it only through the grown-up
// check (seeded random tapping on the title never gets there), each row turns its own key over,
// the voice lines are the effects that speak and stay silent with the voice off, calm motion
// thins the bursts and narrows the pulses, and easy touch's tap test and its paced rub. The
// language row steps round the system's language and every language folder, stores the code, and
// closing the corner after a change brings a fresh title in that language.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Random.h"
#include "engine/render/Texture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/app/Flags.h"
#include "game/app/Language.h"
#include "game/app/Music.h"
#include "game/app/Settings.h"
#include "game/dialogs/GrownUpCheck.h"
#include "game/dialogs/ParentsCorner.h"
#include "game/scenes/MainMenu.h"
#include "tests/frame/StageFixture.h"

namespace {

using salon::ParentsCorner;
using salon::Settings;

class Corner : public test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        start(salon::MainMenu::createScene());
        frames(60);
    }
    salon::MainMenu* title() const { return running<salon::MainMenu>(); }
    // Opens the corner as a grown-up does: the cog, then the answer.
    ParentsCorner* openCorner() {
        tap(centreOf(title()->parentsButton()));
        frames(2);
        salon::GrownUpCheck* check = title()->grownUpCheck();
        if (!check) return nullptr;
        tap(centreOf(check->key(check->answer() / 10)));
        tap(centreOf(check->key(check->answer() % 10)));
        frames(2);
        return title()->parentsCorner();
    }
};

TEST_F(Corner, theCogAsksTheGrownUpCheckFirstAndOnlyTheAnswerOpensTheCorner) {
    salon::MainMenu* menu = title();
    ASSERT_TRUE(menu && menu->parentsButton());
    tap(centreOf(menu->parentsButton()));
    frames(2);
    ASSERT_TRUE(menu->grownUpCheck());
    EXPECT_FALSE(menu->parentsCorner());
    // A wrong answer asks again; closing gives up and leaves the title as it was.
    salon::GrownUpCheck* check = menu->grownUpCheck();
    const int wrong = check->answer() == 99 ? 98 : 99;
    tap(centreOf(check->key(wrong / 10)));
    tap(centreOf(check->key(wrong % 10)));
    EXPECT_FALSE(menu->parentsCorner());
    tap(centreOf(check->closeButton()));
    frames(2);
    EXPECT_FALSE(menu->grownUpCheck());
    EXPECT_FALSE(menu->parentsCorner());
    EXPECT_EQ(running<salon::MainMenu>(), menu) << "the title stays";

    ParentsCorner* corner = openCorner();
    ASSERT_TRUE(corner);
    EXPECT_EQ(playsOf(ParentsCorner::kOpenSound), 1u);
    tap(centreOf(corner->closeButton()));
    frames(2);
    EXPECT_FALSE(title()->parentsCorner());
    EXPECT_EQ(running<salon::MainMenu>(), menu) << "closing leaves no touch to the title (Play lies below)";
}

struct RowCase {
    const char* row;
    const salon::BoolFlag* flag;
    bool before;
};

class CornerRow : public Corner, public ::testing::WithParamInterface<RowCase> {};

// A tap anywhere on a row (its label or its switch) turns its key over and back; the switch's
// picture follows, and only that key is written.
TEST_P(CornerRow, aTapOnTheRowTurnsItsOwnKeyOverAndBack) {
    const RowCase& c = GetParam();
    ParentsCorner* corner = openCorner();
    ASSERT_TRUE(corner);
    engine::Node* row = corner->row(c.row);
    ASSERT_TRUE(row);
    ASSERT_EQ(c.flag->get(), c.before);
    EXPECT_EQ(corner->switchOf(c.row)->pictureName(),
              c.before ? ParentsCorner::kSwitchOnPicture : ParentsCorner::kSwitchOffPicture);
    clearEvents();
    tap(centreOf(row->getChildByName("label")));
    EXPECT_EQ(c.flag->get(), !c.before);
    EXPECT_EQ(corner->switchOf(c.row)->pictureName(),
              c.before ? ParentsCorner::kSwitchOffPicture : ParentsCorner::kSwitchOnPicture);
    EXPECT_EQ(playsOf(c.before ? ParentsCorner::kSwitchOffSound : ParentsCorner::kSwitchOnSound), 1u);
    tap(centreOf(corner->switchOf(c.row)));
    EXPECT_EQ(c.flag->get(), c.before);
    std::set<std::string> written;
    for (const test::Json& e : eventsOf("store")) written.insert(e["key"].get<std::string>());
    EXPECT_EQ(written, std::set<std::string>{std::string(c.flag->key)});
}

INSTANTIATE_TEST_SUITE_P(Rows, CornerRow,
                         ::testing::Values(RowCase{"rowMusic", &salon::Flags::soundState, true},
                                           RowCase{"rowVoice", &salon::Flags::voiceState, true},
                                           RowCase{"rowEasyTouch", &salon::Flags::easyTouch, false},
                                           RowCase{"rowReducedMotion", &salon::Flags::reducedMotion, false}),
                         [](const auto& info) { return std::string(info.param.row); });

// The music row is the sound button's switch: the music mutes and the title's button shows it.
TEST_F(Corner, theMusicRowMutesTheMusicAndTheSoundButtonFollows) {
    ParentsCorner* corner = openCorner();
    ASSERT_TRUE(corner);
    tap(centreOf(corner->row("rowMusic")));
    EXPECT_FALSE(title()->isSoundOn());
    EXPECT_FLOAT_EQ(engine::AudioEngine::instance().backgroundMusicVolume(), 0.0f);
    EXPECT_EQ(title()->soundButton()->pictureName(), salon::Music::kSoundOffPicture);
}

// Seeded random taps over the whole title, four a second for ten minutes, as a child bashing the
// screen: the check comes up often (the cog is a target like any), but its product in words
// keeps the corner shut. A tap on "Play" or the book leaves the title; a new title then stands.
TEST_F(Corner, seededRandomTapsOnTheTitleNeverOpenTheCorner) {
    engine::Random::seed(31);
    int checks = 0, titles = 1;
    bool checkWasUp = false;
    for (int i = 0; i < 600 * 4; ++i) {
        tap({static_cast<float>(engine::Random::integer(0, 639)) + 0.5f,
             static_cast<float>(engine::Random::integer(0, 959)) + 0.5f});
        frames(6);
        salon::MainMenu* menu = running<salon::MainMenu>();
        if (!menu) {
            frames(test::kFadeFrames);
            salon::Flags::touchState.set(true);
            director().replaceScene(salon::MainMenu::createScene());
            frames(test::kFadeFrames);
            ++titles;
            checkWasUp = false;
            continue;
        }
        ASSERT_FALSE(menu->parentsCorner()) << "opened at tap " << i;
        if (menu->grownUpCheck() && !checkWasUp) ++checks;
        checkWasUp = menu->grownUpCheck() != nullptr;
    }
    EXPECT_EQ(countOf("log", {{"text", "parents' corner: open"}}), 0u);
    EXPECT_GT(checks, 0) << "the taps reached the cog";
    std::printf("random taps on the title: %d checks opened, %d titles, no corner\n", checks, titles);
}

// --- the language row ---

struct RoundCase {
    const char* stored;
    std::vector<std::string> available;
    const char* next;
};

class LanguageRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(LanguageRound, goesFromTheSystemsThroughEveryLanguageBackToTheSystems) {
    const RoundCase& c = GetParam();
    EXPECT_EQ(salon::Language::next(c.stored, c.available), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LanguageRound,
    ::testing::Values(RoundCase{"", {"en", "ar", "de"}, "en"}, // the system's, then the first
                      RoundCase{"en", {"en", "ar", "de"}, "ar"}, RoundCase{"ar", {"en", "ar", "de"}, "de"},
                      RoundCase{"de", {"en", "ar", "de"}, ""}, // after the last: the system's again
                      RoundCase{"zz", {"en", "ar", "de"}, ""}, // a code the assets lack
                      RoundCase{"de", {"en"}, ""},             // a language whose folder went away
                      RoundCase{"", {}, ""}));                 // a bare asset set: only the system's

// The languages the asset set offers, in the corner's order.
const std::vector<std::string> kLanguages{"en", "ar", "de", "es", "fr", "it", "pt"};

std::string choicePicture(const std::string& code) {
    return code.empty() ? std::string(ParentsCorner::kAutomaticPicture) : ParentsCorner::languageNamePicture(code);
}

// Every picture the scene below `node` shows, by the file it was read from.
void collectPictures(const engine::Node* node, std::vector<std::string>& files) {
    if (auto* sprite = dynamic_cast<const engine::Sprite*>(node); sprite && sprite->texture())
        files.push_back(sprite->texture()->path().generic_string());
    for (const engine::Node* child : node->children()) collectPictures(child, files);
}

class CornerLanguage : public Corner {
protected:
    void TearDown() override {
        // The language this process shows is the launch's again (the stand-in answers none).
        salon::Flags::language.set("");
        salon::Language::applyStored();
        Corner::TearDown();
    }
};

// A right-to-left language lays the corner out mirrored: each row's label (with its icon) on the
// right and its switch or choice on the left, the close button in the top left; a left-to-right
// language keeps the layout as drawn. The grown-up check's close button goes along.
struct DirectionCase {
    const char* language;
    bool rightToLeft;
};

class CornerDirection : public CornerLanguage, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(CornerDirection, rowsCloseButtonAndTheChecksCloseFollowTheWritingDirection) {
    const DirectionCase& c = GetParam();
    salon::Flags::language.set(c.language);
    ASSERT_EQ(salon::Language::applyStored().code, c.language);
    ASSERT_EQ(salon::Language::isRightToLeft(c.language), c.rightToLeft);
    tap(centreOf(title()->parentsButton()));
    frames(2);
    salon::GrownUpCheck* check = title()->grownUpCheck();
    ASSERT_NE(check, nullptr);
    const engine::Node* gateClose = check->getChildByName("gateClose");
    ASSERT_NE(gateClose, nullptr);
    EXPECT_EQ(centreOf(gateClose).x < 320, c.rightToLeft);
    tap(centreOf(check->key(check->answer() / 10)));
    tap(centreOf(check->key(check->answer() % 10)));
    frames(2);
    ParentsCorner* corner = title()->parentsCorner();
    ASSERT_NE(corner, nullptr);
    for (const ParentsCorner::Row& r : ParentsCorner::kRows) {
        SCOPED_TRACE(r.node);
        const engine::Node* row = corner->row(r.node);
        ASSERT_NE(row, nullptr);
        const float label = centreOf(row->getChildByName("label")).x;
        const float toggle = centreOf(corner->switchOf(r.node)).x;
        EXPECT_EQ(label > toggle, c.rightToLeft);
        // Mirrored across the row: the two keep their distances from the panel's edges.
        EXPECT_NEAR(std::abs(label - 320), std::abs(212 + 20 - 320), 0.5f);
    }
    EXPECT_EQ(centreOf(corner->languageChoice()).x < 320, c.rightToLeft);
    ASSERT_NE(corner->closeButton(), nullptr);
    EXPECT_EQ(centreOf(corner->closeButton()).x < 320, c.rightToLeft);
}

INSTANTIATE_TEST_SUITE_P(Languages, CornerDirection,
                         ::testing::Values(DirectionCase{"ar", true}, DirectionCase{"de", false},
                                           DirectionCase{"en", false}),
                         [](const auto& info) { return std::string(info.param.language); });

// "Automatic" says which language it gives: the system's (the phone's answer), or English when the
// game lacks it, in that language's own words; a stored language shows its own pill alone.
struct AutomaticCase {
    const char* name;
    const char* phone;
    const char* stored;
    const char* given; // the picture under "automatic"; nullptr: none shows
};

class AutomaticLanguage : public CornerLanguage, public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(AutomaticLanguage, theAutomaticChoiceNamesTheLanguageItGives) {
    const AutomaticCase& c = GetParam();
    m_javaHost->setAnswer(salon::Language::kHostMethod, salon::Language::kHostSignature, std::string(c.phone));
    salon::Flags::language.set(c.stored);
    ParentsCorner* corner = openCorner();
    ASSERT_NE(corner, nullptr);
    const auto* given = dynamic_cast<const engine::Sprite*>(
        corner->languageChoice()->getChildByName("automaticLanguage"));
    if (!c.given) {
        EXPECT_TRUE(!given || !given->isVisible());
        return;
    }
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(given->isVisible());
    EXPECT_EQ(given->pictureName(), c.given);
    // Choosing a language hides it; going round to "automatic" again brings it back.
    corner->toggle(ParentsCorner::kLanguageRow);
    EXPECT_FALSE(given->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Phones, AutomaticLanguage,
                         ::testing::Values(AutomaticCase{"spanish", "es-ES", "", "lang/es/parents/languageOwn.png"},
                                           AutomaticCase{"arabic", "ar-EG", "", "lang/ar/parents/languageOwn.png"},
                                           AutomaticCase{"aLanguageTheGameLacks", "ja-JP", "",
                                                         "lang/en/parents/languageOwn.png"},
                                           AutomaticCase{"aStoredLanguage", "es-ES", "de", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StepCase {
    const char* name;
    const char* stored;             // before the corner opens
    std::vector<std::string> steps; // the choice after each tap on the row
};

class LanguageRow : public CornerLanguage, public ::testing::WithParamInterface<StepCase> {};

// Each tap stores the next choice under "language" (nothing else) and the row shows it: a
// language's own name from its own folder, or "automatic".
TEST_P(LanguageRow, aTapStoresTheNextLanguageAndTheRowShowsIt) {
    const StepCase& c = GetParam();
    ASSERT_EQ(salon::Language::available(), kLanguages);
    salon::Flags::language.set(c.stored);
    ParentsCorner* corner = openCorner();
    ASSERT_TRUE(corner);
    ASSERT_TRUE(corner->languageChoice());
    EXPECT_EQ(corner->languageChoice()->pictureName(), choicePicture(c.stored));
    clearEvents();
    for (const std::string& want : c.steps) {
        tap(centreOf(corner->row(ParentsCorner::kLanguageRow)->getChildByName("label")));
        EXPECT_EQ(salon::Flags::language.get(), want);
        engine::Sprite* choice = corner->languageChoice();
        EXPECT_EQ(choice->pictureName(), choicePicture(want));
        ASSERT_TRUE(choice->texture()) << "the picture of '" << want << "' exists";
        if (!want.empty()) {
            EXPECT_NE(choice->texture()->path().generic_string().find("/lang/" + want + "/"), std::string::npos)
                << choice->texture()->path();
        }
    }
    std::vector<test::Json> written;
    for (const test::Json& e : eventsOf("store")) {
        EXPECT_EQ(e["key"].get<std::string>(), "language");
        written.push_back(e["value"]);
    }
    EXPECT_EQ(written.size(), c.steps.size());
    for (std::size_t i = 0; i < written.size() && i < c.steps.size(); ++i) EXPECT_EQ(written[i], c.steps[i]);
}

INSTANTIATE_TEST_SUITE_P(Steps, LanguageRow,
                         ::testing::Values(StepCase{"fromTheSystems", "", {"en", "ar", "de"}},
                                           StepCase{"wholeRound", "", {"en", "ar", "de", "es", "fr", "it", "pt", ""}},
                                           StepCase{"lastToTheSystems", "pt", {"", "en"}},
                                           StepCase{"unknownStored", "zz", {"", "en"}},
                                           StepCase{"fromGerman", "de", {"es", "fr"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing after a change: the title comes again, made in the new language (its worded pictures
// from that language's folder); closing with the choice it opened with leaves the title alone.
TEST_F(CornerLanguage, closingAfterAChangeShowsAFreshTitleInTheNewLanguage) {
    ParentsCorner* corner = openCorner();
    ASSERT_TRUE(corner);
    salon::MainMenu* before = title();
    for (int i = 0; i < 5; ++i) corner->toggle(ParentsCorner::kLanguageRow); // en, ar, de, es, fr
    ASSERT_EQ(salon::Flags::language.get(), "fr");
    clearEvents();
    tap(centreOf(corner->closeButton()));
    frames(test::kFadeFrames * 2);
    salon::MainMenu* after = running<salon::MainMenu>();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before) << "a fresh title";
    EXPECT_EQ(salon::Language::current(), "fr");
    EXPECT_TRUE(logged("fr (store)"));
    std::vector<std::string> files;
    collectPictures(engine::Director::instance().runningScene(), files);
    std::size_t french = 0;
    for (const std::string& file : files) {
        EXPECT_EQ(file.find("/lang/en/"), std::string::npos) << file;
        if (file.find("/lang/fr/") != std::string::npos) ++french;
    }
    EXPECT_GT(french, 0u) << "the title's words are French";

    // Round the whole way back to French: nothing to change, the title stays.
    corner = openCorner();
    ASSERT_TRUE(corner);
    for (std::size_t i = 0; i <= kLanguages.size(); ++i) corner->toggle(ParentsCorner::kLanguageRow);
    ASSERT_EQ(salon::Flags::language.get(), "fr");
    clearEvents();
    tap(centreOf(corner->closeButton()));
    frames(test::kFadeFrames * 2);
    EXPECT_EQ(running<salon::MainMenu>(), after);
    EXPECT_EQ(countOf("log", {{"tag", "language"}}), 0u);
}

// --- the voice lines ---

// The voice lines are exactly the recipes that speak (a "voice" element): a new spoken line
// cannot be missed by the switch.
TEST(VoiceLines, areTheRecipesThatSpeak) {
    std::set<std::string> speaking;
    const std::filesystem::path recipes = std::filesystem::path(SALON_SOURCE_DIR) / "assets-src/sounds/recipes";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(recipes)) {
        if (entry.path().extension() != ".sound") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voice ", 0) == 0) {
                std::string name = std::filesystem::relative(entry.path(), recipes).replace_extension(".mp3").string();
                speaking.insert(name);
                break;
            }
    }
    std::set<std::string> listed;
    for (const Settings::VoiceLine& line : Settings::kVoiceLines) {
        listed.insert(std::string(line.file));
        // What plays instead has no words, and is a sound the build makes.
        if (line.instead.empty()) continue;
        EXPECT_FALSE(speaking.count(std::string(line.instead))) << line.instead;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SALON_TEST_ASSETS) / line.instead)) << line.instead;
    }
    EXPECT_EQ(listed, speaking);
}

struct VoiceCase {
    bool voiceOn;
    const char* file;
    const char* plays; // what is heard, or nullptr
};

class VoiceSwitch : public test::StageFixture, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(VoiceSwitch, leavesOutOnlyTheSpokenLinesWhileOff) {
    const VoiceCase& c = GetParam();
    salon::Flags::voiceState.set(c.voiceOn);
    salon::Music music;
    music.playEffect(c.file, false);
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* layer = engine::Layer::create();
    scene->addChild(layer);
    start(scene);
    music.playEffectWithDelay(c.file, 0.1f, layer);
    frames(5);
    std::vector<std::string> heard;
    for (const test::Json& e : eventsOf("effect", {{"op", "play"}})) heard.push_back(e["file"].get<std::string>());
    EXPECT_EQ(heard, c.plays ? std::vector<std::string>(2, c.plays) : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Effects, VoiceSwitch,
                         ::testing::Values(VoiceCase{true, "sounds/showerSpeak.mp3", "sounds/showerSpeak.mp3"},
                                           VoiceCase{false, "sounds/showerSpeak.mp3", nullptr},
                                           VoiceCase{false, "sounds/DressUpExp/3.mp3", nullptr},
                                           VoiceCase{true, "sounds/congratulation2.mp3", "sounds/congratulation2.mp3"},
                                           VoiceCase{false, "sounds/congratulation2.mp3",
                                                     "sounds/voiceless/congratulation2.mp3"},
                                           VoiceCase{false, "sounds/completion.mp3", "sounds/completion.mp3"},
                                           VoiceCase{false, "sounds/selection.mp3", "sounds/selection.mp3"}));

// --- calm motion ---

struct MotionCase {
    bool calm;
    float peakScale; // the pulse's largest scale, from 1.0 to 1.1 uncalmed
    float period;    // seconds of one pulse
};

class CalmMotion : public test::StageFixture, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(CalmMotion, pulsesSwingLessAndSlowerAndBurstsThinOut) {
    const MotionCase& c = GetParam();
    salon::Flags::reducedMotion.set(c.calm);
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* layer = engine::Layer::create();
    scene->addChild(layer);
    engine::Sprite* button = engine::Sprite::create("next.png");
    layer->addChild(button);
    engine::ParticleSystem* burst = engine::ParticleSystem::create("particles/endScene.plist");
    layer->addChild(burst);
    start(scene);
    const int fullParticles = burst->config().maxParticles;
    const float fullSpeed = burst->config().speed;

    salon::Music music;
    music.scaleUpDown(button, 0.3f, 1.1f, 1.0f);
    float peak = 0;
    int firstPeakFrame = -1;
    for (int f = 0; f < 120; ++f) {
        frames(1);
        if (button->scaleX() > peak + 1e-4f) {
            peak = button->scaleX();
            firstPeakFrame = f;
        }
    }
    EXPECT_NEAR(peak, c.peakScale, 0.005f);
    // The pulse reaches its top in the second quarter of its period.
    EXPECT_NEAR(firstPeakFrame / 30.0f, c.period / 2.0f, c.period / 4.0f);

    Settings::burst(burst);
    Settings::burst(burst);
    const float thin = c.calm ? Settings::kCalmParticles : 1.0f;
    EXPECT_EQ(burst->config().maxParticles, std::max(1, static_cast<int>(fullParticles * thin + 0.5f)))
        << "calmed once, not twice";
    EXPECT_FLOAT_EQ(burst->config().speed, fullSpeed * (c.calm ? Settings::kCalmParticleSpeed : 1.0f));
    EXPECT_TRUE(burst->isActive()) << "the burst still comes";
}

INSTANTIATE_TEST_SUITE_P(Settings, CalmMotion,
                         ::testing::Values(MotionCase{false, 1.1f, 1.2f}, MotionCase{true, 1.04f, 2.4f}),
                         [](const auto& info) { return info.param.calm ? std::string("calm") : std::string("full"); });

// --- easy touch's pieces ---

struct TapCase {
    engine::Vec2 travel;
    bool tapped;
};

class EasyTap : public ::testing::TestWithParam<TapCase> {};

TEST_P(EasyTap, aTouchThatTravelsBeyondTheSlopIsADrag) {
    salon::EasyTouch easy;
    easy.began({100, 100});
    easy.moved({100 + GetParam().travel.x * 0.5f, 100 + GetParam().travel.y * 0.5f});
    easy.moved({100 + GetParam().travel.x, 100 + GetParam().travel.y});
    easy.moved({100, 100}); // back where it started: it travelled all the same
    EXPECT_EQ(easy.tapped(), GetParam().tapped);
}

INSTANTIATE_TEST_SUITE_P(Travel, EasyTap,
                         ::testing::Values(TapCase{{0, 0}, true}, TapCase{{10, 10}, true}, TapCase{{16, 0}, true},
                                           TapCase{{12, 12}, false}, TapCase{{0, -40}, false}));

struct RubCase {
    int moves;         // what the stage asks for
    int stopAfter;     // the stage's step ends after this many moves (0: it never does)
    int wantMoves;     // moves handed to the stage
    float wantSeconds; // by when (the moves of a whole rub come over about four seconds)
};

class EasyRub : public test::StageFixture, public ::testing::WithParamInterface<RubCase> {};

TEST_P(EasyRub, handsTheStageItsMovesAtASteadyPaceInsideTheArea) {
    const RubCase& c = GetParam();
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* layer = engine::Layer::create();
    scene->addChild(layer);
    start(scene);
    const engine::Rect area{{200, 500}, {200, 240}};
    salon::EasyTouch easy;
    int moves = 0, outside = 0, lastFrame = 0;
    bool still = true;
    // The moves of the approach come from the tool's place, outside the area.
    const int approach = static_cast<int>(c.moves * salon::EasyTouch::kRubApproachSeconds /
                                          salon::EasyTouch::kRubSeconds) +
                         1;
    easy.rub(
        layer, {500, 130}, area, c.moves, [&] { return still; },
        [&](engine::Vec2 p) {
            ++moves;
            if (moves > approach && !area.containsPoint(p)) ++outside;
            lastFrame = static_cast<int>(engine::Director::instance().frameNumber());
            if (c.stopAfter && moves >= c.stopAfter) still = false;
        });
    const int first = static_cast<int>(engine::Director::instance().frameNumber());
    frames(30 * 8);
    EXPECT_EQ(moves, c.wantMoves);
    EXPECT_EQ(outside, 0);
    if (c.stopAfter) {
        EXPECT_FALSE(salon::EasyTouch::isWorking(layer)) << "the work ends with the step";
    }
    EXPECT_NEAR((lastFrame - first) / 30.0f, c.wantSeconds, 0.15f);
}

INSTANTIATE_TEST_SUITE_P(Rubs, EasyRub,
                         ::testing::Values(RubCase{201, 201, 201, 4.0f}, // the foam and the colour
                                           RubCase{236, 236, 236, 4.0f}, // the comb
                                           RubCase{100, 100, 100,
                                                   4.0f}, // a rub begun part-way keeps the pace of its own
                                           RubCase{201, 50, 50, 1.0f})); // the stage says done early

TEST_F(Corner, aGlideEndsOnItsSpotOrWhenTheStageTakesTheTool) {
    engine::Layer* layer = title();
    salon::EasyTouch easy;
    std::vector<engine::Vec2> points;
    easy.glide(
        layer, {0, 0}, {300, 600}, [] { return true; }, [&](engine::Vec2 p) { points.push_back(p); });
    frames(40);
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(points.back().x, 300, 0.01f);
    EXPECT_NEAR(points.back().y, 600, 0.01f);
    EXPECT_NEAR(static_cast<float>(points.size()), salon::EasyTouch::kGlideSeconds * 30, 1.5f);
    EXPECT_FALSE(salon::EasyTouch::isWorking(layer));

    int taken = 0;
    easy.glide(
        layer, {0, 0}, {300, 600}, [&] { return taken < 5; }, [&](engine::Vec2) { ++taken; });
    frames(40);
    EXPECT_EQ(taken, 5);
}

} // namespace
