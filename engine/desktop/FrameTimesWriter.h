// The frame-times file of a desktop run: one line per frame, "frame update draw present since",
// the last four in ms with three decimals, so a player or a maintainer can find late frames with
// a one-line awk. Written line by line, so a run that is killed still leaves what it timed.
#pragma once

#include <cstdio>
#include <string>

#include "engine/desktop/DesktopSession.h"

namespace engine::desktop {

class FrameTimesWriter {
public:
    FrameTimesWriter() = default;
    ~FrameTimesWriter();
    FrameTimesWriter(const FrameTimesWriter&) = delete;
    FrameTimesWriter& operator=(const FrameTimesWriter&) = delete;

    // "-" is standard output. False and the reason when the file cannot be made.
    bool open(const std::string& target, std::string& reason);
    bool isOpen() const { return m_file != nullptr; }
    void write(const FrameTiming& timing);
    // The line written for one frame (without its newline).
    static std::string line(const FrameTiming& timing);

private:
    std::FILE* m_file = nullptr;
    bool m_owned = false;
};

} // namespace engine::desktop
