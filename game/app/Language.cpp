// Choosing the game's language at launch and from the parents' corner (see Language.h).
#include "game/app/Language.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Platform.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"
#include "game/app/Flags.h"
#include "game/app/Root.h"

namespace salon::Language {

std::string ofLocale(std::string_view locale) {
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return {};
    if (locale.size() < 2) return {};
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    if (!letter(locale[0]) || !letter(locale[1])) return {};
    // "es", "es_ES", "es-ES", "es.UTF-8", "es@euro"; a three-letter language ("ast") is none of ours.
    if (locale.size() > 2 && std::string_view("_-.@").find(locale[2]) == std::string_view::npos) return {};
    std::string code{locale.substr(0, 2)};
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

LanguageChoice choose(const LanguageSources& sources, const std::function<bool(const std::string&)>& available) {
    struct Source {
        std::string code;
        const char* from;
    };
    const Source order[] = {{ofLocale(sources.commandLine), "command line"},
                            {ofLocale(sources.stored), "store"},
                            {ofLocale(sources.system), "system"}};
    for (const Source& source : order) {
        if (source.code.empty()) continue;
        // The first source that names a language decides; one the game lacks gives English
        // rather than falling through to a language the player did not ask for.
        if (available(source.code)) return {source.code, source.from};
        return {kDefault, "fallback"};
    }
    return {kDefault, "fallback"};
}

namespace {
std::string& currentCode() {
    static std::string code = kDefault;
    return code;
}
} // namespace

const std::string& current() { return currentCode(); }

std::vector<std::string> available() {
    std::vector<std::string> codes;
    std::error_code ec;
    const std::filesystem::path folder = engine::FileUtils::instance().assetRoot() / "lang";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec) && ofLocale(name) == name) codes.push_back(name);
    }
    std::sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
        if ((a == kDefault) != (b == kDefault)) return a == kDefault;
        return a < b;
    });
    return codes;
}

std::string next(std::string_view stored, const std::vector<std::string>& available) {
    if (stored.empty()) return available.empty() ? std::string() : available.front();
    auto at = std::find(available.begin(), available.end(), stored);
    if (at == available.end() || ++at == available.end()) return {};
    return *at;
}

namespace {
LanguageChoice chooseWithSystem(LanguageSources sources) {
    if (auto tag = engine::JavaBridge::instance().callStaticString(Root::hostActivityClass(), kHostMethod,
                                                                   kHostSignature))
        sources.system = *tag;
    engine::FileUtils& files = engine::FileUtils::instance();
    return choose(sources, [&files](const std::string& code) { return files.hasFolder("lang/" + code); });
}

LanguageChoice apply(LanguageSources sources) {
    engine::FileUtils& files = engine::FileUtils::instance();
    LanguageChoice choice = chooseWithSystem(std::move(sources));
    // English has its folder too; without any (a bare asset set) the root's own pictures serve.
    files.setLeadingFolder(files.hasFolder("lang/" + choice.code) ? "lang/" + choice.code : std::string());
    currentCode() = choice.code;
    engine::logTagged(engine::LogLevel::Info, "language", "%s (%s)", choice.code.c_str(), choice.from.c_str());
    // The window carries the game's name in the same language (a missing file keeps the title).
    if (std::optional<std::string> name = files.readText(kNameFile)) {
        while (!name->empty() && (name->back() == '\n' || name->back() == '\r')) name->pop_back();
        if (!name->empty()) engine::Platform::setWindowTitle(*name);
    }
    return choice;
}
} // namespace

LanguageChoice applyAtLaunch() {
    LanguageSources sources;
    sources.commandLine = engine::Platform::languageChoice();
    sources.stored = Flags::language.get();
    return apply(std::move(sources));
}

LanguageChoice applyStored() {
    LanguageSources sources;
    sources.stored = Flags::language.get();
    LanguageChoice choice = apply(std::move(sources));
    // The cache holds pictures under their plain names ("parents/panel.png"), found in the old
    // language's folder; sprites that still show them keep their own hold.
    engine::TextureCache::instance().removeAll();
    return choice;
}

std::string automatic() { return chooseWithSystem({}).code; }

bool isRightToLeft(std::string_view code) {
    for (std::string_view rtl : {"ar", "fa", "he", "ur"})
        if (code == rtl) return true;
    return false;
}

void mirrorForRightToLeft(std::initializer_list<engine::Node*> nodes, float width) {
    if (!isRightToLeft(current())) return;
    for (engine::Node* node : nodes)
        if (node) node->setPosition(width - node->position().x, node->position().y);
}

} // namespace salon::Language
