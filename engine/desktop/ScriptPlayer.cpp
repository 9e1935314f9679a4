// Running script commands.
#include "engine/desktop/ScriptPlayer.h"

#include <cstdio>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/desktop/TraceWriter.h"
#include "engine/desktop/TreeDump.h"
#include "engine/io/UserDefault.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

namespace engine::desktop {
namespace {
// Plays a parsed script against the running scene, one command after another, until the list ends,
// a quit is reached, a command fails or the host stops. Time passes only through m_host.frame(),
// and the step it returns is added to m_gameTime. When a helper returns false, m_outcome already
// says why, so callers just pass the false on. Input commands first let a running scene transition
// finish.
constexpr double kTimeSlack = 1e-6;

std::string runningSceneName() {
    Scene* scene = Director::instance().runningScene();
    // The text in brackets takes the place of a name, so a scene check without a running scene
    // fails with a readable message.
    return scene ? scene->layerClassName() : "(no scene)";
}

// The stored value written the way the trace and scripts write it, or nothing when absent.
std::optional<std::string> storedText(const std::string& key) {
    UserDefault& store = UserDefault::instance();
    // The type is asked for first because the getters take a default, which would make an absent
    // key look like a stored one. Results are compared as text, so a stored integer 10 matches
    // "10" but not "010".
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

// Clears the last outcome but not m_gameTime, which runs on. m_command is set before each command
// because fail takes the line number from it.
PlayOutcome ScriptPlayer::play(const Script& script) {
    m_script = &script;
    m_outcome = {};
    for (const Command& command : script.commands) {
        m_command = &command;
        if (!run(command)) return m_outcome;
        if (command.kind == CommandKind::Quit) {
            m_outcome.end = PlayOutcome::End::Quit;
            return m_outcome;
        }
    }
    m_outcome.end = PlayOutcome::End::Done;
    return m_outcome;
}

// Always returns false, so a caller can record the failure and leave with a single return. The
// message also goes out as an "error" trace event.
bool ScriptPlayer::fail(int exitCode, const std::string& message) {
    m_outcome.end = PlayOutcome::End::Failed;
    m_outcome.exitCode = exitCode;
    m_outcome.message = m_script->fileName + ":" + std::to_string(m_command->line) + ": " + message;
    Trace::emit("error", {{"text", m_outcome.message}});
    return false;
}

bool ScriptPlayer::runFrames(long count) {
    for (long i = 0; i < count; ++i) {
        auto dt = m_host.frame();
        if (!dt) {
            m_outcome.end = PlayOutcome::End::HostStopped;
            return false;
        }
        m_gameTime += *dt;
    }
    return true;
}

// Runs whole frames until the time is reached, so it can overshoot by part of a frame; zero
// seconds runs none.
bool ScriptPlayer::runFor(double seconds) {
    double elapsed = 0;
    // The slack absorbs rounding: 0.1 s at steps of 1/30 s should take three frames, and a sum a
    // hair below 0.1 would otherwise cost a fourth.
    while (elapsed + kTimeSlack < seconds) {
        auto dt = m_host.frame();
        if (!dt) {
            m_outcome.end = PlayOutcome::End::HostStopped;
            return false;
        }
        elapsed += *dt;
        m_gameTime += *dt;
    }
    return true;
}

bool ScriptPlayer::waitOutTransition() {
    double waited = 0;
    while (Director::instance().isTransitionRunning()) {
        // The limit counts frame steps, not wall-clock time. Reaching it only logs a warning, and
        // the command then goes ahead.
        if (waited >= kLongestTransitionWait) {
            logTagged(LogLevel::Warning, "script",
                      "%s:%d: the scene transition is still running after %.0f s; going on", m_script->fileName.c_str(),
                      m_command->line, kLongestTransitionWait);
            return true;
        }
        auto dt = m_host.frame();
        if (!dt) {
            m_outcome.end = PlayOutcome::End::HostStopped;
            return false;
        }
        waited += *dt;
        m_gameTime += *dt;
    }
    return true;
}

bool ScriptPlayer::resolve(const ScriptPoint& point, Vec2& out) {
    if (!point.isNode) {
        out = point.point;
        return true;
    }
    // Without a running scene the root is null, findNode returns null, and the script fails here
    // as for a missing node.
    Node* node = findNode(Director::instance().runningScene(), point.node);
    if (!node)
        return fail(3, "no node " + quoteWord("@" + point.node.text) + " in the running scene (" + runningSceneName() +
                           ")");
    // The centre is taken at this moment; a node that moves later is not followed.
    out = worldCentre(node);
    return true;
}

bool ScriptPlayer::touch(TouchPhase phase, const ScriptPoint& point) {
    Vec2 at;
    if (!resolve(point, at)) return false;
    // Remembered because cancel has no point of its own and reuses the last one, as does the end
    // of a tap.
    m_lastTouch = at;
    Director::instance().eventDispatcher().dispatchTouch(phase, 0, at);
    return true;
}

bool ScriptPlayer::run(const Command& c) {
    if (c.isInput() && !waitOutTransition()) return false;
    EventDispatcher& input = Director::instance().eventDispatcher();
    switch (c.kind) {
    case CommandKind::Wait: return runFor(c.seconds);
    case CommandKind::Frames: return runFrames(c.frames);
    case CommandKind::Down: return touch(TouchPhase::Began, c.from);
    case CommandKind::Move: return touch(TouchPhase::Moved, c.from);
    case CommandKind::Up: return touch(TouchPhase::Ended, c.from);
    case CommandKind::Cancel: input.dispatchTouch(TouchPhase::Cancelled, 0, m_lastTouch); return true;
    case CommandKind::Tap:
        // The frame between press and release lets the scene update while the touch is down. The
        // release uses the remembered point, so the node may move or vanish in that frame without
        // failing the tap.
        if (!touch(TouchPhase::Began, c.from) || !runFrames(1)) return false;
        input.dispatchTouch(TouchPhase::Ended, 0, m_lastTouch);
        return true;
    case CommandKind::Drag: {
        Vec2 from, to;
        // Both ends are resolved before the touch begins, so a missing target node fails the
        // command without leaving a touch down.
        if (!resolve(c.from, from) || !resolve(c.to, to)) return false;
        m_lastTouch = from;
        input.dispatchTouch(TouchPhase::Began, 0, from);
        double elapsed = 0;
        // A drag of zero seconds skips the loop, which also keeps the division below from meeting
        // a zero, and goes straight from Began to Ended.
        while (elapsed + kTimeSlack < c.seconds) {
            auto dt = m_host.frame();
            if (!dt) {
                m_outcome.end = PlayOutcome::End::HostStopped;
                return false;
            }
            elapsed += *dt;
            m_gameTime += *dt;
            // Capped at 1 because the last frame can overshoot: at 0.52 s of a 0.5 s drag the
            // point stays on the target and does not pass it.
            float t = static_cast<float>(std::min(1.0, elapsed / c.seconds));
            m_lastTouch = from + (to - from) * t;
            input.dispatchTouch(TouchPhase::Moved, 0, m_lastTouch);
        }
        m_lastTouch = to;
        input.dispatchTouch(TouchPhase::Ended, 0, to);
        return true;
    }
    case CommandKind::Key:
        // Press and release are sent back to back, with no frame between them.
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
        if (!writeTreeDump(Director::instance().runningScene(), c.text, reason))
            return fail(2, "cannot write the dump " + quoteWord(c.text) + ": " + reason);
        return true;
    }
    case CommandKind::ExpectScene:
    case CommandKind::ExpectNode:
    case CommandKind::ExpectStore:
    case CommandKind::ExpectTrace: return expect(c);
    // Nothing to do here; play sees the kind after this returns and ends the run.
    case CommandKind::Quit: return true;
    }
    return true;
}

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
        // Since findNode prefers a visible match, "hidden" holds only when every node the
        // reference matches is hidden.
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
        if (*found != c.value)
            return fail(3, "expected store " + quoteWord(c.text) + " = " + quoteWord(c.value) + ", found " +
                               quoteWord(*found));
        return true;
    }
    case CommandKind::ExpectTrace: {
        const TraceWriter* trace = m_host.trace();
        if (trace && trace->contains(c.text, c.value)) return true;
        // A host without a trace counts as zero events, so the branch that reads the last line is
        // reached only with a trace that has one.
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

} // namespace engine::desktop
