// The test binary's JVM and the stand-in's control calls.
#include "EmbeddedJvm.h"

#include <gtest/gtest.h>
#include <jvmti.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/base/TraceJson.h"

namespace test {
namespace {

// Guards g_vmOutput, since the JVM may print from threads of its own while a test reads.
std::mutex g_outputMutex;
std::string g_vmOutput;
JavaVM* g_vm = nullptr;
// Belongs to the thread that ran JvmEnvironment::SetUp; a JNIEnv is valid only on its own thread.
JNIEnv* g_env = nullptr;
// Set only once the tagging capability is granted, so non-null means localRefCount can walk the
// roots.
jvmtiEnv* g_tools = nullptr;

// Everything the JVM prints (checked JNI's warnings included) comes through here; a test that
// fails on a warning shows it.
extern "C" jint JNICALL captureVmOutput(FILE*, const char* format, va_list args) {
    char buffer[2048];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return n;
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // vsnprintf returns the length the whole text would have had, not what fitted: for a message
    // of 3000 characters n is 3000 but the buffer holds 2047 and the terminator, so the append
    // takes 2047.
    g_vmOutput.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
    return n;
}

// A system property of the JVM, for the record of which JVM ran the tests.
std::string systemProperty(const char* name) {
    jclass system = g_env->FindClass("java/lang/System");
    jmethodID get = g_env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring key = g_env->NewStringUTF(name);
    auto value = static_cast<jstring>(g_env->CallStaticObjectMethod(system, get, key));
    std::string result = "unknown";
    // "unknown" stands both for a lookup that threw and for a property that is not set (a null
    // value).
    if (g_env->ExceptionCheck()) {
        g_env->ExceptionClear();
    } else if (value) {
        const char* chars = g_env->GetStringUTFChars(value, nullptr);
        if (chars) {
            result = chars;
            g_env->ReleaseStringUTFChars(value, chars);
        }
        g_env->DeleteLocalRef(value);
    }
    g_env->DeleteLocalRef(key);
    g_env->DeleteLocalRef(system);
    return result;
}

// GoogleTest runs SetUp before the first test and TearDown after the last, even when SetUp failed,
// which is why TearDown checks each pointer.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The option below keeps only a pointer into this string, so it must live until
        // JNI_CreateJavaVM returns.
        std::string classPath = std::string("-Djava.class.path=") + SALON_JVM_TEST_CLASS_PATH;
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureVmOutput)},
            // Small and quick to start on a two-core machine.
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("-XX:TieredStopAtLevel=1"), nullptr},
            {const_cast<char*>("-Xmx64m"), nullptr},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = static_cast<jint>(std::size(options));
        args.options = options;
        // An option the JVM does not know makes the creation fail instead of being ignored.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, &env, &args), JNI_OK);
        g_env = static_cast<JNIEnv*>(env);
        // The tool interface walks the JVM's roots for the local reference count; walking the
        // heap needs the capability to tag objects, which a running JVM grants.
        void* tools = nullptr;
        ASSERT_EQ(g_vm->GetEnv(&tools, JVMTI_VERSION_1_2), JNI_OK) << "no tool interface";
        jvmtiCapabilities wanted{};
        wanted.can_tag_objects = 1;
        jvmtiEnv* toolsEnv = static_cast<jvmtiEnv*>(tools);
        ASSERT_EQ(toolsEnv->AddCapabilities(&wanted), JVMTI_ERROR_NONE) << "the JVM cannot walk its roots";
        g_tools = toolsEnv;
        std::printf("JVM %s\n", systemProperty("java.runtime.version").c_str());
    }
    // Goes from user to provider: the bridge gives up its host and the tool interface is disposed
    // of while the JVM still exists.
    void TearDown() override {
        engine::JavaBridge::instance().setHost(nullptr);
        if (g_tools) g_tools->DisposeEnvironment();
        g_tools = nullptr;
        if (g_vm) g_vm->DestroyJavaVM();
        g_vm = nullptr;
        g_env = nullptr;
    }
};

// Handed to countLocalRoot through FollowReferences' user pointer: threadId goes in, count comes
// out.
struct RootCount {
    jlong threadId;
    int count;
};

