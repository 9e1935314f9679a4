// Checked line-by-line output.
#include "engine/automation/LineOutput.h"

#include <cerrno>
#include <cstring>

#include "engine/base/AppIdentity.h"

namespace engine::automation {

// Writes text lines to a named file or to standard output and checks each one as it goes out. The
// stream chosen in open is used until close, and only an owned one is closed. A failing step goes
// through fail, whose flag makes later lines be dropped and close return false.
LineOutput::~LineOutput() { close(); }

bool LineOutput::open(const std::string& target, const char* what, std::string& reason) {
    m_what = what;
    m_name = target == "-" ? std::string("standard output") : target;
    if (target == "-") {
        m_file = stdout;
        m_owned = false;
        return true;
    }
    m_file = std::fopen(target.c_str(), "wb");
    if (!m_file) {
        reason = std::strerror(errno);
        return false;
    }
    m_owned = true;
    return true;
}

void LineOutput::fail() {
    if (m_failed) return;
    m_failed = true;
    std::fprintf(stderr, "%s: cannot write %s %s: %s; the run will end with a failing exit code\n",
                 appIdentity().name.c_str(), m_what, m_name.c_str(), std::strerror(errno ? errno : EIO));
}

void LineOutput::writeLine(std::string_view text) {
    if (!m_file || m_failed) return;
    // Cleared so that an old error is not blamed for this write; fail reports EIO when the failing
    // call sets none.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fputc('\n', m_file) == EOF ||
        std::fflush(m_file) != 0)
        fail();
}

bool LineOutput::close() {
    if (!m_file) return !m_failed;
    errno = 0;
    if (std::fflush(m_file) != 0) fail();
    if (m_owned && std::fclose(m_file) != 0) fail();
    m_file = nullptr;
    return !m_failed;
}

} // namespace engine::automation
