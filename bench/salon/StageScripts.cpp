// Reading the stage table of the salon benchmark.
#include "bench/salon/StageScripts.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace bench {
namespace {
namespace fs = std::filesystem;
using engine::automation::CommandKind;
using engine::automation::ParsedScript;
using engine::automation::Script;
using engine::automation::ScriptError;

// Turns a folder of two-part script files into an ordered list of parsed stages. Each file's text
// is cut at the marker line, both halves go through the same script parser, and the layer class is
// then taken from the parsed enter commands. The first failure fills the caller's error string and
// drops the stages already read, so a caller gets the whole table or nothing.
constexpr std::string_view kBusyMarker = "# busy";

// Cuts only a prefix made wholly of digits: "20-hair-spa" gives "hair-spa", while "hair-spa" stays
// whole. The dash > 0 test is needed because all_of is true for an empty range, so "-spa" would
// otherwise lose its dash.
std::string labelOf(const fs::path& file) {
    std::string stem = file.stem().string();
    const std::size_t dash = stem.find('-');
    const bool numbered = dash != std::string::npos && dash > 0 &&
                          std::all_of(stem.begin(), stem.begin() + static_cast<long>(dash),
                                      [](char c) { return c >= '0' && c <= '9'; });
    return numbered ? stem.substr(dash + 1) : stem;
}

// The text of the two parts; the busy part keeps blank lines in place of the enter part, so
// error messages name the file's own line numbers.
bool split(const std::string& text, std::string& enter, std::string& busy) {
    std::size_t at = 0;
    int lines = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (line == kBusyMarker) {
            enter = text.substr(0, at);
            busy = std::string(static_cast<std::size_t>(lines + 1), '\n') + text.substr(std::min(end + 1, text.size()));
            return true;
        }
        ++lines;
        at = end + 1;
    }
    return false;
}

bool parse(const std::string& text, const std::string& name, Script& out, std::string& error) {
    ParsedScript parsed = engine::automation::parseScript(text, name);
    if (auto* failure = std::get_if<ScriptError>(&parsed)) {
        error = failure->describe();
        return false;
    }
    out = std::move(std::get<Script>(parsed));
    return true;
}
} // namespace

std::optional<std::vector<StageScript>> readStageScripts(const fs::path& folder, std::string& error) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".salon") files.push_back(entry.path());
    if (ec || files.empty()) {
        error = "no stage scripts in " + folder.string();
        return std::nullopt;
    }
    // Paths compare as text, not as numbers: "100-x" sorts before "20-x", so prefixes need equal
    // width.
    std::sort(files.begin(), files.end());

    std::vector<StageScript> stages;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        StageScript stage;
        stage.label = labelOf(file);
        std::string enter, busy;
        if (!in || !split(text, enter, busy)) {
            error = file.string() + ": no line \"# busy\" between the enter and the busy part";
            return std::nullopt;
        }
        if (!parse(enter, file.string(), stage.enter, error) || !parse(busy, file.string(), stage.busy, error))
            return std::nullopt;
        // No break here: a later expect scene overwrites an earlier one, leaving the scene the
        // enter part ends on.
        for (const auto& command : stage.enter.commands)
            if (command.kind == CommandKind::ExpectScene) stage.layerClass = command.text;
        if (stage.layerClass.empty()) {
            error = file.string() + ": the enter part names no layer class (expect scene NAME)";
            return std::nullopt;
        }
        stages.push_back(std::move(stage));
    }
    return stages;
}

} // namespace bench
