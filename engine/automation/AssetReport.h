// What a runner says when the game met a missing or damaged asset: one line each, also traced as
// an error event, before the program ends with its asset exit code.
#pragma once

#include <string>
#include <vector>

namespace engine::automation {

// The exit code of a run that met a missing or damaged asset.
inline constexpr int kExitAssets = 4;

// One line per asset error so far ("missing or damaged asset: FILE: REASON"), each traced.
std::vector<std::string> reportAssetErrors();

} // namespace engine::automation
