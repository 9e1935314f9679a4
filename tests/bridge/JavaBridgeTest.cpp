// The Java bridge over the idle-phone stand-in: the seven host methods answer as an idle phone,
// every call is traced, wrong names, signatures, class paths and arguments fail softly, and
// text converts between modified and standard UTF-8.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/TraceJson.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/StandInJavaHost.h"

using namespace engine;
using Json = TraceJson::Json;

namespace {

// The slashes matter: the dottedClassPath case below shows that the same class written with dots
// is not found.
constexpr const char* kHost = "org/salon/app/HostActivity";

class JavaBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw pointer has to be taken before the move, because ownership then passes to the
        // bridge. It serves only for setting answers and reading call counts.
        auto host = std::make_unique<StandInJavaHost>();
        m_host = host.get();
        bridge().setHost(std::move(host));
        // Only bridge events are kept, so the exact event counts in the tests do not shift when
        // something else is traced.
        TraceJson::setSink([this](const Json& e) {
            if (e["kind"] == "bridge") m_events.push_back(e);
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is destroyed; a
        // later event would otherwise write into a dead vector.
        TraceJson::setSink(nullptr);
        bridge().setHost(nullptr);
    }
    static JavaBridge& bridge() { return JavaBridge::instance(); }

    StandInJavaHost* m_host = nullptr;
    std::vector<Json> m_events;
};

TEST_F(JavaBridgeTest, theSevenHostMethodsAreFoundByNameAndSignature) {
    const char* methods[][2] = {{"getUniqueID", "()Ljava/lang/String;"},
                                {"loadAd", "(I)V"},
                                {"showAd", "(I)V"},
                                {"hideAd", "(I)V"},
                                {"isUnityAdsReady", "()Z"},
                                {"showUnityAds", "(I)V"},
                                {"isChartboostAdsReady", "()Z"}};
    for (auto& m : methods) EXPECT_TRUE(bridge().hasStaticMethod(kHost, m[0], m[1])) << m[0];
    EXPECT_TRUE(m_events.empty()) << "a lookup alone is not a call";
}

TEST_F(JavaBridgeTest, answersLikeAnIdlePhone) {
    EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), "desktop-0000");
    EXPECT_FALSE(bridge().callStaticBool(kHost, "isUnityAdsReady", "()Z"));
    EXPECT_FALSE(bridge().callStaticBool(kHost, "isChartboostAdsReady", "()Z"));
    // A void method has no answer to return, so the bool says whether the call succeeded.
    EXPECT_TRUE(bridge().callStaticVoid(kHost, "showAd", "(I)V", {1}));
    EXPECT_EQ(m_host->callCount("showAd"), 1);
}

TEST_F(JavaBridgeTest, everyCallIsTracedWithMethodSignatureArgsAndResult) {
    bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;");
    bridge().callStaticVoid(kHost, "loadAd", "(I)V", {2});
    bridge().callStaticBool(kHost, "isUnityAdsReady", "()Z");
    // The calls above and the rows below are matched by index, so their order must stay the same.
    // The assertion stops the test before a missing event is indexed.
    ASSERT_EQ(m_events.size(), 3u);
    struct Expected {
        const char* method;
        const char* signature;
        Json args;
        Json result;
    } expected[] = {
        {"getUniqueID", "()Ljava/lang/String;", Json::array(), "desktop-0000"},
        {"loadAd", "(I)V", Json::array({2}), nullptr},
        {"isUnityAdsReady", "()Z", Json::array(), false},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_events[i]["method"], expected[i].method);
        EXPECT_EQ(m_events[i]["class"], kHost);
        EXPECT_EQ(m_events[i]["signature"], expected[i].signature);
        EXPECT_EQ(m_events[i]["args"], expected[i].args) << i;
        EXPECT_EQ(m_events[i]["result"], expected[i].result) << i;
        // A void call that succeeds has a null result, just as a failed call does. The absent
        // "error" key is what tells them apart.
        EXPECT_FALSE(m_events[i].contains("error")) << i;
    }
}

TEST_F(JavaBridgeTest, aChangedAnswerIsWhatTheGameGets) {
    m_host->setAnswer("isUnityAdsReady", "()Z", true);
    m_host->setAnswer("getUniqueID", "()Ljava/lang/String;", std::string("phone-42"));
    EXPECT_TRUE(bridge().callStaticBool(kHost, "isUnityAdsReady", "()Z"));
    EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), "phone-42");
    m_host->removeMethod("getUniqueID", "()Ljava/lang/String;");
    // A missing method gives nullopt, which a caller can tell from an empty string.
    EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), std::nullopt);
}

