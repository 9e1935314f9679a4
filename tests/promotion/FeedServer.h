// The loopback HTTP server of the promotion tests (feed_server.py under Debian's python),
// started once per test program and stopped when the program ends. Tests put their feed and
// picture files into its folder and address them under /files/.
#pragma once

#include <filesystem>
#include <string>

namespace test {

class FeedServer {
public:
    // The one server of this program, started on first use.
    static FeedServer& instance();
    ~FeedServer();

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;
    std::string fileUrl(const std::string& name) const { return url("/files/" + name); }
    // Writes a file the server serves under /files/NAME.
    void put(const std::string& name, const std::string& bytes) const;
    const std::filesystem::path& root() const { return m_root; }

private:
    FeedServer();
    std::filesystem::path m_root;
    int m_port = 0;
    int m_pid = -1;
    int m_stdin = -1;
};

} // namespace test