// Counts the JNI local roots of one thread and follows nothing further: only the roots are
// visited, not the objects behind them.
extern "C" jint JNICALL countLocalRoot(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo* info, jlong, jlong,
                                       jlong, jlong*, jlong*, jint, void* user) {
    auto* roots = static_cast<RootCount*>(user);
    // The walk reports the local roots of all threads, so those of others are filtered out by id.
    if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL && info && info->jni_local.thread_id == roots->threadId) ++roots->count;
    // Zero sets neither the visit flag nor the abort flag: the walk goes on to the next root
    // without entering this one's object.
    return 0;
}

// Registered during static initialisation, before the tests run. GoogleTest owns and deletes the
// object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

} // namespace

JavaVM* jvm() { return g_vm; }
JNIEnv* jvmEnv() { return g_env; }

// Must run on the thread that `env` belongs to: the id comes from Thread.currentThread(), and the
// roots are then matched against it.
int localRefCount(JNIEnv* env) {
    if (!g_tools) {
        ADD_FAILURE() << "no tool interface to count local references with";
        return -1;
    }
    // The thread's id, with the references that finding it takes released before counting.
    jclass threadClass = env->FindClass("java/lang/Thread");
    jmethodID current = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
    jmethodID getId = env->GetMethodID(threadClass, "getId", "()J");
    jobject thread = env->CallStaticObjectMethod(threadClass, current);
    bool failed = env->ExceptionCheck() || !thread;
    // Calls into Java only when the thread was found; the next line adds a failure of getId
    // itself.
    jlong threadId = failed ? 0 : env->CallLongMethod(thread, getId);
    failed = failed || env->ExceptionCheck();
    env->ExceptionClear();
    // Both references are local roots of this very thread: left alive, they would make a thread
    // holding none count as 2.
    if (thread) env->DeleteLocalRef(thread);
    env->DeleteLocalRef(threadClass);
    if (failed) {
        ADD_FAILURE() << "could not find the thread's id";
        return -1;
    }
    jvmtiHeapCallbacks callbacks{};
    callbacks.heap_reference_callback = &countLocalRoot;
    RootCount roots{threadId, 0};
    // No heap filter, no class filter and no initial object: the walk starts from the heap roots.
    jvmtiError status = g_tools->FollowReferences(0, nullptr, nullptr, &callbacks, &roots);
    if (status != JVMTI_ERROR_NONE) {
        ADD_FAILURE() << "walking the roots failed with " << status;
        return -1;
    }
    return roots.count;
}

// A mark is a byte offset into the captured text, so it costs no copy and several can be held at
// once.
std::size_t vmOutputMark() {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    return g_vmOutput.size();
}

std::string vmOutputSince(std::size_t mark) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // A mark can lie past the end once the text was cut back to an earlier one; nothing has come
    // after it then.
    return mark < g_vmOutput.size() ? g_vmOutput.substr(mark) : std::string();
}

void forgetVmOutputSince(std::size_t mark) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // Cuts off everything from the mark on, whichever thread printed it. Earlier marks stay valid.
    if (mark < g_vmOutput.size()) g_vmOutput.resize(mark);
}

void HostControl::reset() { callVoid("reset", "()V"); }

void HostControl::setReady(const char* method, bool ready) {
    jstring name = m_env->NewStringUTF(method);
    callVoid("setReady", "(Ljava/lang/String;Z)V", name, ready);
    m_env->DeleteLocalRef(name);
}

// Three cases: null leaves `id` null and passes Java a null, "" passes an empty string, and
// anything else is built by the probe. The units travel as hex digits, so "D83D 61", with its lone
// surrogate, needs no encoding on the C++ side.
void HostControl::setUniqueIdUnits(const char* hexUnits) {
    jstring id = nullptr;
    if (hexUnits && !*hexUnits) {
        id = m_env->NewStringUTF("");
    } else if (hexUnits) {
        jclass probe = m_env->FindClass(kProbeClass);
        ASSERT_NE(probe, nullptr) << "the probe classes are not on the class path";
        jmethodID fromUnits = m_env->GetStaticMethodID(probe, "fromUnits", "(Ljava/lang/String;)Ljava/lang/String;");
        jstring units = m_env->NewStringUTF(hexUnits);
        id = static_cast<jstring>(m_env->CallStaticObjectMethod(probe, fromUnits, units));
        EXPECT_FALSE(m_env->ExceptionCheck()) << hexUnits;
        m_env->DeleteLocalRef(units);
        m_env->DeleteLocalRef(probe);
    }
    callVoid("setUniqueId", "(Ljava/lang/String;)V", id);
    if (id) m_env->DeleteLocalRef(id);
}

