// Replays the particle list corpus through the fuzz target without libFuzzer, for ctest:
// every corpus file, then seeded mutations of each (bytes replaced, cut, repeated, digits and
// markup pieces put in).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Loads the files of the directories named on the command line into memory, then feeds each one,
// followed by 400 altered copies, to the target linked in under this declaration. The target's
// return value is ignored: a failed check aborts the process, so reaching the final printout means
// every input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        // With the error code given, a directory that cannot be opened yields no entries instead
        // of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    // The fixed seed repeats the same draws, but which file receives them depends on the
    // unspecified directory order.
    std::mt19937 random(2024);
    const char pieces[] = "<>/-.e9 0123456789";
    std::size_t runs = 0;
    for (const auto& input : inputs) {
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        for (int m = 0; m < 400; ++m) {
            std::vector<std::uint8_t> mutated = input;
            const int edits = 1 + static_cast<int>(random() % 4);
            // A cut at 0 empties the copy, and the modulo below would then divide by zero.
            for (int e = 0; e < edits && !mutated.empty(); ++e) {
                const std::size_t at = random() % mutated.size();
                switch (random() % 4) {
                // The minus 1 leaves out the terminating zero: 19 bytes give indexes 0 to 17.
                case 0: mutated[at] = static_cast<std::uint8_t>(pieces[random() % (sizeof pieces - 1)]); break;
                case 1: mutated.resize(at); break;
                case 2: mutated.insert(mutated.begin() + static_cast<long>(at), mutated.begin(),
                                       mutated.begin() + static_cast<long>(at / 2)); break;
                default: mutated[at] = static_cast<std::uint8_t>(random()); break;
                }
            }
            LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
            ++runs;
        }
    }
    std::printf("replayed %zu inputs from %zu corpus files\n", runs, inputs.size());
    return 0;
}