// One row describes one bad call; the test sends it through the lookup and through every typed way
// of calling.
struct FailingCall {
    const char* what;
    const char* classPath;
    const char* method;
    const char* signature;
    std::vector<JavaValue> args;
    // The trace is only searched for this text, but the test also compares the whole string to
    // decide whether the lookup should fail. Rows of those two kinds must therefore spell "no such
    // method" or "bad signature" exactly.
    const char* error; // part of the traced error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the case name.
void PrintTo(const FailingCall& c, std::ostream* os) { *os << c.what; }

// JavaBridgeTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class JavaBridgeFailure : public JavaBridgeTest, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(JavaBridgeFailure, givesTheFailureValueLogsAndTracesTheError) {
    const FailingCall& c = GetParam();
    // The lookup alone fails for a missing method or a bad signature, not for wrong arguments.
    bool lookupFails = std::string(c.error) == "no such method" || std::string(c.error) == "bad signature";
    EXPECT_EQ(bridge().hasStaticMethod(c.classPath, c.method, c.signature), !lookupFails);
    EXPECT_EQ(bridge().callStatic(c.classPath, c.method, c.signature, c.args), std::nullopt);
    EXPECT_FALSE(bridge().callStaticBool(c.classPath, c.method, c.signature, c.args));
    // 0 and false are also legitimate answers, so a caller of the int and bool forms cannot detect
    // a failure from the value alone.
    EXPECT_EQ(bridge().callStaticInt(c.classPath, c.method, c.signature, c.args), 0);
    EXPECT_EQ(bridge().callStaticString(c.classPath, c.method, c.signature, c.args), std::nullopt);
    EXPECT_FALSE(bridge().callStaticVoid(c.classPath, c.method, c.signature, c.args));
    // Five calls give five events: each typed form traces once, and the lookup adds none.
    ASSERT_EQ(m_events.size(), 5u);
    EXPECT_EQ(m_events[0]["result"], nullptr);
    ASSERT_TRUE(m_events[0].contains("error"));
    EXPECT_NE(m_events[0]["error"].get<std::string>().find(c.error), std::string::npos) << m_events[0]["error"];
}

// The last argument turns the case name into the test's suffix, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaBridgeFailure,
    ::testing::Values(FailingCall{"unknownMethod", kHost, "showBanner", "(I)V", {1}, "no such method"},
                      FailingCall{"wrongSignature", kHost, "showAd", "()V", {}, "no such method"},
                      FailingCall{
                          "dottedClassPath", "org.salon.app.HostActivity", "showAd", "(I)V", {1}, "no such method"},
                      FailingCall{"emptyClassPath", "", "isUnityAdsReady", "()Z", {}, "no such method"},
                      FailingCall{"brokenSignature", kHost, "showAd", "(I", {1}, "bad signature"},
                      FailingCall{"voidParameter", kHost, "showAd", "(V)V", {}, "bad signature"},
                      FailingCall{"unsupportedObject", kHost, "showAd", "(Ljava/lang/Object;)V", {}, "bad signature"},
                      FailingCall{"junkAfterResult", kHost, "isUnityAdsReady", "()ZZ", {}, "bad signature"},
                      FailingCall{"missingArgument", kHost, "showAd", "(I)V", {}, "expects 1 arguments, got 0"},
                      FailingCall{"extraArgument", kHost, "isUnityAdsReady", "()Z", {1}, "expects 0 arguments, got 1"},
                      FailingCall{"textForAnInt", kHost, "showAd", "(I)V", {std::string("1")}, "argument 1"}),
    [](const auto& info) { return std::string(info.param.what); });

// JNI would read such a path only up to its NUL: a class of another name. The bridge refuses it
// before any host, the stand-in as much as the JVM's.
TEST_F(JavaBridgeTest, aClassPathWithANulReachesNoHost) {
    // The idle answer is already false. With true set, a false below can only mean that the call
    // was refused.
    m_host->setAnswer("isUnityAdsReady", "()Z", true);
    // The NUL goes to positions 0, 3 and 26. Read as C strings, the paths would be "", "org" and
    // the complete, valid host path; the last would find the real class if the bridge did not
    // check the full length.
    for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::string_view(kHost).size()}) {
        std::string path(kHost);
        path.insert(at, 1, '\0');
        EXPECT_FALSE(bridge().hasStaticMethod(path, "isUnityAdsReady", "()Z")) << at;
        EXPECT_FALSE(bridge().callStaticBool(path, "isUnityAdsReady", "()Z")) << at;
    }
    EXPECT_EQ(m_host->callCount("isUnityAdsReady"), 0);
    // The same call on the plain path goes through.
    EXPECT_TRUE(bridge().callStaticBool(kHost, "isUnityAdsReady", "()Z"));
}

