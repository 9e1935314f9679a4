// The game's advertising bridge (Root) on a real JVM with the host activity stand-in: what the
// host answers decides the result, and a host method that throws leaves nothing pending: the
// call counts as failed (no ad shown, readiness false, the default device id) and the next
// call goes through.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EmbeddedJvm.h"
#include "engine/platform/JavaBridge.h"
#include "game/app/Language.h"
#include "game/app/Root.h"

namespace {

using salon::Root;
using RootOnJvm = test::JvmTest;

TEST_F(RootOnJvm, theDeviceIdIsTheHostsAnswerOrTheDefault) {
    struct Case {
        const char* what;
        const char* idUnits; // UTF-16 units the host answers, or null
        bool throws;
        std::string deviceId;
    } cases[] = {
        {"an id", "61 62 31", false, "ab1"},
        {"an id beyond ASCII", "5A 6F EB D83D DE00", false, "Zo\xC3\xAB\xF0\x9F\x98\x80"},
        {"a null id", nullptr, false, Root::kDefaultDeviceId},
        {"a throwing host", "61", true, Root::kDefaultDeviceId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control().reset();
        control().setUniqueIdUnits(c.idUnits);
        if (c.throws) control().throwFrom("getUniqueID");
        Root root;
        EXPECT_EQ(root.deviceId(), c.deviceId);
        EXPECT_FALSE(test::jvmEnv()->ExceptionCheck());
        EXPECT_EQ(control().calls(), "getUniqueID()");
    }
}

TEST_F(RootOnJvm, thePhonesLanguageTagGivesTheGamesLanguage) {
    // The JVM's own default locale, as the host answers it when told nothing.
    JNIEnv* env = test::jvmEnv();
    jclass localeClass = env->FindClass("java/util/Locale");
    ASSERT_NE(localeClass, nullptr);
    jmethodID getDefault = env->GetStaticMethodID(localeClass, "getDefault", "()Ljava/util/Locale;");
    jmethodID toLanguageTag = env->GetMethodID(localeClass, "toLanguageTag", "()Ljava/lang/String;");
    ASSERT_TRUE(getDefault && toLanguageTag);
    jobject locale = env->CallStaticObjectMethod(localeClass, getDefault);
    ASSERT_FALSE(env->ExceptionCheck());
    auto tagObject = static_cast<jstring>(env->CallObjectMethod(locale, toLanguageTag));
    ASSERT_FALSE(env->ExceptionCheck());
    const char* chars = env->GetStringUTFChars(tagObject, nullptr);
    const std::string jvmDefault = chars;
    env->ReleaseStringUTFChars(tagObject, chars);
    env->DeleteLocalRef(tagObject);
    env->DeleteLocalRef(locale);
    env->DeleteLocalRef(localeClass);

    struct Case {
        const char* tag; // what the host is told to answer; null: its default locale
        std::string answered;
        const char* language; // with every language available (null: whatever the JVM's is)
    } cases[] = {
        {"es-ES", "es-ES", "es"},       {"pt-BR", "pt-BR", "pt"},
        {"ar-EG", "ar-EG", "ar"},       {"und", "und", "en"}, // the root locale names no language
        {nullptr, jvmDefault, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        control().reset();
        control().setLanguage(c.tag);
        auto answer = engine::JavaBridge::instance().callStaticString(
            Root::hostActivityClass(), salon::Language::kHostMethod, salon::Language::kHostSignature);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answered);
        EXPECT_EQ(control().calls(), "getLanguage()");
        salon::LanguageChoice choice = salon::Language::choose({"", "", *answer},
                                                               [](const std::string&) { return true; });
        if (c.language) {
            EXPECT_EQ(choice.code, c.language);
        }
    }
}

TEST_F(RootOnJvm, adCallsFollowTheHostsAnswers) {
    struct Case {
        const char* what;
        const char* readyMethod;         // answers ready, or null
        const char* throwingMethod;      // or null
        std::function<bool(Root&)> call; // what the operation returned (true for the void ones)
        bool result;
        const char* recorded;
    };
    const auto loadAds = [](Root& r) {
        r.loadAds(2);
        return true;
    };
    const auto showAds = [](Root& r) {
        r.showAds(1);
        return true;
    };
    const auto hideAds = [](Root& r) {
        r.hideAds(1);
        return true;
    };
    const auto unityReady = [](Root& r) { return r.isUnityAdsReady(); };
    const auto showUnity = [](Root& r) { return r.showUnityAds(3); };
    const auto chartboostReady = [](Root& r) { return r.isChartboostAdsReady(); };
    const auto showChartboost = [](Root& r) { return r.showChartboostAds(); };
    const Case cases[] = {
        {"load", nullptr, nullptr, loadAds, true, "loadAd(2)"},
        {"show", nullptr, nullptr, showAds, true, "showAd(1)"},
        {"hide", nullptr, nullptr, hideAds, true, "hideAd(1)"},
        {"load that throws", nullptr, "loadAd", loadAds, true, "loadAd(2)"},
        {"first ready", "isUnityAdsReady", nullptr, unityReady, true, "isUnityAdsReady()"},
        {"first not ready", nullptr, nullptr, unityReady, false, "isUnityAdsReady()"},
        {"first readiness throws", "isUnityAdsReady", "isUnityAdsReady", unityReady, false, "isUnityAdsReady()"},
        {"show first when ready", "isUnityAdsReady", nullptr, showUnity, true, "isUnityAdsReady();showUnityAds(3)"},
        {"show first not ready", nullptr, nullptr, showUnity, false, "isUnityAdsReady()"},
        {"show first, readiness throws", "isUnityAdsReady", "isUnityAdsReady", showUnity, false, "isUnityAdsReady()"},
        {"second ready", "isChartboostAdsReady", nullptr, chartboostReady, true, "isChartboostAdsReady()"},
        {"second readiness throws", "isChartboostAdsReady", "isChartboostAdsReady", chartboostReady, false,
         "isChartboostAdsReady()"},
        {"show second when ready", "isChartboostAdsReady", nullptr, showChartboost, true,
         "isChartboostAdsReady();showAd(4)"},
        {"show second not ready", nullptr, nullptr, showChartboost, false, "isChartboostAdsReady()"},
    };
    control().reset();
    Root root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control().reset();
        if (c.readyMethod) control().setReady(c.readyMethod, true);
        if (c.throwingMethod) control().throwFrom(c.throwingMethod);
        EXPECT_EQ(c.call(root), c.result);
        EXPECT_FALSE(test::jvmEnv()->ExceptionCheck()) << "an exception was left pending";
        // The next call goes through whatever happened.
        root.hideAds(7);
        EXPECT_EQ(control().calls(), std::string(c.recorded) + ";hideAd(7)");
    }
}

} // namespace
