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
// The Add calls in [from, to) made on `receiver` (any letter case), as `findAddCalls` finds them.
std::vector<FormMatch> findAddCallsOn(const FormCodeText& text, std::string_view receiver, int32_t from,
                                      int32_t to);
// The Add call that starts at `start`, as `findAddCalls(text, start, to)` would give it first; none when
// that call starts elsewhere. It looks at the one match there, not at the rest of the text.
std::optional<FormMatch> addCallAt(const FormCodeText& text, int32_t start, int32_t to);

// The positions of an option dictionary, from its "{" at `open` to its "}" at `close`, where the
// dictionary's own entries stand: in no nested dictionary or list, no comment, and inside no string
// literal (a literal's opening quote counts, since a key begins there). The writers edit only entries
// that begin there, so an entry of a Shadow, Gradient or toolbar-item dictionary is never taken for one
// of the control's own.
class DictionaryEntries {
public:
    DictionaryEntries(const FormCodeText& text, int32_t open, int32_t close);
    bool owns(int32_t position) const;

private:
    int32_t from = 0;
    int32_t to = 0;
    std::vector<std::pair<int32_t, int32_t>> excluded; // ordered, not overlapping
};

// The matches of `pattern` that begin among the own entries of the option dictionary of the Add call
// that `call` holds; none when the call has no dictionary.
std::vector<FormMatch> findOwnEntries(const FormCodeText& call, const FormPattern& pattern);

// One of the control's own entries of an option dictionary, in positions of the call's text: from the key's
// opening quote, and its value from its first character to the end of its last one. A value runs to the
// "," or closing bracket of the dictionary that ends it; brackets, parentheses, strings and comments in it
// are passed over whole, so a colour call, a list, a nested dictionary or a bare word is one value.
struct OwnEntry {
    int32_t start = 0;
    int32_t valueStart = 0;
    int32_t valueEnd = 0;
};

// The own entries `key` (any letter case) of the option dictionary of the Add call that `call` holds. An
// entry without a value, or whose value opens a bracket that the dictionary does not see closed, is left
// out, so that nothing after it is taken for part of it.
std::vector<OwnEntry> findOwnEntryValues(const FormCodeText& call, std::string_view key);

// Pieces that writers assemble into patterns of their own.
inline constexpr std::string_view kQuotedPiece = R"re("(?:[^"\\\n]|\\.)*")re";

} // namespace tolvarine
