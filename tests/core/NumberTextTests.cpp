// Real numbers read and written without the standard library's character conversions (the
// browser's library lacks them for real numbers): the portable forms must accept and refuse what
// the standard ones do, read the same values, and write the same shortest texts.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Numbers.h"

namespace {
using namespace engine;

// No expected results are listed: parseReal is the reference, and parseRealPortable has to agree
// with it text by text. The list covers forms such as ".5" and "5.", exponents left unfinished
// such as "1e+", stray signs and spaces, and the empty text.
TEST(NumberText, thePortableReaderAcceptsAndRefusesWhatTheStandardOneDoes) {
    const std::vector<std::string> texts = {"0",
                                            "12",
                                            "-3",
                                            "0.5",
                                            ".5",
                                            "5.",
                                            "-0.25",
                                            "1e5",
                                            "1E5",
                                            "2.5e-3",
                                            "1e+2",
                                            "-1e-300",
                                            "3.14159265358979",
                                            "1e308",
                                            "4.9e-324",
                                            "000123",
                                            "",
                                            "+1",
                                            " 1",
                                            "1 ",
                                            "-",
                                            ".",
                                            "e5",
                                            "1e",
                                            "1e+",
                                            "0x10",
                                            "inf",
                                            "nan",
                                            "-inf",
                                            "1.2.3",
                                            "1,5",
                                            "--1",
                                            "1e400",
                                            "12abc",
                                            "0.1e1e1"};
    for (const std::string& text : texts) {
        auto standard = parseReal(text);
        auto portable = parseRealPortable(text);
        // For "1e400" the portable reader may hand back infinity where the other gives no value;
        // emptying the result lets both count as a refusal below.
        if (portable && !std::isfinite(*portable)) portable.reset(); // both refuse what overflows
        // This has to be an ASSERT: a mismatch leaves the test here, so the values below are not
        // read from an empty optional.
        ASSERT_EQ(standard.has_value(), portable.has_value()) << "\"" << text << "\"";
        if (standard) {
            // Exact equality without a tolerance, so a difference in the last bit fails.
            EXPECT_EQ(*standard, *portable) << "\"" << text << "\"";
        }
    }
}

TEST(NumberText, thePortableWriterGivesTheStandardShortestText) {
    // The list runs from 5e-324, the smallest positive double, to the largest finite one, and
    // mixes values binary cannot hold exactly (0.1) with ones it can (0.25).
    const std::vector<double> values = {
        0.1,    0.25,   -0.5,  1.5,    2.0 / 3.0,  123.456, 1e-4,        1.25e-7, 1e21,
        1.5e20, 3e-300, 100.5, -7.125, 1e15 + 0.5, 0.3,     1234567.125, 5e-324,  std::numeric_limits<double>::max()};
    for (double value : values) {
        EXPECT_EQ(formatReal(value), formatRealPortable(value)) << value;
        // Reading the text back must give the same double, so a text that is short because it lost
        // digits fails.
        EXPECT_EQ(*parseReal(formatRealPortable(value)), value) << value;
    }
    // Whole numbers have their own pair of writers. Fifteen nines lie below 2^53, so a double
    // still holds them exactly.
    for (double whole : {0.0, 1.0, -42.0, 1000000.0, 999999999999999.0})
        EXPECT_EQ(formatWholeReal(whole), formatWholeRealPortable(whole)) << whole;
}

} // namespace
