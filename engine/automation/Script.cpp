// Reading and checking automation scripts.
#include "engine/automation/Script.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "engine/base/Numbers.h"

namespace engine::automation {
namespace {

// Turns script text into a list of commands, or into one error that names the line. A file's path
// and size are checked before its bytes are read; the text is then cut into lines, each line into
// words, and a cursor over those words fills one command. Helpers report a bad word by throwing,
// and the first such error ends the parse with no commands returned. Words are views into the
// text, so what a command keeps is copied into strings.
struct Word {
    std::string_view text;
    std::size_t offset = 0; // in the line
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The line without its comment: '#' begins one at the start of the line or after a space, so
// a tag step such as "@grid/#3" stays part of its word.
std::string_view withoutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || isSpace(line[i - 1]))) return line.substr(0, i);
    return line;
}

// Each word keeps its offset in the line, so that LineReader::rest can go back to the text as
// written, with the spaces between words.
std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        // Trailing spaces end the line here. Without this an empty word would be added, and the
        // parser calls front() on words without testing them.
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        words.push_back({line.substr(start, i - start), start});
    }
    return words;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Thrown inside the parser only; parseScript turns it into a ScriptError.
struct LineError {
    std::string message;
};

// The limit holds on both sides of zero: with 1000, both -1000 and 1000 pass. `what` names the
// value in the message.
double number(std::string_view word, const char* what, double limit) {
    std::optional<double> parsed = parseReal(word);
    if (!parsed) throw LineError{std::string(what) + " " + quoteWord(word) + " is not a number"};
    double value = *parsed;
    if (std::fabs(value) > limit)
        throw LineError{std::string(what) + " " + quoteWord(word) + " is out of range (at most " +
                        std::to_string(static_cast<long>(limit)) + ")"};
    return value;
}

// Accepts 0 to kMaxScriptSeconds. Zero is valid and makes a wait or a drag finish without taking a
// frame.
double seconds(std::string_view word) {
    double value = number(word, "duration", kMaxScriptSeconds);
    if (value < 0) throw LineError{"duration " + quoteWord(word) + " is negative"};
    return value;
}

long wholeNumber(std::string_view word, const char* what, long limit) {
    long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by the end
    // comparison. A number too large for long also lands here; "-5" parses and is refused by the
    // range test below.
    if (error != std::errc() || end != word.data() + word.size())
        throw LineError{std::string(what) + " " + quoteWord(word) + " is not a whole number"};
    if (value < 0 || value > limit)
        throw LineError{std::string(what) + " " + quoteWord(word) + " is out of range (0 to " + std::to_string(limit) +
                        ")"};
    return value;
}

// Expects the word without its '@' and passes a parse failure on as a LineError, so that it gets a
// line number like other mistakes.
NodeReference reference(std::string_view word) {
    std::string reason;
    auto parsed = NodeReference::parse(word, reason);
    if (!parsed) throw LineError{reason};
    return *parsed;
}

// A cursor over the words of one line. Reading past the last word throws, which is how a missing
// argument is reported. There must be at least one word, since command() takes the first without a
// test; parseScript skips blank lines for that reason.
class LineReader {
public:
    // The line must be the same view the words were split from, because rest uses their offsets in
    // it.
    LineReader(std::string_view line, std::vector<Word> words) : m_line(line), m_words(std::move(words)) {}

    std::string_view command() const { return m_words.front().text; }
    bool atEnd() const { return m_next >= m_words.size(); }
    // `what` completes the message: a bare "wait" gives "'wait' needs a duration in seconds".
    std::string_view next(const char* what) {
        if (atEnd()) throw LineError{"'" + std::string(command()) + "' needs " + what};
        return m_words[m_next++].text;
    }
    // Everything after the words read so far, as written (inner spaces kept).
    std::string rest(const char* what) {
        if (atEnd()) throw LineError{"'" + std::string(command()) + "' needs " + what};
        // Starts at the next unread word and runs to the end of the line. The comment is already
        // cut off, so it cannot end up in a file name or a value.
        std::string text(trimmed(m_line.substr(m_words[m_next].offset)));
        // Marks the words as read, so that done() finds nothing left over.
        m_next = m_words.size();
        return text;
    }
    // Takes one word for a node and two for coordinates, so "drag @a 10 20 0.5" reads as a node, a
    // point and a duration.
    ScriptPoint point() {
        ScriptPoint p;
        std::string_view first = next("a point (X Y or @name)");
        if (first.front() == '@') {
            p.isNode = true;
            // Only the form of the reference is checked here; the node is looked up when the
            // command runs.
            p.node = reference(first.substr(1));
            return p;
        }
        float x = static_cast<float>(number(first, "x", 1e6));
        float y = static_cast<float>(number(next("a point (X Y or @name)"), "y", 1e6));
        p.point = {x, y};
        return p;
    }
    // Refuses leftover words, so "tap 10 20 30" is an error instead of a tap that ignores the 30.
    void done() {
        if (!atEnd())
            throw LineError{"unexpected " + quoteWord(m_words[m_next].text) + " after '" + std::string(command()) +
                            "'"};
    }

private:
    std::string_view m_line;
    std::vector<Word> m_words;
    // Starts at 1 because word 0 is the command itself.
    std::size_t m_next = 1;
};

