// Plays an automation script against the running game: runs frames through its host, sends
// touches, keys and acceleration samples, takes screenshots and dumps, and checks expectations.
// Touch and key commands first wait out a running scene transition (the engine would drop them).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/automation/Script.h"
#include "engine/input/EventDispatcher.h"

namespace engine::automation {

class TraceWriter;

// What the player needs from the program that runs the game.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Runs one frame and returns its length in seconds, or nothing once the program is over
    // (the game ended, the window closed, an asset is missing): the host knows the outcome.
    virtual std::optional<double> frame() = 0;
    virtual bool screenshot(const std::filesystem::path& path, std::string& reason) = 0;
    // Writes the running scene's node tree as JSON (the default writes the file at `path`).
    virtual bool dump(const std::filesystem::path& path, std::string& reason);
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

// The player runs commands until one needs a frame, and goes on once that frame has run. A host
// whose frames come from a loop of its own calls play(); a host whose frames are driven from
// outside (the browser calls it once per animation frame) calls start(), then advance() before
// and frameRan() after each frame it runs, so nothing ever blocks between frames.
class ScriptPlayer {
public:
    // How long a touch or key command waits for a transition before going ahead anyway.
    static constexpr double kLongestTransitionWait = 30.0;

    explicit ScriptPlayer(ScriptHost& host) : m_host(host) {}
    // Plays the whole script, running frames through the host.
    PlayOutcome play(const Script& script);

    // Step by step. The script must outlive the player's use of it.
    void start(const Script& script);
    // Runs commands until one needs a frame: true, run one frame and call frameRan(); false, the
    // script is over and outcome() says how.
    bool advance();
    // The frame advance() asked for ran this long, or nothing: the host stopped (the game ended,
    // an asset is missing).
    void frameRan(std::optional<double> seconds);
    const PlayOutcome& outcome() const { return m_outcome; }

private:
    // What the command under way waits for, one frame at a time.
    enum class Pending { None, Frames, Time, Transition, TapRelease, Drag };

    // Each returns false when the run is over (the outcome is then set).
    bool run(const Command& command);
    bool resolve(const ScriptPoint& point, Vec2& out);
    bool touch(TouchPhase phase, const ScriptPoint& point);
    bool expect(const Command& command);
    bool fail(int exitCode, const std::string& message);
    bool finish(PlayOutcome::End end);
    // True when an input command must wait another frame for the running transition.
    bool mustWaitForTransition();

    ScriptHost& m_host;
    const Script* m_script = nullptr;
    const Command* m_command = nullptr;
    std::size_t m_next = 0;
    bool m_over = true;
    PlayOutcome m_outcome;
    Vec2 m_lastTouch;
    double m_gameTime = 0;

    Pending m_pending = Pending::None;
    long m_framesLeft = 0;
    double m_elapsed = 0;      // of a wait, a drag or a transition wait
    double m_duration = 0;     // of a wait or a drag
    bool m_inputReady = false; // the current input command has waited out the transition
    Vec2 m_dragFrom, m_dragTo;
};

} // namespace engine::automation
