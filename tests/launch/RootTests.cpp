// The advertising bridge: one instance per process, calls that reach the host activity's
// static methods (as bridge events in the trace), and hosts that lack a method.
#include <functional>
#include <string>

#include "GameFixture.h"

namespace {

using salon::Root;

class AdsBridge : public test::GameFixture {
protected:
    // The bridge events for a host method, in order.
    std::vector<test::Json> callsOf(const std::string& method) const {
        // Filtering by method keeps other bridge traffic out of the counts, such as the identifier
        // query made when the instance is created.
        return eventsOf("bridge", {{"method", method}});
    }
};

TEST_F(AdsBridge, firstCallerCreatesTheOnlyInstanceAndAsksForTheIdOnce) {
    // The test means nothing if an instance is left from an earlier test, so it stops here unless
    // the pointer starts out null.
    ASSERT_EQ(Root::RootObject, nullptr);
    Root* first = Root::shared();
    Root* second = Root::shared();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Root::RootObject, first);
    // A count of 1 after two calls shows that the identifier is asked for on creation and not on
    // each access.
    EXPECT_EQ(m_javaHost->callCount("getUniqueID"), 1);
    EXPECT_EQ(first->deviceId(), engine::StandInJavaHost::kDeviceId);
}

TEST_F(AdsBridge, adCallsReachTheHostActivityWithTheirKind) {
    struct Case {
        // The call takes the instance as a parameter, so the table can be built before the
        // instance exists.
        std::function<void(Root&)> call;
        const char* method;
        int kind;
    };
    const Case cases[] = {
        {[](Root& r) { r.loadAds(2); }, "loadAd", 2},
        {[](Root& r) { r.showAds(1); }, "showAd", 1},
        {[](Root& r) { r.hideAds(1); }, "hideAd", 1},
    };
    for (const Case& c : cases) {
        clearEvents();
        // The first round also creates the instance here, after the trace was cleared, so its
        // identifier query is in the trace too and the method filter has to leave it out.
        c.call(*Root::shared());
        auto calls = callsOf(c.method);
        ASSERT_EQ(calls.size(), 1u) << c.method;
        EXPECT_EQ(calls[0]["class"], Root::hostActivityClass());
        // In JNI notation this is a method that takes one int and returns nothing.
        EXPECT_EQ(calls[0]["signature"], "(I)V");
        EXPECT_EQ(calls[0]["args"], test::Json::array({c.kind})) << c.method;
        // A call that finds no method is still recorded, but with an error field, so its absence
        // shows that the host method was reached.
        EXPECT_FALSE(calls[0].contains("error")) << c.method;
    }
}

TEST_F(AdsBridge, showCallsAskForReadinessAndShowOnlyWhenReady) {
    struct Case {
        const char* readiness;
        // The answer given by the host, which is also the value the show call must return.
        bool ready;
        std::function<bool(Root&)> show;
        const char* showMethod;
        int kind;
    };
    const Case cases[] = {
        {"isUnityAdsReady", false, [](Root& r) { return r.showUnityAds(3); }, "showUnityAds", 3},
        {"isUnityAdsReady", true, [](Root& r) { return r.showUnityAds(3); }, "showUnityAds", 3},
        // The Chartboost path shows kind 4 whatever kinds the scenes use.
        {"isChartboostAdsReady", false, [](Root& r) { return r.showChartboostAds(); }, "showAd", 4},
        {"isChartboostAdsReady", true, [](Root& r) { return r.showChartboostAds(); }, "showAd", 4},
    };
    Root* root = Root::shared();
    for (const Case& c : cases) {
        // The signature is JNI for no arguments and a boolean result. The answer is set again for
        // each case, so the same method says no in one row and yes in the next.
        m_javaHost->setAnswer(c.readiness, "()Z", c.ready);
        clearEvents();
        EXPECT_EQ(c.show(*root), c.ready) << c.readiness << " " << c.ready;
        // Readiness is asked once whether or not an ad follows. When the answer is no, no show
        // call may reach the host.
        EXPECT_EQ(callsOf(c.readiness).size(), 1u);
        auto shows = callsOf(c.showMethod);
        ASSERT_EQ(shows.size(), c.ready ? 1u : 0u) << c.readiness << " " << c.ready;
        if (c.ready) {
            EXPECT_EQ(shows[0]["args"], test::Json::array({c.kind}));
        }
    }
}

TEST_F(AdsBridge, hostWithoutTheMethodsLeavesEverythingAsItWas) {
    for (const char* method :
         {"getUniqueID", "loadAd", "showAd", "hideAd", "isUnityAdsReady", "showUnityAds", "isChartboostAdsReady"}) {
        // Each name is removed under all three signatures, which saves pairing them by hand. Most
        // of the pairs do not exist, so removing an absent method has to be harmless.
        for (const char* signature : {"()Ljava/lang/String;", "(I)V", "()Z"})
            m_javaHost->removeMethod(method, signature);
    }
    // The methods must be gone before this call, because creating the instance is what asks for
    // the identifier.
    Root* root = Root::shared();
    EXPECT_EQ(root->deviceId(), Root::kDefaultDeviceId);
    root->loadAds(2);
    root->showAds(1);
    root->hideAds(1);
    EXPECT_FALSE(root->isUnityAdsReady());
    EXPECT_FALSE(root->isChartboostAdsReady());
    EXPECT_FALSE(root->showUnityAds(1));
    EXPECT_FALSE(root->showChartboostAds());
    // Each call was looked up, found missing and skipped: none reached a show method.
    EXPECT_EQ(callsOf("showUnityAds").size(), 0u);
    for (const test::Json& call : eventsOf("bridge")) EXPECT_EQ(call["error"], "no such method") << call.dump();
    // The eight lookups are one for the identifier, three for load, show and hide, two for the
    // readiness calls, and two for the show calls, which ask for readiness and stop there.
    EXPECT_EQ(countOf("bridge"), 8u);
}

TEST_F(AdsBridge, missingIdMethodKeepsTheDefaultIdentifier) {
    m_javaHost->removeMethod("getUniqueID", "()Ljava/lang/String;");
    // A fresh object is built each time instead of using the shared one, because the identifier is
    // read when the object is created. The shared instance would keep its first answer.
    EXPECT_EQ(Root().deviceId(), "1234567890");
    // Setting an answer also brings the removed method back, so the next object finds it.
    m_javaHost->setAnswer("getUniqueID", "()Ljava/lang/String;", std::string("phone-42"));
    EXPECT_EQ(Root().deviceId(), "phone-42");
}

} // namespace
