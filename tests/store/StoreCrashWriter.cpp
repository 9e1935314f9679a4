// The writer half of the crash test: opens the store in a folder and writes the numbered
// sequence from a given number on, printing "ack N" on standard output as each write returns.
// The test kills it at random moments and checks what the file kept.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/base/Log.h"
#include "engine/io/UserDefault.h"
#include "tests/store/CrashSequence.h"
#include "tests/store/StoreIdentity.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER FIRST COUNT\n", argv[0]);
        return 2;
    }
    long first = std::strtol(argv[2], nullptr, 10);
    long count = std::strtol(argv[3], nullptr, 10);
    // The same store file name as the test that reads what this process leaves.
    storetest::useStoreTestIdentity();
    auto& store = engine::UserDefault::instance();
    store.openAt(argv[1]);
    if (store.mode() != engine::UserDefault::Mode::Durable) return 3;
    for (long n = first; n < first + count; ++n) {
        storetest::writeStep(store, n);
        // Unbuffered, so that the test sees the acknowledgement the moment the write returned.
        std::string line = "ack " + std::to_string(n) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 4;
    }
    store.close();
    return 0;
}
