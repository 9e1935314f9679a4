// Writing the frame-times lines.
#include "engine/automation/FrameTimesWriter.h"

#include <cstdio>

namespace engine::automation {

// Formats each frame's number and four timings as one space-separated line and passes it to the
// output opened here.
bool FrameTimesWriter::open(const std::string& target, std::string& reason) {
    return m_out.open(target, "the frame-times file", reason);
}

std::string FrameTimesWriter::line(const FrameTiming& timing) {
    char text[160];
    // snprintf stops at the buffer's 160 bytes, so extreme values would shorten the line, not
    // overrun it.
    std::snprintf(text, sizeof text, "%ld %.3f %.3f %.3f %.3f", timing.frame, timing.updateMs, timing.drawMs,
                  timing.presentMs, timing.sincePreviousMs);
    return text;
}

void FrameTimesWriter::write(const FrameTiming& timing) { m_out.writeLine(line(timing)); }

} // namespace engine::automation
