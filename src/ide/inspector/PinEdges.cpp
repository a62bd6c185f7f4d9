/*
 * Turns a pin text into one on/off flag per edge and back. Both readers lower the text and search
 * it for the edge words; togglePin then flips one flag and writes the text anew, so separators and
 * odd spelling in the input don't survive.
 */
#include "ide/inspector/PinEdges.h"

#include <algorithm>
#include <cctype>

namespace tolvarine {

namespace {

std::string lowerAscii(std::string_view text, bool dropSpaces) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (dropSpaces && c == ' ') continue;
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// A substring search, so "top, right" sets two flags, while "all" counts only as the whole text.
// `lowered` must already be in lower case.
PinFlags flagsOf(const std::string& lowered) {
    PinFlags flags{};
    const bool all = lowered == "all";
    for (const PinEdge edge : kPinEdges)
        flags[std::size_t(edge)] = all || lowered.find(lowerAscii(pinEdgeWord(edge), false)) != std::string::npos;
    return flags;
}

} // namespace

std::string_view pinEdgeWord(PinEdge edge) {
    switch (edge) {
#define TOLVARINE_PIN_EDGE_WORD(name, word)                                                                  \
    case PinEdge::name:                                                                                      \
        return word;
        TOLVARINE_PIN_EDGES(TOLVARINE_PIN_EDGE_WORD)
#undef TOLVARINE_PIN_EDGE_WORD
    }
    return {};
}

std::optional<PinEdge> pinEdgeFromWord(std::string_view word) {
    for (const PinEdge edge : kPinEdges)
        if (pinEdgeWord(edge) == word) return edge;
    return std::nullopt;
}

PinFlags pinEdgesShown(std::string_view pin) {
    return flagsOf(lowerAscii(pin, false));
}

std::string togglePin(std::string_view pin, PinEdge edge) {
    const std::string p = lowerAscii(pin, true);
    PinFlags flags{};
    // An empty text shows no edge in pinEdgesShown, yet here a click on right gives "TopLeftRight"
    // and a click on top gives "Left".
    if (p.empty() || p == "topleft") {
        flags[std::size_t(PinEdge::top)] = flags[std::size_t(PinEdge::left)] = true;
    } else {
        flags = flagsOf(p);
    }
    flags[std::size_t(edge)] = !flags[std::size_t(edge)];
    const auto on = std::count(flags.begin(), flags.end(), true);
    // Releasing the last edge, as with top on "Top", gives "TopLeft" rather than an empty text.
    if (on == 0) return std::string(kDefaultPin);
    if (on == std::ssize(flags)) return "All";
    std::string value;
    for (const PinEdge e : kPinEdges)
        if (flags[std::size_t(e)]) value += pinEdgeWord(e);
    return value;
}

} // namespace tolvarine
