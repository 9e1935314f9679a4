// Running script commands.
#include "engine/automation/ScriptPlayer.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/automation/TraceWriter.h"
#include "engine/automation/TreeDump.h"
#include "engine/io/UserDefault.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

namespace engine::automation {
namespace {
// Plays a script against the running game, one frame at a time. advance runs commands until one
// needs frames to pass, and notes what it waits for in m_pending; the host then runs a frame and
// hands its length to frameRan, which moves that wait on and clears it when done. The two must be
// called in turn after start, as play does. A failed command or a stopped host records the outcome
// and ends the play.
constexpr double kTimeSlack = 1e-6;

std::string runningSceneName() {
    Scene* scene = Director::instance().runningScene();
    return scene ? scene->layerClassName() : "(no scene)";
}

// The stored value written the way the trace and scripts write it, or nothing when absent.
std::optional<std::string> storedText(const std::string& key) {
    UserDefault& store = UserDefault::instance();
    // The type is asked first so that an absent key gives nothing, and is not confused with a
    // stored false, 0 or empty string.
    auto type = store.typeOf(key);
    if (!type) return std::nullopt;
    switch (*type) {
    case UserDefault::ValueType::Bool: return store.getBool(key, false) ? "true" : "false";
    case UserDefault::ValueType::Int: return std::to_string(store.getInt(key, 0));
    case UserDefault::ValueType::String: return store.getString(key, "");
    }
    return std::nullopt;
}
} // namespace

bool ScriptHost::dump(const std::filesystem::path& path, std::string& reason) {
    return writeTreeDump(Director::instance().runningScene(), path, reason);
}

PlayOutcome ScriptPlayer::play(const Script& script) {
    // advance returns true when it needs another frame. A frame without a length means the host
    // has stopped, and frameRan then ends the play.
    start(script);
    while (advance()) frameRan(m_host.frame());
    return m_outcome;
}

void ScriptPlayer::start(const Script& script) {
    // Only the address is kept, so the script must stay alive and unchanged until the play is
    // over.
    m_script = &script;
    m_command = nullptr;
    m_next = 0;
    m_over = false;
    m_outcome = {};
    m_pending = Pending::None;
    m_inputReady = false;
}

// Always returns false, so that advance and fail can end the play and pass the result on in one
// statement.
bool ScriptPlayer::finish(PlayOutcome::End end) {
    m_outcome.end = end;
    m_over = true;
    m_pending = Pending::None;
    return false;
}

bool ScriptPlayer::mustWaitForTransition() {
    if (!Director::instance().isTransitionRunning()) return false;
    // Gives up after kLongestTransitionWait, so a transition that does not end cannot hold the
    // script for good. The caller then runs the command anyway.
    if (m_elapsed >= kLongestTransitionWait) {
        logTagged(LogLevel::Warning, "script", "%s:%d: the scene transition is still running after %.0f s; going on",
                  m_script->fileName.c_str(), m_command->line, kLongestTransitionWait);
        return false;
    }
    return true;
}

// Returns true when a frame must run before the script can go on, and false once the play is over.
// Commands that need no frame run one after another within a single call.
bool ScriptPlayer::advance() {
    while (!m_over) {
        if (m_pending != Pending::None) return true;
        if (m_command && m_inputReady) {
            // The input command that waited out a transition runs now.
            m_inputReady = false;
            // False means fail has already recorded the outcome, so there is nothing more to set
            // here.
            if (!run(*m_command)) return false;
            if (m_pending != Pending::None) return true;
            if (m_command->kind == CommandKind::Quit) return finish(PlayOutcome::End::Quit);
            m_command = nullptr;
            continue;
        }
        if (!m_script || m_next >= m_script->commands.size()) return finish(PlayOutcome::End::Done);
        m_command = &m_script->commands[m_next++];
        if (m_command->isInput()) {
            // The same counter serves waits, drags and transitions, so each starts it again from
            // 0.
            m_elapsed = 0;
            // Set before the transition test: it tells frameRan to keep m_command when the wait
            // ends, because the command has not run yet.
            m_inputReady = true;
            if (mustWaitForTransition()) {
                m_pending = Pending::Transition;
                return true;
            }
            // Goes round again, and the branch above runs the command at once.
            continue;
        }
        if (!run(*m_command)) return false;
        // m_command stays set while frames are owed; frameRan clears it when the wait is over.
        if (m_pending != Pending::None) return true;
        if (m_command->kind == CommandKind::Quit) return finish(PlayOutcome::End::Quit);
        m_command = nullptr;
    }
    return false;
}

void ScriptPlayer::frameRan(std::optional<double> seconds) {
    if (m_over) return;
    if (!seconds) {
        finish(PlayOutcome::End::HostStopped);
        return;
    }
    const double dt = *seconds;
    // The sum of the frame lengths; acceleration events carry it as their timestamp.
    m_gameTime += dt;
    EventDispatcher& input = Director::instance().eventDispatcher();
    switch (m_pending) {
    case Pending::None: break;
    case Pending::Frames:
        // "frames 3" counts 2, 1, 0 and ends with the third frame.
        if (--m_framesLeft <= 0) m_pending = Pending::None;
        break;
    case Pending::Time:
        m_elapsed += dt;
        // The slack absorbs rounding. Ten frames of 0.1 s add up to slightly less than 1, so
        // without it "wait 1" would take an eleventh frame.
        if (m_elapsed + kTimeSlack >= m_duration) m_pending = Pending::None;
        break;
    case Pending::Transition:
        m_elapsed += dt;
        if (!mustWaitForTransition()) m_pending = Pending::None;
        break;
    case Pending::TapRelease:
        m_pending = Pending::None;
        // Released where the press was made. The node is not looked up again, so one that moved
        // during the frame does not shift the release.
        input.dispatchTouch(TouchPhase::Ended, 0, m_lastTouch);
        break;
    case Pending::Drag: {
        m_elapsed += dt;
        // m_duration is above zero here, since run starts a pending drag only for durations beyond
        // the slack. Over 0.4 s with frames of 0.1 s, t is 0.25, 0.5, 0.75 and 1; the min keeps a
        // long frame from overshooting the target.
        float t = static_cast<float>(std::min(1.0, m_elapsed / m_duration));
        m_lastTouch = m_dragFrom + (m_dragTo - m_dragFrom) * t;
        input.dispatchTouch(TouchPhase::Moved, 0, m_lastTouch);
        if (m_elapsed + kTimeSlack >= m_duration) {
            m_pending = Pending::None;
            // Ends exactly on the target, even when the slack ended the drag with t just below 1.
            m_lastTouch = m_dragTo;
            input.dispatchTouch(TouchPhase::Ended, 0, m_dragTo);
        }
        break;
    }
    }
    // A frame-consuming command that is done is followed by the next one.
    if (m_pending == Pending::None && m_command && !m_inputReady) {
        if (m_command->kind == CommandKind::Quit) {
            finish(PlayOutcome::End::Quit);
            return;
        }
        m_command = nullptr;
    }
}

// Needs m_command to be set, as it gives the line number. The callers here use code 2 for a file
// that could not be written, and 3 for a missing node or an unmet expectation.
bool ScriptPlayer::fail(int exitCode, const std::string& message) {
    m_outcome.exitCode = exitCode;
    m_outcome.message = m_script->fileName + ":" + std::to_string(m_command->line) + ": " + message;
    Trace::emit("error", {{"text", m_outcome.message}});
    return finish(PlayOutcome::End::Failed);
}

// Looks the node up at the moment of use, so a reference follows the scene as it is then. On
// failure the play is already over and out is left unchanged.
bool ScriptPlayer::resolve(const ScriptPoint& point, Vec2& out) {
    if (!point.isNode) {
        out = point.point;
        return true;
    }
    Node* node = findNode(Director::instance().runningScene(), point.node);
    if (!node)
        return fail(3, "no node " + quoteWord("@" + point.node.text) + " in the running scene (" + runningSceneName() +
                           ")");
    out = worldCentre(node);
    return true;
}

bool ScriptPlayer::touch(TouchPhase phase, const ScriptPoint& point) {
    Vec2 at;
    if (!resolve(point, at)) return false;
    // Remembered for the events that have no point of their own: the release of a tap and a
    // cancel.
    m_lastTouch = at;
    Director::instance().eventDispatcher().dispatchTouch(phase, 0, at);
    return true;
}

// Starts one command. False comes only from a failure; a command that needs frames sets m_pending
// and returns true.
bool ScriptPlayer::run(const Command& c) {
    EventDispatcher& input = Director::instance().eventDispatcher();
    switch (c.kind) {
    case CommandKind::Wait:
        m_elapsed = 0;
        m_duration = c.seconds;
        // "wait 0" sets nothing pending, so the next command runs in the same call to advance.
        if (m_elapsed + kTimeSlack < m_duration) m_pending = Pending::Time;
        return true;
    case CommandKind::Frames:
        m_framesLeft = c.frames;
        if (m_framesLeft > 0) m_pending = Pending::Frames;
        return true;
    case CommandKind::Down: return touch(TouchPhase::Began, c.from);
    case CommandKind::Move: return touch(TouchPhase::Moved, c.from);
    case CommandKind::Up: return touch(TouchPhase::Ended, c.from);
    case CommandKind::Cancel: input.dispatchTouch(TouchPhase::Cancelled, 0, m_lastTouch); return true;
    case CommandKind::Tap:
        if (!touch(TouchPhase::Began, c.from)) return false;
        // The release is left to frameRan, so the game runs one frame with the touch held down.
        m_pending = Pending::TapRelease;
        return true;
    case CommandKind::Drag: {
        // Both ends are resolved before the touch begins, so a missing target fails without
        // leaving a touch pressed.
        if (!resolve(c.from, m_dragFrom) || !resolve(c.to, m_dragTo)) return false;
        m_lastTouch = m_dragFrom;
        input.dispatchTouch(TouchPhase::Began, 0, m_dragFrom);
        m_elapsed = 0;
        m_duration = c.seconds;
        if (m_elapsed + kTimeSlack < m_duration) {
            m_pending = Pending::Drag;
        } else {
            // Too short to spread over frames: the touch begins and ends at once, with no move
            // between.
            m_lastTouch = m_dragTo;
            input.dispatchTouch(TouchPhase::Ended, 0, m_dragTo);
        }
        return true;
    }
    case CommandKind::Key:
        // Press and release are sent together, with no frame between them.
        input.dispatchKey(c.key, true);
        input.dispatchKey(c.key, false);
        return true;
    case CommandKind::Accel: input.dispatchAcceleration({c.x, c.y, c.z, m_gameTime}); return true;
    case CommandKind::Background: m_host.background(); return true;
    case CommandKind::Foreground: m_host.foreground(); return true;
    case CommandKind::Screenshot: {
        std::string reason;
        if (!m_host.screenshot(c.text, reason))
            return fail(2, "cannot write the screenshot " + quoteWord(c.text) + ": " + reason);
        return true;
    }
    case CommandKind::Dump: {
        std::string reason;
        if (!m_host.dump(c.text, reason)) return fail(2, "cannot write the dump " + quoteWord(c.text) + ": " + reason);
        return true;
    }
    case CommandKind::ExpectScene:
    case CommandKind::ExpectNode:
    case CommandKind::ExpectStore:
    case CommandKind::ExpectTrace: return expect(c);
    // Nothing to do here; advance sees the kind after this returns and ends the play.
    case CommandKind::Quit: return true;
    }
    return true;
}

// Compares the state at this moment and does not wait for it to come true, so a script must wait
// first where a change takes time.
bool ScriptPlayer::expect(const Command& c) {
    switch (c.kind) {
    case CommandKind::ExpectScene: {
        std::string found = runningSceneName();
        if (found != c.text) return fail(3, "expected scene " + quoteWord(c.text) + ", found " + quoteWord(found));
        return true;
    }
    case CommandKind::ExpectNode: {
        Node* node = findNode(Director::instance().runningScene(), c.node);
        if (!node)
            return fail(3, "expected a node " + quoteWord(c.node.text) + ", found none in the running scene (" +
                               runningSceneName() + ")");
        // findNode prefers a shown match, so "hidden" holds only when none of the matching nodes
        // is shown.
        bool shown = isShown(node);
        if (c.visibility == Visibility::Visible && !shown)
            return fail(3, "expected node " + quoteWord(c.node.text) + " visible, found it hidden");
        if (c.visibility == Visibility::Hidden && shown)
            return fail(3, "expected node " + quoteWord(c.node.text) + " hidden, found it visible");
        return true;
    }
    case CommandKind::ExpectStore: {
        auto found = storedText(c.text);
        if (!found)
            return fail(3, "expected store " + quoteWord(c.text) + " = " + quoteWord(c.value) + ", found no value");
        // Compared as text: a stored true matches "true" but not "1", and a stored 5 does not
        // match "05".
        if (*found != c.value)
            return fail(3, "expected store " + quoteWord(c.text) + " = " + quoteWord(c.value) + ", found " +
                               quoteWord(*found));
        return true;
    }
    case CommandKind::ExpectTrace: {
        const TraceWriter* trace = m_host.trace();
        if (trace && trace->contains(c.text, c.value)) return true;
        // Without a trace the count is 0, which also keeps the message below from asking a null
        // trace for its last line.
        std::size_t count = trace ? trace->linesOfKind(c.text).size() : 0;
        std::string message = "expected a " + quoteWord(c.text) + " event containing " + quoteWord(c.value) +
                              ", found ";
        if (count == 0) message += "no " + quoteWord(c.text) + " event";
        else
            message += std::to_string(count) + " " + quoteWord(c.text) +
                       " event(s) without it, the last: " + trace->linesOfKind(c.text).back();
        return fail(3, message);
    }
    default: return true;
    }
}

} // namespace engine::automation
