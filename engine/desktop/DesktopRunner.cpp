// The desktop program's start, its frame loop or script, and its end with an exit code.
#include "engine/desktop/DesktopRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>

#include "engine/base/AppIdentity.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/sdl/SdlAudioEngine.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/desktop/CommandLine.h"
#include "engine/desktop/DemoScene.h"
#include "engine/desktop/LayoutViewer.h"
#include "engine/desktop/DesktopSession.h"
#include "engine/automation/AssetReport.h"
#include "engine/automation/FrameTimesWriter.h"
#include "engine/automation/ScriptPlayer.h"
#include "engine/automation/TraceWriter.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/platform/Application.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "engine/platform/Platform.h"
#include "engine/render/Texture.h"

namespace engine::desktop {
using namespace automation;

namespace {
constexpr int kExitDone = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitOutputLost = 5;

// The seed of a headless run that names none: runs repeat unless asked otherwise.
constexpr std::uint64_t kHeadlessSeed = 1;

void say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", appIdentity().name.c_str(), text.c_str()); }

// Walks PATH from left to right and stops at the first folder that holds an executable of this
// name. With "/usr/bin::/bin" it tries /usr/bin and /bin and skips the empty entry between them.
// An unset PATH finds nothing.
bool programOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view folders(path);
    while (!folders.empty()) {
        std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // The last folder has no colon after it: the view becomes empty and the loop ends once
        // that folder is tried.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Hands a web or mail link to the desktop's opener. The shell puts the opener in the
// background at once, so the game never waits; the link travels as an argument, never as code.
bool openWithDesktop(const std::string& link) {
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0 && link.rfind("mailto:", 0) != 0) {
        logTagged(LogLevel::Info, "url", "no desktop handler for %s", link.c_str());
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) return false;
    // The child leaves by exec or by _exit, never by returning into the game's code. _exit also
    // skips the exit handlers and the stdio buffers that fork copied from the parent.
    if (child == 0) {
        const char* argv[] = {"/bin/sh", "-c", "xdg-open \"$1\" >/dev/null 2>&1 &", "sh", link.c_str(), nullptr};
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    // The wait is short, because the shell ends as soon as it has put the opener in the
    // background, and it keeps the child from staying behind as a zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
    // True means that the shell ran, not that a page opened: a background command's result is not
    // part of the shell's exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int sayAssetErrors() {
    for (const std::string& line : reportAssetErrors()) say(line);
    return kExitAssets;
}

// Runs frames for the script player and watches for the end of the program.
class RunHost : public ScriptHost {
public:
    // None means the run goes on. Any other value is final, since checkStop leaves a recorded
    // reason alone.
    enum class Stop { None, GameEnded, WindowClosed, AssetError };

    // The host owns none of these, so they must outlive it. A null trace means that no script
    // runs, a null frameTimes that no times are wanted.
    RunHost(DesktopSession& session, const TraceWriter* trace, FrameTimesWriter* frameTimes)
        : m_session(session), m_trace(trace), m_frameTimes(frameTimes) {}

    // An empty result tells the caller to stop. The frame in which the end comes is still run and
    // its times written, but its length is not returned.
    std::optional<double> frame() override {
        if (m_stop != Stop::None) return std::nullopt;
        double dt = m_session.nextFrameLength();
        m_session.runFrame(dt);
        if (m_frameTimes) m_frameTimes->write(m_session.lastFrameTiming());
        checkStop();
        if (m_stop != Stop::None) return std::nullopt;
        return dt;
    }
    // The check afterwards catches an asset error recorded while the picture was drawn; the next
    // frame() then refuses to run. The result still speaks only of the picture.
    bool screenshot(const std::filesystem::path& path, std::string& reason) override {
        bool written = m_session.screenshot(path, reason);
        checkStop();
        return written;
    }
    void background() override { DesktopSession::enterBackground(); }
    void foreground() override { DesktopSession::enterForeground(); }
    const TraceWriter* trace() const override { return m_trace; }

    // The order of the tests is a priority: when a picture is missing in the same frame in which
    // the game ends, the run exits with 4, not 0.
    void checkStop() {
        if (m_stop != Stop::None) return;
        if (AssetErrors::any()) m_stop = Stop::AssetError;
        else if (Director::instance().hasEnded()) m_stop = Stop::GameEnded;
        else if (m_session.closeRequested()) m_stop = Stop::WindowClosed;
    }
    Stop stop() const { return m_stop; }

private:
    DesktopSession& m_session;
    const TraceWriter* m_trace;
    FrameTimesWriter* m_frameTimes;
    Stop m_stop = Stop::None;
};

int exitCodeOf(RunHost::Stop stop) {
    switch (stop) {
    case RunHost::Stop::AssetError: return sayAssetErrors();
    case RunHost::Stop::GameEnded:
    case RunHost::Stop::WindowClosed: Trace::emit("app", {{"event", "end"}}); return kExitDone;
    case RunHost::Stop::None: return kExitDone;
    }
    return kExitDone;
}

int run(const DesktopOptions& options, const DesktopGame& game, TraceWriter& trace, FrameTimesWriter& frameTimes) {
    // The script is read whole before anything starts: a bad line stops the run at once.
    std::optional<Script> script;
    if (options.script) {
        ParsedScript parsed = loadScript(*options.script);
        if (auto* error = std::get_if<ScriptError>(&parsed)) {
            say(error->describe());
            Trace::emit("error", {{"text", error->describe()}});
            return kExitBadInput;
        }
        script = std::move(std::get<Script>(parsed));
        std::set<std::string, std::less<>> expectedKinds;
        for (const Command& command : script->commands)
            if (command.kind == CommandKind::ExpectTrace) expectedKinds.insert(command.text);
        trace.recordOnlyKinds(std::move(expectedKinds));
    } else if (options.frames) {
        // nothing to read
    } else if (options.headless) {
        say("headless with neither --script nor --frames: running until the game ends");
    }

    FileUtils& files = FileUtils::instance();
    files.setAssetRoot(options.assets ? *options.assets : game.defaultAssetRoot);
    // The data folder is resolved once, here: a relative one (--data rel, a relative
    // XDG_DATA_HOME) is made absolute, so every later path built on it names the same place.
    {
        std::error_code ec;
        const std::filesystem::path given = options.data ? std::filesystem::path(*options.data)
                                                         : files.writableFolder();
        std::filesystem::path data = std::filesystem::absolute(given, ec);
        if (ec) data = given;
        std::filesystem::create_directories(data, ec);
        files.setWritableFolder(data.lexically_normal());
        if (options.data) UserDefault::instance().openAt(files.writableFolder());
    }

    // Runs that were killed while writing a picture or a download left their temporary files.
    if (std::size_t removed = removeAbandonedTemporaries(files.writableFolder()))
        logTagged(LogLevel::Info, "files", "removed %zu temporary file(s) that killed runs left in %s", removed,
                  files.writableFolder().string().c_str());

    Platform::setLanguageChoice(options.lang.value_or(""));

    if (options.seed) Random::seed(*options.seed);
    else if (options.headless) Random::seed(kHeadlessSeed);
    else Random::seed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

    if (!options.headless && programOnPath("xdg-open")) Platform::setUrlOpener(openWithDesktop);
    else Platform::setUrlOpener({});

    // The game's delegate first: it says what drawing context it wants before the window exists.
    std::unique_ptr<Application> demo;
    if (options.layout)
        demo = std::make_unique<LayoutViewerApplication>(*options.layout, options.animation.value_or(""));
    else if (game.startup && !options.demo) game.startup();
    else demo = std::make_unique<DemoApplication>();
    Application* app = Application::instance();
    if (!app) {
        say("the game's start-up made no application");
        return kExitCannotStart;
    }
    app->onContextAttributes();

    DesktopSession session;
    SessionOptions sessionOptions;
    sessionOptions.headless = options.headless;
    sessionOptions.width = options.width;
    sessionOptions.height = options.height;
    sessionOptions.title = game.title;
    if (!game.icon.empty()) session.setIcon(files.resolve(game.icon).value_or(std::filesystem::path{}));
    std::string error;
    if (!session.open(sessionOptions, error)) {
        say(error + (options.headless ? "" : " (try --headless)"));
        return kExitCannotStart;
    }
    // The game names its window in the player's language once it has chosen one.
    Platform::setTitleSetter([&session](const std::string& title) {
        if (session.window() && !title.empty()) SDL_SetWindowTitle(session.window(), title.c_str());
    });

    // Leaving run(): scenes go first, then their textures, while the renderer still exists.
    struct Teardown {
        ~Teardown() {
            Director::instance().reset();
            TextureCache::instance().removeAll();
            AudioEngine::install(nullptr); // closes the sound device while SDL still runs
        }
    } teardown;

    // Headless runs have no sound device: the recording backend traces every call instead.
    if (options.headless) AudioEngine::install(nullptr);
    else AudioEngine::install(std::make_unique<SdlAudioEngine>());

    Director& director = Director::instance();
    Trace::setFrame(director.frameNumber());
    Trace::emit("app", {{"event", "launch"}});
    bool launched = app->onLaunch();
    if (!director.view()) {
        View* view = View::create(game.title);
        view->setDesignResolution({640, 960}, FitPolicy::ExactFit);
        director.setView(view);
    }
    session.syncViewSize();

    RunHost host(session, script ? &trace : nullptr, frameTimes.isOpen() ? &frameTimes : nullptr);
    host.checkStop();
    if (host.stop() != RunHost::Stop::None) return exitCodeOf(host.stop());
    if (!launched) {
        say("the game could not launch");
        return kExitCannotStart;
    }

    if (script) {
        if (options.frames) say("--frames is ignored when a script runs");
        ScriptPlayer player(host);
        PlayOutcome outcome = player.play(*script);
        switch (outcome.end) {
        case PlayOutcome::End::Done:
        case PlayOutcome::End::Quit: return kExitDone;
        case PlayOutcome::End::HostStopped: return exitCodeOf(host.stop());
        case PlayOutcome::End::Failed: say(outcome.message); return outcome.exitCode;
        }
        return kExitDone;
    }
    for (long frame = 0; !options.frames || frame < *options.frames; ++frame)
        if (!host.frame()) return exitCodeOf(host.stop());
    return kExitDone;
}
} // namespace

int runDesktop(int argc, char** argv, const DesktopGame& given) {
    // A trace or frame-times pipe whose reader left is a write error to report, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    // The identity first: the data folder and the store below are named by it.
    setAppIdentity(given.identity);
    DesktopGame game = given;
    if (game.title.empty()) game.title = appIdentity().name;
    auto parsed = parseCommandLine(argc, argv);
    if (auto* error = std::get_if<CommandLineError>(&parsed)) {
        say(error->message);
        std::fputs(usageText(), stderr);
        return kExitBadInput;
    }
    const DesktopOptions& options = std::get<DesktopOptions>(parsed);
    if (options.help) {
        std::fputs(usageText(), stdout);
        return kExitDone;
    }

    TraceWriter trace;
    if (options.trace) {
        std::string reason;
        if (!trace.open(*options.trace, reason)) {
            say("cannot write the trace file " + *options.trace + ": " + reason);
            return kExitBadInput;
        }
    }
    trace.setRecording(options.script.has_value());
    if (options.trace || options.script) trace.install();
    FrameTimesWriter frameTimes;
    if (options.frameTimes) {
        std::string reason;
        if (!frameTimes.open(*options.frameTimes, reason)) {
            say("cannot write the frame-times file " + *options.frameTimes + ": " + reason);
            trace.uninstall();
            return kExitBadInput;
        }
    }

    int code = run(options, game, trace, frameTimes);

    Platform::setUrlOpener({});
    Platform::setTitleSetter({});
    trace.uninstall();
    // Lines that did not reach their file were said on standard error when it happened.
    const bool traceWhole = trace.close();
    const bool timesWhole = frameTimes.close();
    if ((!traceWhole || !timesWhole) && code == kExitDone) code = kExitOutputLost;
    return code;
}

} // namespace engine::desktop
