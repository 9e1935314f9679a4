// The one place that turns the stored choice of girl into the girl a stage shows. The layouts
// hold three girls; the choice is mapped crosswise for 2 and 3, and a value outside 1..3 counts
// as the default 3.
#pragma once

#include <string>

namespace salon {

struct GirlChoice {
    int fileNumber;       // the number in the girl's own file names ("char2_Spa.csb")
    const char* nodeName; // her skeleton node in a stage layout ("Girl2")

    // "char<n><suffix>", e.g. girlFile("_Spa.csb") → "char2_Spa.csb".
    std::string girlFile(const char* suffix) const;
};

GirlChoice girlForChoice(int selecChar);
// Reads "selecChar" (default 3).
GirlChoice selectedGirl();

} // namespace salon
