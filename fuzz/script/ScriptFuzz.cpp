// Fuzz target for the automation script reader: any bytes as a script file. The reader must
// answer a script or an error, never crash; an error names the file and a line of the text and
// quotes no control byte; an accepted script's commands keep their lines in order and their
// numbers inside the reader's limits. A short accepted script is then played against a small
// scene, so node references, touches and expectations with odd names run too.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/automation/Script.h"
#include "engine/automation/ScriptPlayer.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace {
using namespace engine;
using namespace engine::automation;

constexpr const char* kFileName = "fuzz.salon";
// Longer scripts are checked but not played (each frame is a director tick).
constexpr double kMostPlayedSeconds = 4.0;

void check(bool holds) {
    if (!holds) std::abort();
}

int lineCount(std::string_view text) {
    int lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    return lines;
}

bool quotesNoControlByte(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Runs frames of a small scene: a grid of tagged boxes, one hidden, so references resolve or not.
class SmallWorld : public ScriptHost {
public:
    SmallWorld() {
        Scene* scene = Scene::create();
        Node* grid = Node::create();
        grid->setName("grid");
        grid->setContentSize({200, 200});
        scene->addChild(grid);
        for (int tag = 0; tag < 4; ++tag) {
            Node* box = Node::create();
            box->setName(tag == 0 ? "hidden" : "box");
            box->setTag(tag);
            box->setContentSize({40, 40});
            box->setPosition(static_cast<float>(tag * 50), 10);
            box->setVisible(tag != 0);
            grid->addChild(box);
        }
        Director::instance().runWithScene(scene);
    }
    ~SmallWorld() override { Director::instance().reset(); }
    SmallWorld(const SmallWorld&) = delete;
    SmallWorld& operator=(const SmallWorld&) = delete;

    std::optional<double> frame() override {
        Director::instance().tick(1.0f / 30.0f);
        return 1.0 / 30.0;
    }
    bool screenshot(const std::filesystem::path&, std::string& reason) override {
        reason = "nothing is drawn";
        return false;
    }
    void background() override {}
    void foreground() override {}
    const TraceWriter* trace() const override { return nullptr; }
};

// Game time the script asks for, and whether it touches the file system.
bool playable(const Script& script) {
    double seconds = 0;
    for (const Command& command : script.commands) {
        if (command.kind == CommandKind::Screenshot || command.kind == CommandKind::Dump) return false;
        if (command.kind == CommandKind::Wait || command.kind == CommandKind::Drag) seconds += command.seconds;
        if (command.kind == CommandKind::Frames) seconds += static_cast<double>(command.frames) / 30.0;
        seconds += 2.0 / 30.0; // taps and drags take frames of their own
    }
    return seconds <= kMostPlayedSeconds;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setLogToStderr(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedScript parsed = parseScript(text, kFileName);
    const int lines = lineCount(text);

    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
        check(error->fileName == kFileName);
        check(error->line >= 0 && error->line <= lines);
        check(!error->message.empty());
        const std::string described = error->describe();
        check(described.rfind(kFileName, 0) == 0);
        // Every message shows control bytes as '?'.
        check(quotesNoControlByte(described));
        return 0;
    }

    const Script& script = std::get<Script>(parsed);
    int previousLine = 0;
    for (const Command& command : script.commands) {
        check(command.line >= 1 && command.line <= lines && command.line >= previousLine);
        previousLine = command.line;
        check(std::isfinite(command.seconds) && command.seconds >= 0 && command.seconds <= kMaxScriptSeconds);
        check(command.frames >= 0 && command.frames <= kMaxScriptFrames);
        check(std::isfinite(command.x) && std::isfinite(command.y) && std::isfinite(command.z));
    }
    if (playable(script)) {
        {
            SmallWorld world;
            ScriptPlayer player(world);
            const PlayOutcome outcome = player.play(script);
            if (outcome.end == PlayOutcome::End::Failed) {
                check(outcome.exitCode == 2 || outcome.exitCode == 3);
                check(outcome.message.rfind(kFileName, 0) == 0);
            }
        }
        AutoreleasePool::current().drain();
    }
    return 0;
}
