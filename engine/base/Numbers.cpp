// Real numbers to and from text.
#include "engine/base/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {
// The grammar of a number: [-] digits [. digits] [(e|E) [+|-] digits], with digits on at least
// one side of the point.
bool isNumberText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}
} // namespace

std::optional<double> parseRealPortable(std::string_view text) {
    if (!isNumberText(text) || text.size() > 400) return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::string formatRealPortable(double value) {
    // The fewest significant digits that read back the same, in the exponent form ("1.5e+20",
    // two exponent digits at least, as the standard conversion writes it)...
    char text[400];
    std::string exponentForm;
    for (int precision = 1; precision <= 17 && exponentForm.empty(); ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
        if (std::strtod(text, nullptr) == value) exponentForm = text;
    }
    // ...and the fewest decimals in the plain form; the shorter wins, the plain one on a tie.
    for (int decimals = 0; decimals <= 340; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) {
            if (exponentForm.empty() || std::strlen(text) <= exponentForm.size()) return text;
            break;
        }
    }
    return exponentForm;
}

std::string formatWholeRealPortable(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

#if defined(__cpp_lib_to_chars)
std::optional<double> parseReal(std::string_view text) {
    if (!text.empty() && text.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    if (!isNumberText(text)) return std::nullopt; // "inf", "nan", hexadecimal
    return value;
}

std::string formatReal(double value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : formatRealPortable(value);
}

std::string formatWholeReal(double value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(text, end) : formatWholeRealPortable(value);
}
#else
std::optional<double> parseReal(std::string_view text) {
    auto value = parseRealPortable(text);
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}
std::string formatReal(double value) { return formatRealPortable(value); }
std::string formatWholeReal(double value) { return formatWholeRealPortable(value); }
#endif

} // namespace engine
