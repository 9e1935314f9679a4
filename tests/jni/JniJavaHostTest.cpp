// The Java bridge on a real JVM (see EmbeddedJvm.h): each test drives the bridge through the
// JNI host and fails on any warning of checked JNI.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "engine/platform/jni/JniJavaHost.h"
#include "EmbeddedJvm.h"

using namespace engine;

namespace {

using test::forgetVmOutputSince;
using test::vmOutputMark;
using test::vmOutputSince;

constexpr const char* kHost = test::kHostClass;
constexpr const char* kProbe = test::kProbeClass;

using JniHostTest = test::JvmTest;

// The host methods: the seven of the ads and the language ----------------------------------

struct HostCall {
    const char* method;
    const char* signature;
    std::vector<JavaValue> args;
    const char* recorded;
};

TEST_F(JniHostTest, everyHostMethodIsFoundAndCalledWithItsArgument) {
    const HostCall cases[] = {
        {"getUniqueID", "()Ljava/lang/String;", {}, "getUniqueID()"},
        {"loadAd", "(I)V", {2}, "loadAd(2)"},
        {"showAd", "(I)V", {4}, "showAd(4)"},
        {"hideAd", "(I)V", {1}, "hideAd(1)"},
        {"isUnityAdsReady", "()Z", {}, "isUnityAdsReady()"},
        {"showUnityAds", "(I)V", {-7}, "showUnityAds(-7)"},
        {"isChartboostAdsReady", "()Z", {}, "isChartboostAdsReady()"},
        {"getLanguage", "()Ljava/lang/String;", {}, "getLanguage()"},
    };
    for (const HostCall& c : cases) {
        SCOPED_TRACE(c.method);
        control().reset();
        EXPECT_TRUE(bridge().hasStaticMethod(kHost, c.method, c.signature));
        EXPECT_EQ(control().calls(), "") << "a lookup alone calls nothing";
        EXPECT_TRUE(bridge().callStatic(kHost, c.method, c.signature, c.args).has_value());
        EXPECT_EQ(control().calls(), c.recorded);
    }
    EXPECT_TRUE(m_bridgeLog.empty());
}

TEST_F(JniHostTest, readinessQuestionsGiveTheHostsAnswer) {
    struct Case {
        const char* method;
        bool ready;
    } cases[] = {{"isUnityAdsReady", false},
                 {"isUnityAdsReady", true},
                 {"isChartboostAdsReady", false},
                 {"isChartboostAdsReady", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.ready ? " ready" : " not ready"));
        control().reset();
        control().setReady(c.method, c.ready);
        EXPECT_EQ(bridge().callStaticBool(kHost, c.method, "()Z"), c.ready);
    }
    // One answer does not leak into the other question.
    control().reset();
    control().setReady("isUnityAdsReady", true);
    EXPECT_FALSE(bridge().callStaticBool(kHost, "isChartboostAdsReady", "()Z"));
}

// Text ---------------------------------------------------------------------------------------

TEST_F(JniHostTest, theDeviceIdArrivesAsStandardUtf8) {
    struct Case {
        const char* units; // UTF-16 units of the Java string, hex
        std::string utf8;
    } cases[] = {
        {"61 62 63", "abc"},
        {"5A 6F EB", "Zo\xC3\xAB"},                // two-byte character
        {"65E5 672C", "\xE6\x97\xA5\xE6\x9C\xAC"}, // three-byte characters
        {"D83D DE00", "\xF0\x9F\x98\x80"},         // a pair of surrogates: four bytes here
        {"61 0 62", std::string("a\0b", 3)},       // NUL, two bytes in modified UTF-8
        {"D83D 61", "\xEF\xBF\xBD"
                    "a"}, // a lone surrogate has no UTF-8 form
        {"DE00", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        control().setUniqueIdUnits(c.units);
        EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), c.utf8);
    }
}

TEST_F(JniHostTest, anEmptyIdIsTextAndANullIdIsNoAnswer) {
    control().setUniqueIdUnits("");
    EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), "");
    control().setUniqueIdUnits(nullptr);
    EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), std::nullopt);
    EXPECT_TRUE(logged("answered null"));
}