void HostControl::throwFrom(const char* method) {
    jstring name = m_env->NewStringUTF(method);
    callVoid("throwFrom", "(Ljava/lang/String;)V", name);
    m_env->DeleteLocalRef(name);
}

std::string HostControl::calls() {
    jclass host = m_env->FindClass(kHostClass);
    if (!host) {
        ADD_FAILURE() << "the host stand-in is not on the class path";
        // FindClass left an exception pending; cleared, the failure above is the only one
        // reported.
        m_env->ExceptionClear();
        return {};
    }
    jmethodID id = m_env->GetStaticMethodID(host, "calls", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(m_env->CallStaticObjectMethod(host, id));
    EXPECT_FALSE(m_env->ExceptionCheck());
    std::string result;
    if (text) {
        const char* chars = m_env->GetStringUTFChars(text, nullptr);
        result = chars;
        m_env->ReleaseStringUTFChars(text, chars);
        m_env->DeleteLocalRef(text);
    }
    m_env->DeleteLocalRef(host);
    return result;
}

void HostControl::setLanguage(const char* tag) {
    jstring text = tag ? m_env->NewStringUTF(tag) : nullptr;
    callVoid("setLanguage", "(Ljava/lang/String;)V", text);
    if (text) m_env->DeleteLocalRef(text);
}

// Looks the class and method up afresh on each call. The ASSERTs return from this function only,
// so a caller carries on and still releases its argument.
void HostControl::callVoid(const char* method, const char* signature, jobject arg, bool flag) {
    jclass host = m_env->FindClass(kHostClass);
    ASSERT_NE(host, nullptr) << "the host stand-in is not on the class path";
    jmethodID id = m_env->GetStaticMethodID(host, method, signature);
    ASSERT_NE(id, nullptr) << method;
    // The control methods take nothing, a string, or a string and a flag: each reads the
    // values its signature names.
    jvalue values[2];
    values[0].l = arg;
    values[1].z = flag ? JNI_TRUE : JNI_FALSE;
    m_env->CallStaticVoidMethodA(host, id, values);
    // Also the exception check that checked JNI expects after a call into Java. It does not clear
    // anything, so a pending exception is still there for the test's TearDown to report.
    EXPECT_FALSE(m_env->ExceptionCheck()) << method;
    m_env->DeleteLocalRef(host);
}

void JvmTest::SetUp() {
    ASSERT_NE(jvm(), nullptr) << "no JVM";
    engine::setLogToStderr(false); // the bridge's lines are read from the trace
    // Taken before the host is made, so warnings from its construction count against the test too.
    m_mark = vmOutputMark();
    auto host = std::make_unique<engine::JniJavaHost>(jvm());
    // The bridge takes ownership on the next line; this plain pointer is valid only while that
    // host stays set.
    m_host = host.get();
    bridge().setHost(std::move(host));
    control().reset();
    // Installed last, so m_bridgeLog starts without lines from the set-up. The sink captures
    // `this` and must be removed before the fixture is destroyed.
    engine::TraceJson::setSink([this](const engine::TraceJson::Json& e) {
        if (e["kind"] == "log" && e["tag"] == "bridge") m_bridgeLog.push_back(e["text"].get<std::string>());
    });
}

void JvmTest::TearDown() {
    engine::TraceJson::setSink(nullptr);
    engine::setLogToStderr(true);
    // Comes before the output is read, so a warning raised while the host is removed still fails
    // the test.
    bridge().setHost(nullptr);
    EXPECT_FALSE(jvmEnv()->ExceptionCheck()) << "an exception was left pending";
    // The JVM outlives the test: an exception left pending here would disturb the next one.
    jvmEnv()->ExceptionClear();
    std::string output = vmOutputSince(m_mark);
    // A test that provokes a warning on purpose has to drop it with forgetVmOutputSince before it
    // ends.
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << "checked JNI warned:\n" << output;
}

// Matches within single lines, so a part that spans two log lines is not found.
bool JvmTest::logged(const std::string& part) const {
    for (const std::string& line : m_bridgeLog)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

} // namespace test
