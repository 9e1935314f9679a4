// A reason the layout compiler refuses a source: the file, the node path inside it and what is wrong.
#pragma once

#include <string>
#include <vector>

namespace layoutc {

struct Problem {
    std::string file;     // the source as the build names it, e.g. "scenes/Spa.json"
    std::string nodePath; // names from the root, e.g. "Spa/Girl1/centerBone"; "" for the whole file
    std::string reason;

    std::string describe() const;
};

using Problems = std::vector<Problem>;

} // namespace layoutc
