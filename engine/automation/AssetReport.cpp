// The asset errors, said and traced.
#include "engine/automation/AssetReport.h"

#include "engine/base/AssetErrors.h"
#include "engine/base/Trace.h"

namespace engine::automation {

// Turns each recorded asset error into one line of text, emits it to the trace at once, and
// returns the lines, or an empty list without errors.
std::vector<std::string> reportAssetErrors() {
    std::vector<std::string> lines;
    for (const AssetError& error : AssetErrors::all()) {
        lines.push_back("missing or damaged asset: " + error.file + ": " + error.reason);
        Trace::emit("error", {{"text", lines.back()}});
    }
    return lines;
}

} // namespace engine::automation