// Picks the command by its first word and reads its arguments in order. Fields the command does
// not use keep their defaults. A new command needs a branch here, a CommandKind and a case in
// ScriptPlayer::run.
Command parseCommand(std::string_view line, std::vector<Word> words, int lineNumber) {
    LineReader in(line, std::move(words));
    Command c;
    c.line = lineNumber;
    const std::string_view name = in.command();
    if (name == "wait") {
        c.kind = CommandKind::Wait;
        c.seconds = seconds(in.next("a duration in seconds"));
    } else if (name == "frames") {
        c.kind = CommandKind::Frames;
        c.frames = wholeNumber(in.next("a number of frames"), "frame count", kMaxScriptFrames);
    } else if (name == "down" || name == "move" || name == "up" || name == "tap") {
        c.kind = name == "down"   ? CommandKind::Down
                 : name == "move" ? CommandKind::Move
                 : name == "up"   ? CommandKind::Up
                                  : CommandKind::Tap;
        c.from = in.point();
    } else if (name == "cancel") {
        c.kind = CommandKind::Cancel;
    } else if (name == "drag") {
        c.kind = CommandKind::Drag;
        c.from = in.point();
        c.to = in.point();
        c.seconds = seconds(in.next("a duration in seconds"));
    } else if (name == "key") {
        c.kind = CommandKind::Key;
        std::string_view key = in.next("a key name (back or menu)");
        if (key == "back") c.key = KeyCode::Back;
        else if (key == "menu") c.key = KeyCode::Menu;
        else throw LineError{"unknown key " + quoteWord(key) + " (known: back, menu)"};
    } else if (name == "back") {
        // A short form of "key back"; both give the same command.
        c.kind = CommandKind::Key;
        c.key = KeyCode::Back;
    } else if (name == "accel") {
        c.kind = CommandKind::Accel;
        c.x = number(in.next("X Y Z"), "x", 1000);
        c.y = number(in.next("X Y Z"), "y", 1000);
        c.z = number(in.next("X Y Z"), "z", 1000);
    } else if (name == "background") {
        c.kind = CommandKind::Background;
    } else if (name == "foreground") {
        c.kind = CommandKind::Foreground;
    } else if (name == "screenshot" || name == "dump") {
        c.kind = name == "screenshot" ? CommandKind::Screenshot : CommandKind::Dump;
        // The rest of the line is the name, so a file name may hold spaces without quotes.
        c.text = in.rest("a file name");
    } else if (name == "expect") {
        std::string_view what = in.next("what to expect (scene, node, store or trace)");
        if (what == "scene") {
            c.kind = CommandKind::ExpectScene;
            c.text = std::string(in.next("a scene name"));
        } else if (what == "node") {
            c.kind = CommandKind::ExpectNode;
            std::string_view ref = in.next("a node name");
            // The '@' is optional here: "expect node @menu/play" and "expect node menu/play" mean
            // the same.
            if (ref.front() == '@') ref.remove_prefix(1);
            c.node = reference(ref);
            // Without a state word the visibility stays Any, and finding the node is enough.
            if (!in.atEnd()) {
                std::string_view state = in.next("visible or hidden");
                if (state == "visible") c.visibility = Visibility::Visible;
                else if (state == "hidden") c.visibility = Visibility::Hidden;
                else throw LineError{"expected 'visible' or 'hidden', found " + quoteWord(state)};
            }
        } else if (what == "store") {
            c.kind = CommandKind::ExpectStore;
            c.text = std::string(in.next("a key and a value"));
            // Only the key is limited to one word. In "expect store player Ann Lee" the key is
            // "player" and the value "Ann Lee".
            c.value = in.rest("a value after the key");
        } else if (what == "trace") {
            c.kind = CommandKind::ExpectTrace;
            c.text = std::string(in.next("an event kind and a text"));
            c.value = in.rest("a text after the event kind");
        } else {
            throw LineError{"cannot expect " + quoteWord(what) + " (known: scene, node, store, trace)"};
        }
    } else if (name == "quit") {
        c.kind = CommandKind::Quit;
    } else {
        throw LineError{"unknown command " + quoteWord(name)};
    }
    // Runs after every branch, so no command can skip the check for extra words.
    in.done();
    return c;
}

} // namespace

std::string ScriptPoint::text() const {
    if (isNode) return "@" + node.text;
    char buffer[64];
    // %g leaves out trailing zeros: 100 and 20.5 become "100 20.5".
    std::snprintf(buffer, sizeof buffer, "%g %g", static_cast<double>(point.x), static_cast<double>(point.y));
    return buffer;
}

