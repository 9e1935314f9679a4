// Fuzz target for the trace writer's JSON escaping: the input's pieces (split at 0x00) become
// the kind, field names and string values of an event, nested in an array and an object too.
// The written line must be one line of valid JSON (bad UTF-8 replaced, control bytes escaped),
// every well-formed piece must read back unchanged, and the writer's record of the event must
// find each well-formed value for "expect trace".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/automation/TraceWriter.h"

namespace {
using engine::Trace;
using engine::TraceJson;
using engine::automation::TraceWriter;

void check(bool holds) {
    if (!holds) std::abort();
}

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool wellFormed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) length = 3;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) length = 4, high = 0x8F;
        else return false;
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::vector<std::string> piecesOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size && pieces.size() <= 16; ++i) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back().push_back(static_cast<char>(data[i]));
    }
    return pieces;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = piecesOf(data, size);
    TraceJson::Json event = TraceJson::Json::object();
    event["f"] = static_cast<long>(size);
    event["kind"] = pieces[0];
    TraceJson::Json args = TraceJson::Json::array();
    TraceJson::Json nested = TraceJson::Json::object();
    std::vector<std::string> keys; // keys[k] names the value pieces[2k + 2]
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        // "f" and "kind" stay the event's own.
        keys.push_back(pieces[i] == "f" || pieces[i] == "kind" ? pieces[i] + "_" : pieces[i]);
        event[keys.back()] = pieces[i + 1];
        args.push_back(pieces[i + 1]);
        nested[keys.back()] = pieces[i];
    }
    event["args"] = args;
    event["nested"] = nested;

    const std::string line = TraceWriter::line(event);
    check(!line.empty());
    for (unsigned char c : line) check(c >= 0x20); // control bytes, newlines included, are escaped
    check(wellFormed(line));
    const TraceJson::Json read = TraceJson::Json::parse(line, nullptr, false);
    check(!read.is_discarded() && read.is_object());
    check(read["f"] == event["f"]);

    bool allWellFormed = true;
    for (const std::string& piece : pieces) allWellFormed = allWellFormed && wellFormed(piece);
    if (allWellFormed) check(read == TraceJson::Json(event));
    else check(read.size() <= event.size()); // replaced keys may fold together, never multiply

    TraceWriter writer;
    writer.setRecording(true);
    writer.write(event);
    // A value stays in the event when no later field of the same name replaced it.
    auto keptValue = [&](std::size_t k) {
        if (keys[k] == "args" || keys[k] == "nested") return false;
        for (std::size_t later = k + 1; later < keys.size(); ++later)
            if (keys[later] == keys[k]) return false;
        return true;
    };
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keptValue(k) && wellFormed(pieces[0]) && wellFormed(pieces[2 * k + 2]))
            check(writer.contains(pieces[0], pieces[2 * k + 2]));
    check(writer.linesOfKind(wellFormed(pieces[0]) ? pieces[0] : std::string("\xff")).size() <= 1);
    return 0;
}