TEST_F(JniHostTest, textArgumentsReachJavaAsTheirCharacters) {
    struct Case {
        std::string utf8;
        const char* codePoints;
    } cases[] = {
        {"Ab", "41 62"},
        {"\xC3\xAB", "EB"},
        {"\xE6\x97\xA5", "65E5"},
        {"\xF0\x9F\x98\x80", "1F600"},       // one code point, two UTF-16 units
        {std::string("a\0b", 3), "61 0 62"}, // a NUL inside the text is kept, not an end
        {"a\xFF"
         "b",
         "61 FFFD 62"},           // a byte that is no UTF-8 becomes U+FFFD
        {"\xED\xA0\xBD", "FFFD"}, // a surrogate written in UTF-8 is not a character
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoints);
        EXPECT_EQ(bridge().callStaticString(kProbe, "codePoints", "(Ljava/lang/String;)Ljava/lang/String;", {c.utf8}),
                  c.codePoints);
    }
    // And back: valid text comes home unchanged.
    for (const Case& c : {cases[0], cases[1], cases[2], cases[3], cases[4], cases[7]})
        EXPECT_EQ(bridge().callStaticString(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;", {c.utf8}),
                  c.utf8);
}

// Value types --------------------------------------------------------------------------------

TEST_F(JniHostTest, everyValueTypeCrossesBothWays) {
    struct Case {
        const char* method;
        const char* signature;
        JavaValue arg;
        JavaValue expected;
    } cases[] = {
        {"negate", "(Z)Z", true, false},
        {"negate", "(Z)Z", false, true},
        {"twice", "(I)I", 21, 42},
        {"twice", "(I)I", -5, -10},
        {"plusOne", "(J)J", std::int64_t{1} << 40, (std::int64_t{1} << 40) + 1},
        {"plusOne", "(J)J", 7, std::int64_t{8}}, // an int passes as a long
        {"half", "(F)F", 3.0f, 1.5f},
        {"third", "(D)D", 1.5, 0.5},
        {"third", "(D)D", 0.75f, 0.25}, // a float passes as a double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto result = bridge().callStatic(kProbe, c.method, c.signature, {c.arg});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
    }
    ASSERT_TRUE(bridge().callStaticVoid(kProbe, "touch", "(IJLjava/lang/String;)V", {1, 2, std::string("abc")}));
    EXPECT_EQ(bridge().callStaticInt(kProbe, "touches", "()I"), 6);
}

// Failures -----------------------------------------------------------------------------------

TEST_F(JniHostTest, aThrowingHostMethodFailsIsClearedAndTheNextCallWorks) {
    const HostCall cases[] = {
        {"getUniqueID", "()Ljava/lang/String;", {}, "getUniqueID()"},
        {"loadAd", "(I)V", {2}, "loadAd(2)"},
        {"showAd", "(I)V", {1}, "showAd(1)"},
        {"hideAd", "(I)V", {1}, "hideAd(1)"},
        {"isUnityAdsReady", "()Z", {}, "isUnityAdsReady()"},
        {"showUnityAds", "(I)V", {3}, "showUnityAds(3)"},
        {"isChartboostAdsReady", "()Z", {}, "isChartboostAdsReady()"},
        {"getLanguage", "()Ljava/lang/String;", {}, "getLanguage()"},
    };
    for (const HostCall& c : cases) {
        SCOPED_TRACE(c.method);
        control().reset();
        m_bridgeLog.clear();
        // A ready answer that the throw must override.
        control().setReady(c.method, true);
        control().throwFrom(c.method);
        EXPECT_FALSE(bridge().callStatic(kHost, c.method, c.signature, c.args).has_value());
        EXPECT_FALSE(test::jvmEnv()->ExceptionCheck()) << "the exception was left pending";
        EXPECT_TRUE(logged(std::string(c.method) + " " + c.signature +
                           " threw java.lang.IllegalStateException: host told to throw from " + c.method));
        // The typed forms give their failure values.
        EXPECT_FALSE(bridge().callStaticBool(kHost, c.method, c.signature, c.args));
        EXPECT_EQ(bridge().callStaticString(kHost, c.method, c.signature, c.args), std::nullopt);
        // The next call goes through.
        const char* next = std::string(c.method) == "loadAd" ? "hideAd" : "loadAd";
        EXPECT_TRUE(bridge().callStaticVoid(kHost, next, "(I)V", {9}));
        EXPECT_EQ(control().calls(),
                  std::string(c.recorded) + ";" + c.recorded + ";" + c.recorded + ";" + next + "(9)");
    }
}

