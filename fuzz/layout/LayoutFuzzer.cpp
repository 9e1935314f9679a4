// libFuzzer target for the layout reader (built with clang only).
#include <cstddef>
#include <cstdint>

#include "fuzz/layout/LayoutFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readLayoutBytes(data, size);
    return 0;
}
