// The feed element extractor, on its own so the fuzz target can build it without the engine.
#include "game/promotion_kit/Promotion.h"

namespace salon {

std::vector<std::string> Promotion::getData(std::string_view document, std::string_view tag) {
    std::vector<std::string> values;
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = document.find(open, pos);
        if (start == std::string_view::npos) return values;
        const std::size_t gt = document.find('>', start + open.size());
        if (gt == std::string_view::npos) return values; // an opening text that never closes holds no value
        const std::size_t valueStart = gt + 1;
        const std::size_t end = document.find(close, valueStart);
        if (end == std::string_view::npos) {
            values.emplace_back(document.substr(valueStart));
            return values;
        }
        values.emplace_back(document.substr(valueStart, end - valueStart));
        pos = end;
    }
}

} // namespace salon
