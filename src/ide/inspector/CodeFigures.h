#pragma once
// What the inspector's code overview finds in a program text: its size, the language features and the
// standard-library modules it uses, the file paths it names and the form windows it declares. Plain
// text in, plain records out, no widgets: the overview runs this on a copy of the editor text away from
// the GUI thread.

#include "ui/Theme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

class FormDefinition;

// A row of the STANDARD LIBRARY section.
struct StdlibModule {
    std::string name; // as the language spells it, "FileAndFolder"
    std::string icon; // symbol name
    // The icon's tint; none for the one module drawn in the primary text colour (black on a light
    // panel, white on a dark one, where black would vanish).
    std::optional<NamedColor> color;

    bool operator==(const StdlibModule&) const = default;
};

// A row of the FORMS section.
struct DetectedForm {
    std::string varName;
    std::string title;
    std::string width;  // whole number in decimal, or "—" when the size is no finite 64-bit number
    std::string height; // the same
    std::int64_t controlCount = 0;

    bool operator==(const DetectedForm&) const = default;
};

// The labels of the feature probes that occur in the text, in the probe table's order.
std::vector<std::string> detectedFeatures(std::string_view text);
// The modules whose probe ("math.", "console.", ...) occurs in the text, in the module table's order.
std::vector<StdlibModule> detectedModules(std::string_view text);

// How much work one file-path pattern may do on a text: a pattern that runs out contributes nothing.
// Counted in steps (the matcher's 10,000 backtracking states, or 10,000 characters read where an ASCII
// text is searched without a matcher), never on the clock, so a text gives the same paths on any machine
// however busy. Every pattern does work in proportion to the text on any text; the budget is many times
// that, and only cuts off a search that would go on far longer.
struct PathSearchLimits {
    // Steps any text may take.
    std::int64_t baseSteps = 40;
    // And one step more for every this many characters of the text (UTF-16 units); 0: none.
    std::int64_t charactersPerStep = 100;
};
// The file paths named in the text, without repeats: string literals holding a slash or backslash
// and ending in an extension, then base folders joined to a literal ("Home + \"x.txt\""), then the
// literal first arguments of file-handling module calls.
std::vector<std::string> detectedFilePaths(std::string_view text, const PathSearchLimits& limits = {});

// The record of one parsed form.
DetectedForm makeDetectedForm(const FormDefinition& form);
// One record per form the form-code reader finds in the text, in its order.
std::vector<DetectedForm> detectedForms(std::string_view text);

// The text split at each line feed: the line feeds plus one.
std::int64_t overviewLineCount(std::string_view text);

// Everything the overview shows of a text.
struct CodeFigures {
    std::int64_t lines = 1;
    std::int64_t characters = 0;
    std::vector<std::string> features;
    std::vector<StdlibModule> modules;
    std::vector<std::string> filePaths;
    std::vector<DetectedForm> forms;
};
CodeFigures analyseCode(std::string_view text, const PathSearchLimits& limits = {});

} // namespace tolvarine
