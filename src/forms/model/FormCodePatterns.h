#pragma once
// The fixed patterns of the form code, compiled once. Statement patterns take any receiver word and the
// reader compares it with the window or control variable, so one search of a window's text serves all
// of its controls. A quoted text follows the language's string literals: a backslash escapes the next
// character and a literal ends at its line end, so a text holding a quote or a bracket reads back whole.

#include "forms/model/FormCodeText.h"

namespace tolvarine {

struct FormCodePatterns {
    FormPattern window;
    FormPattern addCall;
    FormPattern binding;
    FormPattern getControlAssignment;
    FormPattern referenceAssignment;
    FormPattern windowFlag;
    FormPattern windowBackground;
    FormPattern windowOpacity;
    FormPattern windowHandler;
    FormPattern optionEntry;
    FormPattern quotedText;
    FormPattern tableRow;
    FormPattern toolbarItem;
    FormPattern toolbarName;
    FormPattern toolbarLabel;
    FormPattern toolbarIcon;
    FormPattern toolbarType;
    FormPattern toolbarPlaceholder;
    FormPattern toolbarMarker;
    FormPattern shadowEntry;
    FormPattern gradientEntry;
};

const FormCodePatterns& patterns();

// The Add calls in [from, to), statements only: captures 1 the receiver, 2 the kind, 3 the name, 4 x,
// 5 y and 6 the option dictionary with its braces. The dictionary ends at the first "}" outside strings
// and comments that the call's ")" follows, found through an index rather than by the pattern, so that
// an unclosed "{" costs one look-up and not a scan to the end of the text.
std::vector<FormMatch> findAddCalls(const FormCodeText& text, int32_t from, int32_t to);

// Pieces that writers assemble into patterns of their own.
inline constexpr std::string_view kQuotedPiece = R"re("(?:[^"\\\n]|\\.)*")re";

} // namespace tolvarine
