// Reading and writing real numbers the same way on every platform, without the locale: a number
// is digits with an optional sign ('-' only), point and exponent ("12", "-0.5", "3e2"); no
// leading '+', no spaces, no hexadecimal, no "inf" or "nan". Written, a number is as short as
// reads back to the same value.
//
// The standard library's character conversions do this where they handle real numbers; a
// platform whose library lacks them (the browser's) uses the portable forms below, which the
// tests check against the standard ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The whole of `text` as a number, or nothing.
std::optional<double> parseReal(std::string_view text);
// The shortest text that parseReal() reads back as `value` (finite values).
std::string formatReal(double value);
// A whole value in full, without exponent ("1000000"); `value` must be whole and below 1e15.
std::string formatWholeReal(double value);

// The same, on the C library alone.
std::optional<double> parseRealPortable(std::string_view text);
std::string formatRealPortable(double value);
std::string formatWholeRealPortable(double value);

} // namespace engine