TEST_F(JavaBridgeTest, anAnswerOfTheWrongTypeIsAFailure) {
    // The signature promises a boolean but the host answers with text, so the bridge must check
    // the answer's type as well as the arguments.
    m_host->setAnswer("isUnityAdsReady", "()Z", std::string("yes"));
    EXPECT_FALSE(bridge().callStaticBool(kHost, "isUnityAdsReady", "()Z"));
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0]["result"], nullptr);
    EXPECT_NE(m_events[0]["error"].get<std::string>().find("answer"), std::string::npos);
}

TEST_F(JavaBridgeTest, argumentsOfEveryTypeFitTheirSignature) {
    m_host->setAnswer("all", "(ZIJFDLjava/lang/String;)I", 7);
    // The order follows the signature: Z, I, J, F, D, String. 1 << 40 does not fit in 32 bits, so
    // a narrowed long would show, and 1.5 and 2.25 are exact in binary, so the float compares
    // equal after widening.
    std::vector<JavaValue> args{true, 3, std::int64_t{1} << 40, 1.5f, 2.25, std::string("x")};
    EXPECT_EQ(bridge().callStaticInt(kHost, "all", "(ZIJFDLjava/lang/String;)I", args), 7);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0]["args"], Json::array({true, 3, std::int64_t{1} << 40, 1.5, 2.25, "x"}));
}

TEST_F(JavaBridgeTest, textThatIsNotUtf8StillGivesAValidTraceLine) {
    m_host->setAnswer("echo", "(Ljava/lang/String;)V", std::monostate{});
    // The byte FF never occurs in UTF-8 and is traced as U+FFFD, the bytes EF BF BD. The literal
    // is split because b is a hex digit and would otherwise be read as part of the escape.
    bridge().callStaticVoid(kHost, "echo", "(Ljava/lang/String;)V",
                            {std::string("a\xff"
                                         "b")});
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0]["args"][0], "a\xEF\xBF\xBD"
                                      "b");
    EXPECT_NO_THROW((void)m_events[0].dump());
}

// The two forms differ only for NUL, written C0 80, and for characters beyond U+FFFF, written as
// two surrogates of three bytes each.
struct Conversion {
    const char* what;
    std::string standard;
    std::string modified;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.what; }

class ModifiedUtf8 : public ::testing::TestWithParam<Conversion> {};

TEST_P(ModifiedUtf8, convertsBothWays) {
    EXPECT_EQ(JavaBridge::toModifiedUtf8(GetParam().standard), GetParam().modified);
    EXPECT_EQ(JavaBridge::fromModifiedUtf8(GetParam().modified), GetParam().standard);
}

// For U+1F600, subtracting 10000 hex leaves F600, which splits into the surrogates D83D and DE00,
// encoded as ED A0 BD and ED B8 80. The NUL case passes its length of 3, since a plain literal
// would end at "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, ModifiedUtf8,
    ::testing::Values(Conversion{"ascii", "desktop-0000", "desktop-0000"}, Conversion{"empty", "", ""},
                      Conversion{"twoAndThreeBytes", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
                      Conversion{"nul", std::string("a\0b", 3),
                                 "a\xC0\x80"
                                 "b"},
                      Conversion{"beyondBmp", "\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"}),
    [](const auto& info) { return std::string(info.param.what); });

// These cases run in one direction only, because replacement loses the original bytes.
struct Damaged {
    const char* what;
    std::string modified;
    std::string standard;
};

void PrintTo(const Damaged& c, std::ostream* os) { *os << c.what; }

class ModifiedUtf8Damaged : public ::testing::TestWithParam<Damaged> {};

TEST_P(ModifiedUtf8Damaged, bytesThatFormNoCharacterBecomeReplacement) {
    EXPECT_EQ(JavaBridge::fromModifiedUtf8(GetParam().modified), GetParam().standard);
}

// A lone surrogate is a complete three-byte unit and gives one replacement. Otherwise each bad
// byte gives its own: the cut E2 82 gives two, the overlong C0 AF two, and the four-byte form
// four.
INSTANTIATE_TEST_SUITE_P(Cases, ModifiedUtf8Damaged,
                         ::testing::Values(Damaged{"loneHighSurrogate", "\xED\xA0\xBDx", "\xEF\xBF\xBDx"},
                                           Damaged{"loneLowSurrogate", "\xED\xB8\x80", "\xEF\xBF\xBD"},
                                           Damaged{"cutSequence", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           Damaged{"strayContinuation", "\x80", "\xEF\xBF\xBD"},
                                           Damaged{"overlongSlash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                           Damaged{"fourByteFormIsNotModified", "\xF0\x9F\x98\x80",
                                                   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
