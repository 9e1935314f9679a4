// Plays an automation script against the running game: runs frames through its host, sends
// touches, keys and acceleration samples, takes screenshots and dumps, and checks expectations.
// Touch and key commands first wait out a running scene transition (the engine would drop them).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/desktop/Script.h"
#include "engine/input/EventDispatcher.h"

namespace engine::desktop {

class TraceWriter;

// What the player needs from the program that runs the game.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Runs one frame and returns its length in seconds, or nothing once the program is over
    // (the game ended, the window closed, an asset is missing): the host knows the outcome.
    virtual std::optional<double> frame() = 0;
    virtual bool screenshot(const std::filesystem::path& path, std::string& reason) = 0;
    virtual void background() = 0;
    virtual void foreground() = 0;
    // The events so far, or nullptr when nothing records them.
    virtual const TraceWriter* trace() const = 0;
};

struct PlayOutcome {
    enum class End { Done, Quit, HostStopped, Failed };
    End end = End::Done;
    int exitCode = 0;    // for Done, Quit and Failed
    std::string message; // for Failed: "file:line: what went wrong"
};

class ScriptPlayer {
public:
    // How long a touch or key command waits for a transition before going ahead anyway.
    static constexpr double kLongestTransitionWait = 30.0;

    explicit ScriptPlayer(ScriptHost& host) : m_host(host) {}
    PlayOutcome play(const Script& script);

private:
    // Each returns false when the run is over (the outcome is then set).
    bool run(const Command& command);
    bool runFrames(long count);
    bool runFor(double seconds);
    bool waitOutTransition();
    bool resolve(const ScriptPoint& point, Vec2& out);
    bool touch(TouchPhase phase, const ScriptPoint& point);
    bool expect(const Command& command);
    bool fail(int exitCode, const std::string& message);

    ScriptHost& m_host;
    const Script* m_script = nullptr;
    const Command* m_command = nullptr;
    PlayOutcome m_outcome;
    Vec2 m_lastTouch;
    double m_gameTime = 0;
};

} // namespace engine::desktop
