// The stage table of the salon benchmark: one script file per stage in a folder, played in
// the order of their file names (10-title.salon, 20-selection.salon, ...), each starting where
// the previous one left the game. A file is two parts split by a line "# busy":
//
//   # enter: from the previous stage to this one (the set-up is measured here)
//   tap @g1
//   expect scene GamePlaySceneHairSpa      <- the stage's layer class
//   # busy
//   drag @shampoo @hairArea 10             <- its busiest moment; every frame here is measured
//
// Adding a stage to the benchmark (and to the playthrough of bench/run_all and scripts/soak)
// is adding one such file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/automation/Script.h"

namespace bench {

struct StageScript {
    std::string label;      // the file name without its number and extension: "hair-spa"
    std::string layerClass; // from the enter part's last "expect scene"
    engine::automation::Script enter;
    engine::automation::Script busy;
};

// Reads every *.salon file of the folder, sorted by name. Nothing (and the reason) when a file
// cannot be read, lacks the "# busy" line or names no layer class.
std::optional<std::vector<StageScript>> readStageScripts(const std::filesystem::path& folder, std::string& error);

} // namespace bench
