// Replays a fuzz target's corpus without libFuzzer, so the corpus runs as a test with any
// compiler: every file of the given folders (or the files named), then a fixed number of
// seeded mutations of each. The mutations cut, repeat, overwrite and flip bytes and splice in
// the words of the target's dictionary (libFuzzer's -dict format, so one file serves both).
//
//   replay [--mutations N] [--seed N] [--dict FILE] CORPUS...
//
// Exit code 0 when every input was fed; 1 when nothing was found or an argument is wrong. A
// target that finds a fault aborts (or the sanitizers stop the program), which fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One dictionary line: `name="value"` or `"value"`, with \\, \" and \xNN escapes; '#' lines
// and blank lines are skipped. False when the line is neither.
bool dictionaryEntry(std::string_view line, Bytes& out) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string_view::npos || close <= open) return false;
    out.clear();
    for (std::size_t i = open + 1; i < close; ++i) {
        if (line[i] != '\\' || i + 1 >= close) {
            out.push_back(static_cast<std::uint8_t>(line[i]));
            continue;
        }
        const char next = line[++i];
        if (next == 'x' && i + 2 < close && hexDigit(line[i + 1]) >= 0 && hexDigit(line[i + 2]) >= 0) {
            out.push_back(static_cast<std::uint8_t>(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2])));
            i += 2;
        } else {
            out.push_back(static_cast<std::uint8_t>(next));
        }
    }
    return true;
}

bool readDictionary(const fs::path& path, std::vector<Bytes>& words) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    Bytes word;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        if (dictionaryEntry(line, word) && !word.empty()) words.push_back(word);
    }
    return true;
}

class Mutator {
public:
    Mutator(std::uint32_t seed, const std::vector<Bytes>& words) : m_random(seed), m_words(words) {}

    Bytes mutate(const Bytes& input) {
        Bytes out = input;
        const int edits = 1 + static_cast<int>(m_random() % 4);
        for (int e = 0; e < edits; ++e) edit(out);
        return out;
    }

private:
    std::size_t below(std::size_t n) { return n == 0 ? 0 : m_random() % n; }

    void edit(Bytes& out) {
        const std::size_t at = below(out.size() + 1);
        switch (m_random() % 6) {
        case 0: // overwrite a byte
            if (!out.empty()) out[below(out.size())] = static_cast<std::uint8_t>(m_random());
            break;
        case 1: // flip one bit
            if (!out.empty()) out[below(out.size())] ^= static_cast<std::uint8_t>(1u << (m_random() % 8));
            break;
        case 2: // cut the rest off
            out.resize(at);
            break;
        case 3: { // repeat a piece in place
            const std::size_t length = below(std::min<std::size_t>(out.size() - std::min(at, out.size()), 64) + 1);
            Bytes piece(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + length));
            out.insert(out.begin() + static_cast<long>(at), piece.begin(), piece.end());
            break;
        }
        case 4: // drop a piece
            out.erase(out.begin() + static_cast<long>(at),
                      out.begin() + static_cast<long>(std::min(out.size(), at + below(16) + 1)));
            break;
        default: // splice in a dictionary word (or a random byte without one)
            if (m_words.empty()) {
                out.insert(out.begin() + static_cast<long>(at), static_cast<std::uint8_t>(m_random()));
            } else {
                const Bytes& word = m_words[below(m_words.size())];
                out.insert(out.begin() + static_cast<long>(at), word.begin(), word.end());
            }
            break;
        }
    }

    std::mt19937 m_random;
    const std::vector<Bytes>& m_words;
};

bool wholeNumber(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end && end != text && *end == '\0';
}

int usage(const char* message) {
    std::fprintf(stderr, "replay: %s\nusage: replay [--mutations N] [--seed N] [--dict FILE] CORPUS...\n", message);
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    unsigned long mutations = 300;
    unsigned long seed = 20240601;
    std::vector<Bytes> words;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--mutations" || argument == "--seed") {
            unsigned long value = 0;
            if (!hasValue || !wholeNumber(argv[++i], value))
                return usage("a number must follow --mutations and --seed");
            (argument == "--mutations" ? mutations : seed) = value;
        } else if (argument == "--dict") {
            if (!hasValue || !readDictionary(argv[++i], words)) return usage("cannot read the dictionary");
        } else {
            std::error_code ec;
            if (fs::is_directory(argv[i], ec)) {
                std::vector<fs::path> found;
                for (const auto& entry : fs::directory_iterator(argv[i], ec))
                    if (entry.is_regular_file()) found.push_back(entry.path());
                std::sort(found.begin(), found.end()); // the same order, and so the same mutations, every run
                files.insert(files.end(), found.begin(), found.end());
            } else if (fs::is_regular_file(argv[i], ec)) {
                files.emplace_back(argv[i]);
            } else {
                std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
                return 1;
            }
        }
    }
    if (files.empty()) return usage("no corpus files found");

    Mutator mutator(static_cast<std::uint32_t>(seed), words);
    std::size_t runs = 0;
    for (const fs::path& file : files) {
        const Bytes input = readFile(file);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        for (unsigned long m = 0; m < mutations; ++m) {
            const Bytes mutated = mutator.mutate(input);
            LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
            ++runs;
        }
    }
    std::printf("replayed %zu inputs (%zu corpus files, %lu mutations each, seed %lu, %zu dictionary words)\n", runs,
                files.size(), mutations, seed, words.size());
    return 0;
}
