// Starts feed_server.py with a pipe on its standard input (closing it stops the server) and
// reads the port it prints.
#include "FeedServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a Python server as a child process and ties its life to a pipe. The constructor makes a
// folder, spawns the script with that folder as its argument and blocks until the port line
// arrives; the destructor closes the pipe, reaps the child and deletes the folder. An early return
// leaves the port at 0, which running() reports as not running.
extern char** environ;

namespace test {

FeedServer& FeedServer::instance() {
    static FeedServer server;
    return server;
}

FeedServer::FeedServer() {
    char pattern[] = "/tmp/promo-server-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_root = pattern;
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the write end of its own input, or it would never see the end of
    // file that tells it to stop.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = FEED_SERVER_SCRIPT;
    std::string root = m_root.string();
    char python[] = "/usr/bin/python3";
    char* argv[] = {python, script.data(), root.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    if (rc != 0) {
        close(out[0]);
        return;
    }
    m_pid = pid;
    FILE* lines = fdopen(out[0], "r");
    char line[64] = {};
    if (lines && std::fgets(line, sizeof line, lines)) std::sscanf(line, "PORT %d", &m_port);
    if (lines) std::fclose(lines);
}

FeedServer::~FeedServer() {
    if (m_stdin >= 0) close(m_stdin);
    if (m_pid > 0) {
        // The server stops when its input closes; give it a moment, then make sure.
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Marks the child as reaped, so the kill below cannot hit a process that has since
                // taken the same id.
                m_pid = -1;
                break;
            }
            // 50 waits of 20 ms give the server one second.
            usleep(20000);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
}

std::string FeedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void FeedServer::put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(m_root / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace test