TEST_F(JniHostTest, aMissingClassOrMethodFailsWithNothingPending) {
    struct Case {
        const char* what;
        const char* classPath;
        const char* method;
        const char* signature;
    } cases[] = {
        {"missing class", "com/salonstudio/salon/NoSuchActivity", "loadAd", "(I)V"},
        {"missing method", kHost, "loadInterstitial", "(I)V"},
        {"wrong signature", kHost, "loadAd", "(J)V"},
        {"wrong result", kHost, "isUnityAdsReady", "()I"},
        {"instance method", "java/lang/Object", "hashCode", "()I"},
        {"failing initialiser", "BrokenProbe", "call", "()V"},
        {"dotted class path", "java.lang.String", "valueOf", "(I)Ljava/lang/String;"},
        {"descriptor as class path", "Ljava/lang/String;", "valueOf", "(I)Ljava/lang/String;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(bridge().hasStaticMethod(c.classPath, c.method, c.signature));
        EXPECT_FALSE(test::jvmEnv()->ExceptionCheck());
        EXPECT_FALSE(bridge().callStatic(c.classPath, c.method, c.signature, {}).has_value());
        EXPECT_FALSE(test::jvmEnv()->ExceptionCheck());
        EXPECT_FALSE(bridge().callStaticBool(c.classPath, c.method, c.signature));
        // The host's own lookup in the call, which the bridge's lookup spares it above. A path
        // JNI would not take never reaches a host: the bridge refuses it first.
        if (!engine::JavaBridge::isClassPath(c.classPath)) continue;
        auto parsed = JavaSignature::parse(c.signature);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_FALSE(m_host->callStatic(c.classPath, c.method, c.signature, *parsed, {}).has_value());
        EXPECT_FALSE(test::jvmEnv()->ExceptionCheck());
    }
    EXPECT_EQ(control().calls(), "") << "nothing reached the host";
    // The host still answers afterwards.
    EXPECT_EQ(bridge().callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;"), "host-0001");
}

TEST_F(JniHostTest, anExceptionPendingBeforeTheCallIsLeftToItsOwner) {
    jclass error = test::jvmEnv()->FindClass("java/lang/IllegalArgumentException");
    ASSERT_EQ(test::jvmEnv()->ThrowNew(error, "the caller's own"), 0);
    EXPECT_FALSE(bridge().callStaticVoid(kHost, "loadAd", "(I)V", {1}));
    EXPECT_FALSE(bridge().hasStaticMethod(kHost, "loadAd", "(I)V"));
    EXPECT_TRUE(test::jvmEnv()->ExceptionCheck()) << "the caller's exception was swallowed";
    test::jvmEnv()->ExceptionClear();
    test::jvmEnv()->DeleteLocalRef(error);
    EXPECT_EQ(control().calls(), "");
    EXPECT_TRUE(logged("already pending"));
}

// Threads ------------------------------------------------------------------------------------

int javaThreadCount() {
    jclass thread = test::jvmEnv()->FindClass("java/lang/Thread");
    jmethodID activeCount = test::jvmEnv()->GetStaticMethodID(thread, "activeCount", "()I");
    int count = test::jvmEnv()->CallStaticIntMethod(thread, activeCount);
    EXPECT_FALSE(test::jvmEnv()->ExceptionCheck());
    test::jvmEnv()->DeleteLocalRef(thread);
    return count;
}

TEST_F(JniHostTest, aNativeThreadIsAttachedForItsCallsAndDetachedWhenItEnds) {
    int before = javaThreadCount();
    for (int i = 1; i <= 3; ++i) {
        bool called = false;
        std::thread worker([&] { called = bridge().callStaticVoid(kHost, "hideAd", "(I)V", {i}); });
        worker.join();
        EXPECT_TRUE(called);
    }
    EXPECT_EQ(control().calls(), "hideAd(1);hideAd(2);hideAd(3)");
    EXPECT_EQ(javaThreadCount(), before) << "a thread the host attached was not detached";
    // The thread that was attached already stays attached.
    void* env = nullptr;
    EXPECT_EQ(test::jvm()->GetEnv(&env, JNI_VERSION_1_6), JNI_OK);
}

// Local references ---------------------------------------------------------------------------

// Runs `work` on a new native thread, which the host attaches (a frame of its own that nothing
// else touches) and detaches when it ends.
template <typename Work>
void onNewThread(JniJavaHost& host, Work work) {
    std::thread worker([&] {
        JNIEnv* env = host.environment();
        ASSERT_NE(env, nullptr);
        work(env);
    });
    worker.join();
}

// The count itself, against references made and released by hand on a new thread: the
// references of every frame count, a deleted one does not, a popped frame takes its own along.
TEST_F(JniHostTest, theLocalReferenceCountMatchesWhatAThreadHolds) {
    for (int leaked : {0, 1, 5, 40}) {
        SCOPED_TRACE(leaked);
        onNewThread(*m_host, [&](JNIEnv* env) {
            EXPECT_EQ(test::localRefCount(env), 0) << "a newly attached thread";
            std::size_t mark = vmOutputMark();
            for (int i = 0; i < leaked; ++i) env->NewStringUTF("leak");
            forgetVmOutputSince(mark); // checked JNI may warn about 40 over its planned capacity
            EXPECT_EQ(test::localRefCount(env), leaked);
            EXPECT_EQ(test::localRefCount(env), leaked) << "a second count in the same frame";

            jobject kept = env->NewStringUTF("kept");
            jobject deleted = env->NewLocalRef(kept);
            env->DeleteLocalRef(deleted);
            EXPECT_EQ(test::localRefCount(env), leaked + 1) << "a deleted reference counted";

            ASSERT_EQ(env->PushLocalFrame(8), 0);
            env->NewStringUTF("inner");
            env->NewLocalRef(kept);
            EXPECT_EQ(test::localRefCount(env), leaked + 3) << "an inner frame's references";
            env->PopLocalFrame(nullptr);
            EXPECT_EQ(test::localRefCount(env), leaked + 1) << "after popping the inner frame";
            forgetVmOutputSince(mark);
        });
    }
}

// A JNI host that forgets to release the class it looked up on every `every`th call it makes
// (the bridge calls only methods that its lookup found): the fault the leak check below exists
// to catch.
class LeakingHost : public JniJavaHost {
public:
    LeakingHost(JavaVM* vm, int every) : JniJavaHost(vm), m_every(every) {}
    std::optional<JavaValue> callStatic(const std::string& classPath, const std::string& method,
                                        const std::string& signature, const JavaSignature& parsed,
                                        const std::vector<JavaValue>& args) override {
        auto result = JniJavaHost::callStatic(classPath, method, signature, parsed, args);
        if (++m_calls % m_every == 0 && environment()->FindClass(kHost)) ++m_leaked;
        return result;
    }
    int leaked() const { return m_leaked; }

private:
    int m_every;
    int m_calls = 0;
    int m_leaked = 0;
};

struct RefCounts {
    int before = -1;
    int after = -1;
    int failures = 0; // calls that did not give the expected answer
};

// A mix of calls through the bridge on a new thread (strings both ways, void, a boolean, a
// missing method, a failing initialiser), with the thread's local references counted before
// and after.
RefCounts countAroundCalls(JniJavaHost& host, int calls) {
    RefCounts counts;
    onNewThread(host, [&](JNIEnv* env) {
        counts.before = test::localRefCount(env);
        JavaBridge& bridge = JavaBridge::instance();
        for (int i = 0; i < calls; ++i) {
            bool ok = true;
            switch (i % 6) {
            case 0: ok = bridge.callStaticString(kHost, "getUniqueID", "()Ljava/lang/String;") == "id"; break;
            case 1: ok = bridge.callStaticVoid(kHost, "loadAd", "(I)V", {2}); break;
            case 2: ok = !bridge.callStaticBool(kHost, "isChartboostAdsReady", "()Z"); break;
            case 3:
                ok = bridge.callStaticString(kProbe, "echo", "(Ljava/lang/String;)Ljava/lang/String;",
                                             {std::string("text")}) == "text";
                break;
            case 4: ok = !bridge.callStaticVoid(kHost, "noSuchMethod", "(I)V", {1}); break;
            case 5: ok = !bridge.callStaticVoid("BrokenProbe", "call", "()V"); break;
            }
            if (!ok) ++counts.failures;
        }
        counts.after = test::localRefCount(env);
    });
    return counts;
}

::testing::AssertionResult holdsNoLocalReference(const RefCounts& counts) {
    if (counts.before < 0 || counts.after < 0) return ::testing::AssertionFailure() << "no count";
    if (counts.after != counts.before)
        return ::testing::AssertionFailure() << counts.after - counts.before << " local references left ("
                                             << counts.before << " before, " << counts.after << " after)";
    return ::testing::AssertionSuccess() << counts.before << " before and after";
}

TEST_F(JniHostTest, tenThousandCallsHoldNoLocalReference) {
    control().setUniqueIdUnits("69 64");
    constexpr int kCalls = 10000;
    RefCounts counts = countAroundCalls(*m_host, kCalls);
    EXPECT_EQ(counts.failures, 0);
    EXPECT_EQ(counts.before, 0);
    EXPECT_TRUE(holdsNoLocalReference(counts));
    std::printf("bridge: local references held by the calling thread: %d before, %d after %d calls\n", counts.before,
                counts.after, kCalls);
}

// The same check on a host with a planted leak: it sees every forgotten reference.
TEST_F(JniHostTest, theLeakCheckCatchesAHostThatKeepsReferences) {
    control().setUniqueIdUnits("69 64");
    constexpr int kCalls = 10000;
    for (int every : {5000, 100}) {
        SCOPED_TRACE(every);
        auto leaking = std::make_unique<LeakingHost>(test::jvm(), every);
        LeakingHost& host = *leaking;
        bridge().setHost(std::move(leaking));
        m_host = nullptr;
        std::size_t mark = vmOutputMark();
        RefCounts counts = countAroundCalls(host, kCalls);
        forgetVmOutputSince(mark); // 40 leaks pass checked JNI's planned capacity
        EXPECT_EQ(counts.failures, 0);
        EXPECT_FALSE(holdsNoLocalReference(counts));
        EXPECT_GT(host.leaked(), 0);
        EXPECT_EQ(counts.after - counts.before, host.leaked());
        std::printf("planted leak of %d references: local references held: %d before, %d after %d calls\n",
                    host.leaked(), counts.before, counts.after, kCalls);
    }
}

// The check itself: checked JNI reports a call that skips the exception check after calling
// into Java, which is the fault the host must not have.
TEST_F(JniHostTest, checkedJniReportsAMissingExceptionCheck) {
    std::size_t mark = vmOutputMark();
    jclass type = test::jvmEnv()->FindClass(kHost);
    jmethodID loadAd = test::jvmEnv()->GetStaticMethodID(type, "loadAd", "(I)V");
    test::jvmEnv()->CallStaticVoidMethod(type, loadAd, 1);
    jmethodID hideAd = test::jvmEnv()->GetStaticMethodID(type, "hideAd", "(I)V"); // no check before this
    EXPECT_FALSE(test::jvmEnv()->ExceptionCheck());
    EXPECT_NE(hideAd, nullptr);
    test::jvmEnv()->DeleteLocalRef(type);
    std::string output = vmOutputSince(mark);
    EXPECT_NE(output.find("WARNING"), std::string::npos) << output;
    EXPECT_NE(output.find("without checking exceptions"), std::string::npos) << output;
    forgetVmOutputSince(mark);
}

} // namespace
