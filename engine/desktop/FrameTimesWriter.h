// The frame-times file of a desktop run: one line per frame, "frame update draw present since",
// the last four in ms with three decimals, so a player or a maintainer can find late frames with
// a one-line awk. Written line by line, so a run that is killed still leaves what it timed.
#pragma once

#include <cstdio>
#include <string>

#include "engine/desktop/DesktopSession.h"
#include "engine/desktop/LineOutput.h"

namespace engine::desktop {

class FrameTimesWriter {
public:
    FrameTimesWriter() = default;
    FrameTimesWriter(const FrameTimesWriter&) = delete;
    FrameTimesWriter& operator=(const FrameTimesWriter&) = delete;

    // "-" is standard output. False and the reason when the file cannot be made.
    bool open(const std::string& target, std::string& reason);
    bool isOpen() const { return m_out.isOpen(); }
    // Closes the file; false when a line could not be written (already said on standard error).
    bool close() { return m_out.close(); }
    void write(const FrameTiming& timing);
    // The line written for one frame (without its newline).
    static std::string line(const FrameTiming& timing);

private:
    LineOutput m_out;
};

} // namespace engine::desktop
