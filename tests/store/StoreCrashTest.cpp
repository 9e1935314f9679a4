// Kills a writing process at random moments and checks, after each kill, that every write it
// acknowledged is in the store whole and that the write in flight is either whole or absent.
// SALON_STORE_CRASH_CYCLES sets the number of kills (default 300); SALON_STORE_CRASH_SEED
// replays a run.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/io/UserDefault.h"
#include "tests/store/CrashSequence.h"
#include "tests/store/StoreTestSupport.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using engine::UserDefault;
using storetest::StepKind;

long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return (end && *end == '\0' && value >= 0) ? value : fallback;
}

// What the test knows about each numbered write.
enum class Known { Acknowledged, InFlight };

// A writer process whose standard output the test reads.
class Writer {
public:
    Writer(const fs::path& folder, long first, long count) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = STORE_CRASH_WRITER;
        std::string folderText = folder.string();
        std::string firstText = std::to_string(first);
        std::string countText = std::to_string(count);
        char* argv[] = {program.data(), folderText.data(), firstText.data(), countText.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~Writer() {
        kill();
        if (m_out >= 0) ::close(m_out);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool started() const { return m_pid > 0; }

    // Reads acknowledgements until `wanted` have come, the writer ends, or time runs out.
    // Returns false on time-out.
    bool readAcks(std::vector<long>& acks, std::size_t wanted, int timeoutMs) {
        while (acks.size() < wanted) {
            pollfd p{m_out, POLLIN, 0};
            int ready = ::poll(&p, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) continue; // a signal, not the writer: wait on
            if (ready <= 0) return false;
            char chunk[4096];
            ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return true;
            m_pending.append(chunk, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = m_pending.find('\n')) != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                if (line.rfind("ack ", 0) == 0) acks.push_back(std::strtol(line.c_str() + 4, nullptr, 10));
            }
        }
        return true;
    }

    // SIGKILL, then waits; returns the wait status.
    int kill() {
        if (m_pid <= 0) return m_status;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = 0;
    std::string m_pending;
};

class CrashChecker {
public:
    void record(long n, Known known) { m_known[n] = known; }

    // Checks the numbers from `from` on, and the shared key. Returns how many acknowledged
    // writes it looked at.
    long check(UserDefault& store, long from) {
        long checked = 0;
        for (auto it = m_known.lower_bound(from); it != m_known.end(); ++it) {
            long n = it->first;
            if (storetest::stepKind(n) == StepKind::Counter) continue;
            bool whole = storetest::holdsStep(store, n);
            if (it->second == Known::Acknowledged) {
                ++checked;
                if (!whole && m_lost.insert(n).second)
                    ADD_FAILURE() << "acknowledged write " << n << " is missing or wrong";
            } else if (!whole && store.has(storetest::stepKey(n)) && m_partial.insert(n).second) {
                ADD_FAILURE() << "write " << n << " was killed mid-way and left a wrong value";
            }
        }
        checkCounter(store);
        return checked;
    }

    std::size_t lost() const { return m_lost.size(); }
    std::size_t partial() const { return m_partial.size(); }

private:
    // The shared key holds the last acknowledged counter write, or a later one that was in flight.
    void checkCounter(UserDefault& store) {
        long lastAcknowledged = -1;
        std::set<long> allowed;
        for (const auto& [n, known] : m_known) {
            if (storetest::stepKind(n) != StepKind::Counter) continue;
            if (known == Known::Acknowledged) {
                lastAcknowledged = n;
                allowed.clear();
                allowed.insert(n);
            } else {
                allowed.insert(n);
            }
        }
        if (lastAcknowledged < 0 && allowed.empty()) return;
        int value = store.getInt("counter", -1);
        if (lastAcknowledged < 0 && value == -1) return;
        if (!allowed.count(value)) {
            if (lastAcknowledged >= 0) m_lost.insert(lastAcknowledged);
            ADD_FAILURE() << "the shared key holds " << value << ", last acknowledged " << lastAcknowledged;
        }
    }

    std::map<long, Known> m_known;
    std::set<long> m_lost;
    std::set<long> m_partial;
};

TEST(StoreCrash, everyAcknowledgedWriteSurvivesAKill) {
    const long cycles = envNumber("SALON_STORE_CRASH_CYCLES", 300);
    const auto seed = static_cast<unsigned>(envNumber("SALON_STORE_CRASH_SEED", std::random_device{}()));
    std::mt19937 random(seed);
    storetest::TempFolder folder;
    auto& store = UserDefault::instance();
    store.reset();

    CrashChecker checker;
    long next = 0;
    long acknowledged = 0;
    long checks = 0;
    long killedDuringStartUp = 0;
    for (long cycle = 0; cycle < cycles; ++cycle) {
        std::size_t wanted = std::uniform_int_distribution<std::size_t>(0, 8)(random);
        // With nothing to wait for, the kill lands anywhere in start-up and opening.
        int delayUs = std::uniform_int_distribution<int>(0, wanted == 0 ? 30000 : 3000)(random);
        std::vector<long> acks;
        {
            Writer writer(folder.path(), next, 1000);
            ASSERT_TRUE(writer.started());
            ASSERT_TRUE(writer.readAcks(acks, wanted, 20000)) << "the writer stopped answering";
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            int status = writer.kill();
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "writer failed with status " << status;
            // Whatever it printed before dying was acknowledged too.
            ASSERT_TRUE(writer.readAcks(acks, SIZE_MAX, 20000));
        }
        long from = next;
        for (long n : acks) {
            ASSERT_EQ(n, next) << "acknowledgements out of order";
            checker.record(n, Known::Acknowledged);
            ++next;
        }
        if (acks.empty()) ++killedDuringStartUp;
        checker.record(next, Known::InFlight);
        ++next;
        acknowledged += static_cast<long>(acks.size());

        store.openAt(folder.path());
        ASSERT_EQ(store.mode(), UserDefault::Mode::Durable);
        ASSERT_TRUE(storetest::filesStartingWith(folder.path(), "salon-store.sqlite.damaged-").empty())
            << "a kill made the store look damaged (cycle " << cycle << ", seed " << seed << ")";
        // Every tenth cycle and the last look at everything written so far.
        bool full = cycle % 10 == 9 || cycle + 1 == cycles;
        checks += checker.check(store, full ? 0 : from);
        store.close();
    }
    store.reset();
    std::printf("[ crash    ] %ld cycles (%ld killed before the first acknowledgement), %ld acknowledged writes, "
                "%ld checks of acknowledged writes, %zu lost, %zu left partial, seed %u\n",
                cycles, killedDuringStartUp, acknowledged, checks, checker.lost(), checker.partial(), seed);
    RecordProperty("cycles", static_cast<int>(cycles));
    RecordProperty("acknowledged", static_cast<int>(acknowledged));
    RecordProperty("lost", static_cast<int>(checker.lost()));
    EXPECT_EQ(checker.lost(), 0u) << "seed " << seed;
    EXPECT_EQ(checker.partial(), 0u) << "seed " << seed;
    EXPECT_GT(acknowledged, cycles) << "the kills came too early to test anything";
}

} // namespace
