#pragma once
// The edges of its window a control is pinned to, as its "Pin" text names them: the words "Top",
// "Bottom", "Left" and "Right" in any case with anything around them, or "All". No Qt here.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

#define TOLVARINE_PIN_EDGES(X) X(top, "Top") X(bottom, "Bottom") X(left, "Left") X(right, "Right")

enum class PinEdge {
#define TOLVARINE_PIN_EDGE_ENUM(edge, word) edge,
    TOLVARINE_PIN_EDGES(TOLVARINE_PIN_EDGE_ENUM)
#undef TOLVARINE_PIN_EDGE_ENUM
};

inline constexpr std::array kPinEdges = {
#define TOLVARINE_PIN_EDGE_LIST(edge, word) PinEdge::edge,
    TOLVARINE_PIN_EDGES(TOLVARINE_PIN_EDGE_LIST)
#undef TOLVARINE_PIN_EDGE_LIST
};

// The edge's word as the pin text writes it ("Top").
std::string_view pinEdgeWord(PinEdge edge);
// The edge whose word is `word` exactly.
std::optional<PinEdge> pinEdgeFromWord(std::string_view word);

// One flag per edge, in the order of `PinEdge`.
using PinFlags = std::array<bool, kPinEdges.size()>;

// The edges the pin editor shows on: each whose word the text holds (any case), all four for "all". An
// empty text, or one naming no edge, shows none.
PinFlags pinEdgesShown(std::string_view pin);

// The pin text after a click on `edge`: the text without blanks is read as shown, except that an empty
// one and "topleft" start from top and left; the clicked edge flips; the edges on are written in the
// order Top, Bottom, Left, Right, "All" for four and "TopLeft" for none. "TopLeft" is the default, which
// the code holds as no "Pin" entry at all.
std::string togglePin(std::string_view pin, PinEdge edge);

inline constexpr std::string_view kDefaultPin = "TopLeft";

} // namespace tolvarine
