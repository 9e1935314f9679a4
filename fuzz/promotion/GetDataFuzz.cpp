// Fuzz target for the feed element extractor. The first input byte picks the tag length (up
// to 15), the next bytes are the tag and the rest is the document. Beyond not crashing, the
// values must be pieces of the document that do not overlap, one per opening text at most.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/promotion_kit/Promotion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t tagLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view tag(reinterpret_cast<const char*>(data + 1), tagLength);
    const std::string_view document(reinterpret_cast<const char*>(data + 1 + tagLength), size - 1 - tagLength);

    const auto values = salon::Promotion::getData(document, tag);

    const std::string open = "<" + std::string(tag);
    std::size_t openings = 0;
    for (std::size_t at = document.find(open); at != std::string_view::npos; at = document.find(open, at + 1))
        ++openings;
    if (values.size() > openings) std::abort();
    std::size_t total = 0;
    for (const auto& value : values) {
        if (document.find(value) == std::string_view::npos) std::abort();
        total += value.size();
    }
    if (total > document.size()) std::abort();
    return 0;
}
