// Writing the frame-times lines.
#include "engine/automation/FrameTimesWriter.h"

#include <cerrno>
#include <cstring>

namespace engine::automation {

FrameTimesWriter::~FrameTimesWriter() {
    if (m_file && m_owned) std::fclose(m_file);
    else if (m_file) std::fflush(m_file);
}

bool FrameTimesWriter::open(const std::string& target, std::string& reason) {
    if (target == "-") {
        m_file = stdout;
        m_owned = false;
        return true;
    }
    m_file = std::fopen(target.c_str(), "w");
    if (!m_file) {
        reason = std::strerror(errno);
        return false;
    }
    m_owned = true;
    std::setvbuf(m_file, nullptr, _IOLBF, 1 << 12);
    return true;
}

std::string FrameTimesWriter::line(const FrameTiming& timing) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld %.3f %.3f %.3f %.3f", timing.frame, timing.updateMs, timing.drawMs,
                  timing.presentMs, timing.sincePreviousMs);
    return text;
}

void FrameTimesWriter::write(const FrameTiming& timing) {
    if (!m_file) return;
    const std::string text = line(timing);
    std::fprintf(m_file, "%s\n", text.c_str());
}

} // namespace engine::automation
