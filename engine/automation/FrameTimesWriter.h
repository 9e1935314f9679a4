// The frame-times file of a run: one line per frame, "frame update draw present since",
// the last four in ms with three decimals, so a player or a maintainer can find late frames with
// a one-line awk. Written line by line, so a run that is killed still leaves what it timed.
#pragma once

#include <cstdio>
#include <string>

#include "engine/automation/LineOutput.h"

namespace engine::automation {

// Where one frame's time went, in ms: input and the director's tick, drawing the render list
// (headless: decoding its pictures), presenting; and the time since the previous frame began.
struct FrameTiming {
    long frame = 0;
    double updateMs = 0, drawMs = 0, presentMs = 0, sincePreviousMs = 0;
};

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

} // namespace engine::automation
