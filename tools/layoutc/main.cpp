// layoutc: compiles layout sources into ".csb" files and writes the game's names header.
//   layoutc compile --sources <dir> --source <file.json> --out <file.csb> [--assets <dir>] [--lookups <file>]
//   layoutc names --lookups <file> --out <header>
// Exit code 0 when written, 1 when the source is refused (each reason on its own line), 2 on misuse.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "tools/layoutc/Compiler.h"
#include "tools/layoutc/Lookups.h"

namespace fs = std::filesystem;
using namespace layoutc;

namespace {

int usage() {
    std::cerr << "usage: layoutc compile --sources <dir> --source <file.json> --out <file.csb> [--assets <dir>] "
                 "[--lookups <file>]\n       layoutc names --lookups <file> --out <header>\n";
    return 2;
}

// Binary mode keeps the bytes as they are, which the header comparison in main needs. An empty
// file gives an empty string; nothing is returned only when the file cannot be opened.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes through a temporary name so a failed run never leaves half a file.
bool writeFile(const fs::path& path, const void* data, std::size_t size) {
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, opening the temporary file
    // fails and reports it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path temporary = path;
    // += appends to the file name, so "out/Spa.csb" gives "out/Spa.csb.tmp". Staying in the same
    // folder lets the rename work without crossing file systems.
    temporary += ".tmp";
    {
        // The inner block closes the stream before the rename, since Windows does not rename a
        // file that is still open this way.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return false;
    }
    fs::rename(temporary, path, ec);
    return !ec;
}

void report(const Problems& problems) {
    for (const Problem& p : problems) std::cerr << "layoutc: error: " << p.describe() << "\n";
}

std::optional<Lookups> loadLookups(const std::string& path) {
    auto text = readFile(path);
    if (!text) {
        std::cerr << "layoutc: error: cannot read " << path << "\n";
        return std::nullopt;
    }
    Problems problems;
    auto lookups = parseLookups(*text, path, problems);
    // Problems are printed whether or not a model came back; callers stop only on an empty result.
    report(problems);
    return lookups;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::map<std::string, std::string> options;
    // Takes the arguments in pairs. In "names --lookups a --out" the last word has no partner, so
    // the loop stops before it and the parity check below refuses the line.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (!key.starts_with("--")) return usage();
        // A repeated option keeps its last value. Names that no command asks for are stored and
        // ignored.
        options[key.substr(2)] = argv[i + 1];
    }
    if ((argc - 2) % 2 != 0) return usage();
    // A missing option and an empty value look the same to the checks below.
    auto option = [&](const char* key) -> std::string {
        auto it = options.find(key);
        return it == options.end() ? std::string() : it->second;
    };

    if (command == "names") {
        if (option("lookups").empty() || option("out").empty()) return usage();
        auto lookups = loadLookups(option("lookups"));
        if (!lookups) return 1;
        std::string header = namesHeader(*lookups);
        // Leave an unchanged header alone so the game is not rebuilt for nothing.
        if (readFile(option("out")) == header) return 0;
        // Also reached when no header exists yet, because an empty optional never equals a string.
        return writeFile(option("out"), header.data(), header.size()) ? 0 : 1;
    }
    if (command != "compile" || option("sources").empty() || option("source").empty() || option("out").empty())
        return usage();

    // Lookups are optional for compile, but once a file is named, failing to load it ends the run.
    std::optional<Lookups> lookups;
    if (!option("lookups").empty()) {
        lookups = loadLookups(option("lookups"));
        if (!lookups) return 1;
    }
    // The same folders go to the sources and to the assets, so both resolve a game file name in
    // the same order.
    std::vector<std::string> folders = lookups ? lookups->searchFolders : std::vector<std::string>{};
    fs::path sourcesRoot = option("sources");
    fs::path source = option("source");
    std::error_code ec;
    fs::path relative = fs::relative(source, sourcesRoot, ec);
    // A relative path that begins with ".." lies outside the sources folder and has no output path
    // in the set. This counts as misuse, hence exit code 2.
    if (ec || relative.empty() || relative.native().starts_with("..")) {
        std::cerr << "layoutc: error: " << source << " is not below " << sourcesRoot << "\n";
        return 2;
    }
    // Must be built the same way as the keys in SourceSet::fromFolder: "scenes/Spa.json" gives
    // "scenes/Spa.csb" in both.
    std::string csbPath = fs::path(relative).replace_extension(".csb").generic_string();
    auto text = readFile(source);
    if (!text) {
        std::cerr << "layoutc: error: cannot read " << source << "\n";
        return 1;
    }

    SourceSet sources = SourceSet::fromFolder(sourcesRoot, folders);
    CheckContext context;
    // The context holds plain pointers to these locals, so they have to outlive the compileLayout
    // call.
    context.sources = &sources;
    context.lookups = lookups ? &*lookups : nullptr;
    // Without --assets the context has no asset folder at all, which differs from having an empty
    // one.
    if (!option("assets").empty()) context.assets.emplace(option("assets"), folders);

    CompileResult result = compileLayout(*text, csbPath, context);
    // A refused source returns before writeFile, so an output from an earlier run stays as it was.
    if (!result.ok()) {
        report(result.problems);
        std::cerr << "layoutc: " << SourceSet::sourceName(csbPath) << " refused (" << result.problems.size()
                  << (result.problems.size() == 1 ? " problem" : " problems") << ")\n";
        return 1;
    }
    return writeFile(option("out"), result.bytes.data(), result.bytes.size()) ? 0 : 1;
}
