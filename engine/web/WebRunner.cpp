// The game's start in the page, the frame the browser calls, the script, the trace on the console,
// and the end with an exit code the page prints.
#include "engine/web/WebRunner.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/sdl/SdlAudioEngine.h"
#include "engine/automation/AssetReport.h"
#include "engine/automation/ScriptPlayer.h"
#include "engine/automation/TraceWriter.h"
#include "engine/automation/TreeDump.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/base/TraceJson.h"
#include "engine/automation/NodeReference.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/platform/Application.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Platform.h"
#include "engine/platform/View.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/web/FramePacer.h"
#include "engine/web/WebJavaHost.h"
#include "engine/web/WebPage.h"
#include "engine/web/WebSession.h"
#include "engine/web/WebStorage.h"

namespace {
// clang-format off
EM_JS(void, salon_page_ended, (int code), { Module.salonPage.ended(code); });
// clang-format on
} // namespace

// Keeps the runtime parts that SDL's browser code calls by name (web/page/library.js).
extern "C" void salon_keep_runtime_parts();

namespace engine::web {
using namespace automation;

namespace {
constexpr int kExitDone = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitBadInput = 2;
// As the headless desktop run: a script repeats unless the address names a seed.
constexpr std::uint64_t kScriptSeed = 1;
// A script plays as many frames in one animation frame as fit in this many ms (then draws one).
constexpr double kScriptBudgetMs = 24.0;
// The page's storage is written back at least this often while the game runs.
constexpr double kPersistEveryMs = 2000.0;

void say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", appIdentity().name.c_str(), text.c_str()); }

// A name the address gives for this run's storage: letters, digits, '-' and '_' only, so it
// can never reach outside the data folder.
bool isStorageName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::optional<std::uint64_t> seedWord(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Files the script names are written into the page's own storage, under the run's output folder
// (whatever the name, never outside it: a script from an address must not reach her pictures),
// and printed to the console for whoever drives the page.
std::filesystem::path outputPath(const std::filesystem::path& asNamed) {
    std::filesystem::path inside;
    for (const auto& part : asNamed.relative_path().lexically_normal())
        if (part != ".." && part != ".") inside /= part;
    std::filesystem::path path = std::filesystem::path(kOutputFolder) / inside;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return path;
}

bool printFile(const std::string& asNamed, const std::filesystem::path& path, std::string& reason) {
    if (printFileOnConsole(asNamed, path.string())) return true;
    reason = "the written file cannot be read back";
    return false;
}

class PageRun;

// The script's side of the page: screenshots and dumps go to the console, the app's background
// and foreground to the game's delegate.
class PageHost : public ScriptHost {
public:
    explicit PageHost(PageRun& run) : m_run(run) {}
    std::optional<double> frame() override;
    bool screenshot(const std::filesystem::path& path, std::string& reason) override;
    bool dump(const std::filesystem::path& path, std::string& reason) override {
        std::filesystem::path target = outputPath(path);
        if (!writeTreeDump(Director::instance().runningScene(), target, reason)) return false;
        return printFile(path.string(), target, reason);
    }
    void background() override;
    void foreground() override;
    const TraceWriter* trace() const override;

private:
    PageRun& m_run;
};

class PageRun {
public:
    explicit PageRun(WebGame game) : m_game(std::move(game)), m_host(*this) {}

    // Everything before the first frame; false when the page cannot run the game (the exit is
    // printed then).
    bool start();
    void frame();
    // The app leaves for / comes back from the background (the page hidden / shown).
    void enterBackground() {
        if (m_inBackground || m_over) return;
        m_inBackground = true;
        Trace::emit("app", {{"event", "background"}});
        if (Application* app = Application::instance()) app->onEnterBackground();
        m_storage.keepStore();
        persistNow();
    }
    void enterForeground() {
        if (!m_inBackground || m_over) return;
        m_inBackground = false;
        Trace::emit("app", {{"event", "foreground"}});
        if (Application* app = Application::instance()) app->onEnterForeground();
        m_pacer.restart(animationFrameMs());
    }
    void backKey() {
        if (m_over) return;
        EventDispatcher& input = Director::instance().eventDispatcher();
        input.dispatchKey(KeyCode::Back, true);
        input.dispatchKey(KeyCode::Back, false);
    }

    WebSession& session() { return m_session; }
    // A script plays: the page's own events (hidden, shown, back) do not reach the game.
    bool scripted() const { return m_script.has_value(); }
    const TraceWriter& trace() const { return m_trace; }
    // One fixed-step frame of a script; nothing when the game is over.
    std::optional<double> scriptFrame();

private:
    bool readOptions();
    // The page fetches the files of her language first (the game keeps them in a leading folder
    // "lang/<code>"); a grown-up may change it in the parents' corner.
    void tellLanguageWhenChanged() {
        const std::string& leading = FileUtils::instance().leadingFolder();
        if (leading == m_toldLanguage) return;
        m_toldLanguage = leading;
        tellLanguage(leading.rfind("lang/", 0) == 0 ? leading.substr(5) : std::string());
    }
    void end(int code);
    void sayExitOnceKept();
    int checkStop();
    int exitForAssets();

    WebGame m_game;
    WebSession m_session;
    WebStorage m_storage;
    TraceWriter m_trace;
    PageHost m_host;
    std::optional<Script> m_script;
    std::unique_ptr<ScriptPlayer> m_player;
    bool m_over = false;
    bool m_inBackground = false;
    std::optional<std::uint64_t> m_seed;
    std::string m_storageName = "main";
    // The address's pixels a point: a limit (0: none), and whether frame times may lower them.
    double m_pixelLimit = 0;
    bool m_fixedPixels = false;
    FramePacer m_pacer{1000.0 / 30.0};
    double m_lastPersist = 0;
    std::string m_toldLanguage = "?";
    bool m_pictureHeardOf = false; // a capture finished in the last frame
    int m_exitCode = 0;
    int m_exitTicket = 0;
    bool m_exitSaid = false;
};

std::unique_ptr<PageRun>& theRun() {
    static std::unique_ptr<PageRun> run;
    return run;
}

std::optional<double> PageHost::frame() { return m_run.scriptFrame(); }
bool PageHost::screenshot(const std::filesystem::path& path, std::string& reason) {
    std::filesystem::path target = outputPath(path);
    if (!m_run.session().screenshot(target, reason)) return false;
    return printFile(path.string(), target, reason);
}
void PageHost::background() { m_run.enterBackground(); }
void PageHost::foreground() { m_run.enterForeground(); }
const TraceWriter* PageHost::trace() const { return &m_run.trace(); }

bool PageRun::readOptions() {
    if (hasQueryWord("seed")) {
        m_seed = seedWord(queryWord("seed"));
        if (!m_seed) {
            say("the address's seed is not a whole number: " + queryWord("seed"));
            return false;
        }
    }
    if (hasQueryWord("data")) {
        m_storageName = queryWord("data");
        if (!isStorageName(m_storageName)) {
            say("the address's data name may hold only letters, digits, '-' and '_': " + m_storageName);
            return false;
        }
    }
    if (hasQueryWord("script")) {
        ParsedScript parsed = loadScript(kScriptFile);
        if (auto* error = std::get_if<ScriptError>(&parsed)) {
            say(error->describe());
            Trace::emit("error", {{"text", error->describe()}});
            return false;
        }
        m_script = std::move(std::get<Script>(parsed));
        m_script->fileName = queryWord("script");
    }
    if (hasQueryWord("pixels")) {
        // "device": always the device's ratio; a number: at most that many pixels a point.
        const std::string word = queryWord("pixels");
        char* end = nullptr;
        const double limit = word == "device" ? 0 : std::strtod(word.c_str(), &end);
        if (word != "device" && (word.empty() || *end != '\0' || !(limit >= 1 && limit <= 8))) {
            say("the address's pixels are \"device\" or a number of pixels a point from 1 to 8: " + word);
            return false;
        }
        m_pixelLimit = limit;
        m_fixedPixels = true;
    }
    return true;
}

bool PageRun::start() {
    setAppIdentity(m_game.identity);
    // The trace goes to the console when the address asks; a script's expectations read it too.
    if (queryWord("trace") == "1") {
        std::string reason;
        m_trace.open("-", reason);
    }
    m_trace.setRecording(hasQueryWord("script"));
    m_trace.install();
    if (!readOptions()) {
        end(kExitBadInput);
        return false;
    }
    if (m_script) {
        std::set<std::string, std::less<>> expectedKinds;
        for (const Command& command : m_script->commands)
            if (command.kind == CommandKind::ExpectTrace) expectedKinds.insert(command.text);
        m_trace.recordOnlyKinds(std::move(expectedKinds));
    }

    FileUtils& files = FileUtils::instance();
    files.setAssetRoot(kAssetRoot);
    const std::filesystem::path data = std::filesystem::path(kDataRoot) / m_storageName;
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    files.setWritableFolder(data);
    m_storage.open(data, m_storageName, m_game.identity.storeFileName);
    UserDefault::instance().openAt(data);

    Platform::setLanguageChoice(queryWord("lang"));
    if (m_seed) Random::seed(*m_seed);
    else if (m_script) Random::seed(kScriptSeed);
    else Random::seed(static_cast<std::uint64_t>(emscripten_get_now() * 1000.0) ^ 0x5a17u);

    Platform::setUrlOpener([](const std::string& link) { return openInNewTab(link); });
    // The page's title follows the game's (in her language).
    Platform::setTitleSetter([](const std::string& title) { setPageTitle(title); });
    // A grown-up saves a picture of the book onto the device: the browser's download.
    Platform::setPictureSaver(
        [](const std::string& path, const std::string& name) { return offerDownload(path, "salon-" + name); });
    JavaBridge::instance().setHost(std::make_unique<WebJavaHost>(data));

    if (m_game.startup) m_game.startup();
    Application* app = Application::instance();
    if (!app) {
        say("the game's start-up made no application");
        end(kExitCannotStart);
        return false;
    }
    app->onContextAttributes();
    std::string error;
    if (!m_session.open(m_game.title, error)) {
        say(error);
        end(kExitCannotStart);
        return false;
    }
    // A browser too slow for the device's pixels draws fewer; a script's frames are drawn at the
    // device's (its screenshots have the same size on any machine), as is an address that asks.
    m_session.limitPixels(m_pixelLimit);
    m_session.setAdaptivePixels(!m_script && !m_fixedPixels);
    // What this browser reached on an earlier visit, kept with her data's name.
    m_session.rememberPixels("pixels:" + m_storageName);
    // A script's frames wait for the pictures they draw, as a headless run's do: to the game
    // every picture is decoded, so fades last as long as there and the trace is the same.
    if (m_script) TextureCache::setDecodedProbe({});
    // A script is traced like a headless run, where every sound call lands in the trace and
    // nothing plays; otherwise the page's sound.
    if (m_script) AudioEngine::install(nullptr);
    else AudioEngine::install(std::make_unique<SdlAudioEngine>());
    m_session.setPageInputEnabled(!m_script);

    Director& director = Director::instance();
    Trace::setFrame(director.frameNumber());
    Trace::emit("app", {{"event", "launch"}});
    bool launched = app->onLaunch();
    if (!director.view()) {
        View* view = View::create(m_game.title);
        view->setDesignResolution({640, 960}, FitPolicy::ExactFit);
        director.setView(view);
    }
    m_session.fitToPage();
    // The game has chosen her language at launch: its files come first from now on.
    tellLanguageWhenChanged();
    m_session.setInputGate([] {
        Scene* scene = Director::instance().runningScene();
        return !scene || mayTouch(scene->layerClassName());
    });
    if (int code = checkStop(); code >= 0) {
        end(code);
        return false;
    }
    if (!launched) {
        say("the game could not launch");
        end(kExitCannotStart);
        return false;
    }
    if (m_script) {
        m_player = std::make_unique<ScriptPlayer>(m_host);
        m_player->start(*m_script);
    }
    m_pacer.restart(animationFrameMs());
    m_lastPersist = emscripten_get_now();
    return true;
}

int PageRun::exitForAssets() {
    for (const std::string& line : reportAssetErrors()) say(line);
    return kExitAssets;
}

// The exit code when the game is over, else -1.
int PageRun::checkStop() {
    if (AssetErrors::any()) {
        // A file still on its way is not missing: the game goes on without it this once (a sound
        // not heard, a picture not shown) rather than end for a slow link.
        bool allComing = true;
        for (const AssetError& error : AssetErrors::all()) allComing = allComing && isComing(error.file);
        if (!allComing) return exitForAssets();
        for (const AssetError& error : AssetErrors::all())
            logTagged(LogLevel::Warning, "asset", "%s has not arrived yet: left out for now", error.file.c_str());
        AssetErrors::clear();
    }
    if (Director::instance().hasEnded()) {
        Trace::emit("app", {{"event", "end"}});
        return kExitDone;
    }
    return -1;
}

void PageRun::end(int code) {
    if (m_over) return;
    m_over = true;
    m_storage.keepStore();
    // The exit is said once everything the game wrote is in the browser's database: whoever
    // closes the page at that word loses nothing.
    m_exitCode = code;
    m_exitTicket = persistNow();
    sayExitOnceKept();
}

void PageRun::sayExitOnceKept() {
    if (m_exitSaid) return;
    std::string error;
    if (!persisted(m_exitTicket, error)) return;
    if (!error.empty())
        logTagged(LogLevel::Warning, "files", "the browser's storage did not keep everything: %s", error.c_str());
    m_exitSaid = true;
    consoleLine("salon: exit " + std::to_string(m_exitCode));
    salon_page_ended(m_exitCode);
}

std::optional<double> PageRun::scriptFrame() {
    m_session.runFrame(WebSession::kScriptFrameSeconds, false);
    if (int code = checkStop(); code >= 0) {
        end(code);
        return std::nullopt;
    }
    return WebSession::kScriptFrameSeconds;
}

void PageRun::frame() {
    if (m_over) {
        sayExitOnceKept();
        return;
    }
    m_session.fitToPage();
    const double now = emscripten_get_now();
    if (m_script) {
        // As fast as the page allows, drawing once per animation frame; a picture the game is
        // taking is waited for, as a headless run waits for it, so the trace is the same.
        while (emscripten_get_now() - now < kScriptBudgetMs) {
            if (m_session.waitingForStorage()) {
                m_session.finishPersistedCaptures();
                if (m_session.waitingForStorage()) break;
            }
            if (!m_player->advance()) {
                const PlayOutcome& outcome = m_player->outcome();
                // A stopped host has ended the run already (scriptFrame); end() says it once.
                if (outcome.end == PlayOutcome::End::Failed) {
                    say(outcome.message);
                    end(outcome.exitCode);
                }
                end(kExitDone);
                return;
            }
            m_player->frameRan(scriptFrame());
            if (m_over) return;
        }
        m_session.drawCurrentFrame();
    } else {
        if (m_inBackground) return;
        // The browser calls at the display's rate; the game runs at its own frame rate.
        m_pacer.setInterval(Director::instance().frameInterval() * 1000.0);
        const double refreshMs = animationFrameMs();
        m_session.refreshCalled(refreshMs);
        const double stepMs = m_pacer.step(refreshMs);
        if (stepMs <= 0) return;
        m_session.runFrame(stepMs / 1000.0, true, refreshMs);
        if (int code = checkStop(); code >= 0) {
            end(code);
            return;
        }
    }
    m_storage.keepStore();
    tellLanguageWhenChanged();
    // The game keeps a picture in its book when it hears that it is taken (at the next frame's
    // start): what it kept is written back at the end of that frame, not seconds later.
    const bool bookChanged = m_pictureHeardOf;
    m_pictureHeardOf = m_session.takeFinishedCaptures() > 0;
    if (bookChanged || now - m_lastPersist >= kPersistEveryMs) {
        m_lastPersist = now;
        persistNow();
    }
}

void runFrame() {
    if (auto& run = theRun()) run->frame();
}

} // namespace

void runWeb(const WebGame& game) {
    salon_keep_runtime_parts();
    auto& run = theRun();
    run = std::make_unique<PageRun>(game);
    // Also when the start failed: the frames then only wait to say the exit.
    run->start();
    emscripten_set_main_loop(runFrame, 0, false);
}

} // namespace engine::web

// The page's events, called by its script.
extern "C" {
EMSCRIPTEN_KEEPALIVE void salon_page_hidden() {
    if (auto& run = engine::web::theRun(); run && !run->scripted()) run->enterBackground();
}
EMSCRIPTEN_KEEPALIVE void salon_page_shown() {
    if (auto& run = engine::web::theRun(); run && !run->scripted()) run->enterForeground();
}
// What a test that plays the page by real touches needs to know: the running scene and where a
// node is (design points) and whether it shows, as JSON.
EMSCRIPTEN_KEEPALIVE const char* salon_probe(const char* reference) {
    using namespace engine;
    static std::string answer;
    Scene* scene = Director::instance().runningScene();
    TraceJson::Json out = TraceJson::Json::object();
    out["scene"] = scene ? scene->layerClassName() : "";
    out["transition"] = Director::instance().isTransitionRunning();
    if (auto& run = engine::web::theRun()) {
        out["pixelRatio"] = run->session().drawnPixelRatio();
        out["devicePixelRatio"] = run->session().devicePixelRatio();
    }
    std::string reason;
    if (scene && reference && *reference) {
        if (auto parsed = automation::NodeReference::parse(reference, reason)) {
            if (Node* node = automation::findNode(scene, *parsed)) {
                Vec2 centre = automation::worldCentre(node);
                out["node"] = {{"x", centre.x}, {"y", centre.y}, {"shown", automation::isShown(node)}};
            }
        }
    }
    answer = out.dump();
    return answer.c_str();
}
// The page's sound started (its first tap): the music goes on from where it would be by now.
EMSCRIPTEN_KEEPALIVE void salon_sound_started() {
    if (auto* sound = dynamic_cast<engine::SdlAudioEngine*>(&engine::AudioEngine::instance())) sound->catchUpMusic();
}
// At most this many pixels a point from the next frame on (0: no limit of its own), as a slower
// browser's drawing would choose: the browser cases change it in the middle of a run.
EMSCRIPTEN_KEEPALIVE void salon_page_limit_pixels(double ratio) {
    if (auto& run = engine::web::theRun()) run->session().limitPixels(ratio);
}
EMSCRIPTEN_KEEPALIVE void salon_page_back() {
    if (auto& run = engine::web::theRun(); run && !run->scripted()) run->backKey();
}
}
