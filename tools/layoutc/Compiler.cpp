// Parse, check, write.
#include "tools/layoutc/Compiler.h"

#include "tools/layoutc/Writer.h"

namespace layoutc {

// Runs parse, check and write in turn. A source that can't be parsed returns before the check, and
// bytes are written only while the problem list is empty.
CompileResult compileLayout(std::string_view sourceText, const std::string& csbPath, const CheckContext& context) {
    CompileResult result;
    auto layout = parseSource(sourceText, SourceSet::sourceName(csbPath), result.problems);
    if (!layout) return result;
    checkLayout(*layout, csbPath, context, result.problems);
    if (result.ok()) result.bytes = writeLayout(*layout);
    return result;
}

} // namespace layoutc
