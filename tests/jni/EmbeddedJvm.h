// The JVM of a JNI test binary: created once per process (a process can create only one) with
// the host activity stand-in and the probe classes on its class path, run with -Xcheck:jni,
// everything it prints captured. HostControl sets up the stand-in's answers through plain JNI
// calls, independent of the code under test. localRefCount counts the JNI local references a
// thread holds, from the JVM's own roots through the tool interface. JvmTest is the fixture:
// the bridge on a new JNI host, the stand-in reset, the bridge's log lines collected, and at
// the end no pending exception and no warning from checked JNI.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "engine/platform/jni/JniJavaHost.h"

namespace test {

constexpr const char* kHostClass = SALON_HOST_ACTIVITY_CLASS;
constexpr const char* kProbeClass = "BridgeProbe";

JavaVM* jvm();
JNIEnv* jvmEnv(); // the test thread's

// The JNI local references the calling thread holds (every frame of it), as the JVM reports
// them among its roots to the tool interface: one per live reference, deleted ones not
// counted. -1, with a test failure, when the JVM cannot tell.
int localRefCount(JNIEnv* env);

// The JVM's output: a mark, what came after it, and dropping what a test provoked on purpose.
std::size_t vmOutputMark();
std::string vmOutputSince(std::size_t mark);
void forgetVmOutputSince(std::size_t mark);

class HostControl {
public:
    explicit HostControl(JNIEnv* env) : m_env(env) {}

    // Forgets the calls; nothing ready, the default id, no method throws.
    void reset();
    void setReady(const char* method, bool ready);
    // Sets the id from UTF-16 units (hex, space-separated; "" for the empty id), or null.
    void setUniqueIdUnits(const char* hexUnits);
    void throwFrom(const char* method);
    // What getLanguage answers (a language tag), or null for the JVM's default locale.
    void setLanguage(const char* tag);
    // The calls since the last reset: "loadAd(2);showAd(2)".
    std::string calls();

private:
    void callVoid(const char* method, const char* signature, jobject arg = nullptr, bool flag = false);
    JNIEnv* m_env;
};

class JvmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static engine::JavaBridge& bridge() { return engine::JavaBridge::instance(); }
    static HostControl control() { return HostControl(jvmEnv()); }
    // Whether a log line of the bridge since SetUp contains `part`.
    bool logged(const std::string& part) const;

    engine::JniJavaHost* m_host = nullptr;
    std::size_t m_mark = 0;
    std::vector<std::string> m_bridgeLog;
};

} // namespace test