// A kind that returns true is held back by ScriptPlayer::advance while a scene transition runs.
// Acceleration counts as input too; kinds not listed run at once.
bool Command::isInput() const {
    switch (kind) {
    case CommandKind::Down:
    case CommandKind::Move:
    case CommandKind::Up:
    case CommandKind::Cancel:
    case CommandKind::Tap:
    case CommandKind::Drag:
    case CommandKind::Key:
    case CommandKind::Accel: return true;
    default: return false;
    }
}

std::string ScriptError::describe() const {
    if (line <= 0) return fileName + ": " + message;
    return fileName + ":" + std::to_string(line) + ": " + message;
}

std::string quoteWord(std::string_view word) {
    // Counted in bytes. A word of 61 bytes is shown as its first 60 followed by "...".
    constexpr std::size_t kLongest = 60;
    std::string out = "'";
    for (std::size_t i = 0; i < word.size() && i < kLongest; ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and the test below would turn UTF-8 letters into '?'.
        auto c = static_cast<unsigned char>(word[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (word.size() > kLongest) out += "...";
    out += "'";
    return out;
}

// Can be called with text from any source; the file name is used only in messages and kept in the
// script.
ParsedScript parseScript(std::string_view text, const std::string& fileName) {
    if (text.size() > kMaxScriptBytes)
        return ScriptError{fileName, 0, "script is larger than " + std::to_string(kMaxScriptBytes) + " bytes"};
    Script script;
    script.fileName = fileName;
    int lineNumber = 0;
    // Editors that save "UTF-8 with signature" put a byte-order mark before the first line.
    std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    // A newline at the end of the text leaves start at the size, so it does not count as one more
    // empty line.
    while (start < text.size()) {
        // Counted before anything is skipped, so blank and comment lines keep the numbers in step
        // with an editor.
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start,
                                            end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Lines ending in CR LF lose the CR here; otherwise it would stick to the last word, as
        // isSpace does not include it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Measured before the comment is removed, so a long comment counts too.
        if (line.size() > kMaxLineBytes)
            return ScriptError{fileName, lineNumber, "line is longer than " + std::to_string(kMaxLineBytes) + " bytes"};
        if (line.find('\0') != std::string_view::npos)
            return ScriptError{fileName, lineNumber, "line holds a NUL byte (not a text file?)"};
        std::string_view content = withoutComment(line);
        std::vector<Word> words = splitWords(content);
        if (words.empty()) continue;
        try {
            script.commands.push_back(parseCommand(content, std::move(words), lineNumber));
        } catch (const LineError& error) {
            return ScriptError{fileName, lineNumber, error.message};
        }
    }
    return script;
}

namespace {
// Why a script path cannot be read as a file, or empty when it is a regular file (or a link to one).
std::string unreadableBecause(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Looks at the path itself without following a link, so that a link leading nowhere can be
    // told from a path that does not exist.
    fs::file_status own = fs::symlink_status(path, ec);
    // A missing file is let through to the next line, which gives it a plainer message than the
    // system's.
    if (ec && ec != std::errc::no_such_file_or_directory) return ec.message();
    if (!fs::exists(own)) return "no such file";
    // This time links are followed, so a link to a regular file is accepted.
    fs::file_status status = fs::status(path, ec);
    if (ec) {
        if (fs::is_symlink(own) && ec == std::errc::no_such_file_or_directory) {
            fs::path leadsTo = fs::read_symlink(path, ec);
            return "it is a link to " + leadsTo.string() + ", which does not exist";
        }
        return ec.message();
    }
    // Refused by type before opening: opening a FIFO for reading can block until a writer appears,
    // and a device may have no end.
    switch (status.type()) {
    case fs::file_type::regular: return {};
    case fs::file_type::directory: return "it is a folder, not a script file";
    case fs::file_type::fifo: return "it is a FIFO, not a script file";
    case fs::file_type::socket: return "it is a socket, not a script file";
    case fs::file_type::character:
    case fs::file_type::block: return "it is a device, not a script file";
    default: return "it is not a regular file";
    }
}
} // namespace

ParsedScript loadScript(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::string why = unreadableBecause(path); !why.empty())
        return ScriptError{path.string(), 0, "cannot read the script: " + why};
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return ScriptError{path.string(), 0, "cannot read the script: " + ec.message()};
    // Tested before reading, so an oversized file is not loaded into memory. parseScript tests the
    // bytes it is given again.
    if (size > kMaxScriptBytes)
        return ScriptError{path.string(), 0, "script is larger than " + std::to_string(kMaxScriptBytes) + " bytes"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return ScriptError{path.string(), 0, "cannot open the script: " + std::string(std::strerror(errno))};
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseScript(text, path.string());
}

} // namespace engine::automation
