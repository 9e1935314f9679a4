// The automation script: one command a line, '#' at the start of a word begins a comment.
// The whole file is read and checked before anything runs, so a bad line stops the run before
// the game starts, naming the file and the line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/automation/NodeReference.h"
#include "engine/input/Events.h"

namespace engine::automation {

// A point of a touch command: design coordinates, or a node whose centre is meant.
struct ScriptPoint {
    bool isNode = false;
    Vec2 point;
    NodeReference node;
    std::string text() const;
};

enum class CommandKind {
    Wait,
    Frames,
    Down,
    Move,
    Up,
    Cancel,
    Tap,
    Drag,
    Key,
    Accel,
    Background,
    Foreground,
    Screenshot,
    Dump,
    ExpectScene,
    ExpectNode,
    ExpectStore,
    ExpectTrace,
    Quit,
};

enum class Visibility { Any, Visible, Hidden };

struct Command {
    CommandKind kind = CommandKind::Quit;
    int line = 0;
    double seconds = 0;          // wait, drag
    long frames = 0;             // frames
    ScriptPoint from, to;        // touches: from; drag: from and to
    KeyCode key = KeyCode::Back; // key
    double x = 0, y = 0, z = 0;  // accel
    std::string text;            // file (screenshot, dump), scene name, store key, trace kind
    std::string value;           // store value, trace text
    NodeReference node;          // expect node
    Visibility visibility = Visibility::Any;

    // Touch and key commands wait for a running transition to end first.
    bool isInput() const;
};

struct Script {
    std::string fileName;
    std::vector<Command> commands;
};

struct ScriptError {
    std::string fileName;
    int line = 0; // 0: the file as a whole
    std::string message;
    // "file:line: message"
    std::string describe() const;
};

using ParsedScript = std::variant<Script, ScriptError>;

ParsedScript parseScript(std::string_view text, const std::string& fileName);
ParsedScript loadScript(const std::filesystem::path& path);

// A word of a script made safe to quote in a message: control bytes shown as '?', long words cut.
std::string quoteWord(std::string_view word);

// Limits that keep a mistyped number from running for hours.
inline constexpr double kMaxScriptSeconds = 3600;
inline constexpr long kMaxScriptFrames = 108000;
inline constexpr std::size_t kMaxScriptBytes = 1 << 20;
inline constexpr std::size_t kMaxLineBytes = 4096;

} // namespace engine::automation
