#pragma once
// Random interleavings of the paths that cross in a form file, run in a real main window: typing in the
// editor, the designer's writes (add, drag, resize, rename, delete, inspector rows), Undo and Redo in the
// code and in the designer, tab switches, saves and the file's second window, on files with LF, CR LF or
// CR line ends and a byte-order mark, holding handlers that set window and control properties.
//
// After every step: the editor holds what a model of the two histories says; each file on disk is a text
// the user made or a designer write of one (the last one saved or written); every line end on disk is the
// file's own kind and the byte-order mark is as it was; a file that parsed still parses after a designer
// write; a text a designer Undo or Redo saves that does not parse is named in the console; a designer
// write leaves the bodies of the handlers and If blocks it keeps as they were, and a rename leaves no
// GetControl of the old name on the window's variable and changes none on another's; the designer shows
// no control a handler adds nor a colour a block sets, and shows a control whose call a "_" continues;
// N undos then N redos give the same bytes.
//
// The same plan gives the same run: made from a seed for the bounded test, from bytes for the fuzz target;
// a failing plan is shortened to the steps it needs and kept as a case in its written form.

#include "ProgramGenerator.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine::testing {

enum class LineEndKind { lf, crlf, cr, bomLf, bomCrlf };

struct CrossingPlan {
    LineEndKind ends = LineEndKind::lf;
    // One step a line: "type EDIT LINE", "add KIND", "drag CONTROL DX DY", "resize CONTROL DW DH",
    // "rename CONTROL", "delete CONTROL", "row ROW CONTROL", "undo", "redo", "code", "form WINDOW",
    // "switch", "save", "roundtrip" (numbers pick from the tables of DesignerCrossing.cpp, wrapping).
    std::vector<std::string> steps;
};

// "crlf: type 0 3; form 0; drag 1 20 -10; undo"
std::string describe(const CrossingPlan& plan);
// The written form back; nothing when it is not one.
std::optional<CrossingPlan> planFromText(std::string_view text);

CrossingPlan makePlan(ProgramChoices& choices, int steps);

struct CrossingOutcome {
    bool failed() const { return !failure.empty(); }
    std::string failure;  // empty: every check held after every step
    std::size_t step = 0; // the step after which a check failed
    // Only the check of handler bodies failed (the designer reading or writing statements inside
    // Function and Sub bodies).
    bool handlerBodiesOnly = false;
};

// Runs the plan in a main window of its own, in a project folder of its own; a QApplication must exist.
// `handlerBodies` false leaves out the check of handler bodies.
CrossingOutcome runCrossing(const CrossingPlan& plan, bool handlerBodies = true);

// A shorter plan that still fails alike (with the same `handlerBodiesOnly`), found by leaving out steps.
CrossingPlan shortenCrossing(const CrossingPlan& plan, const CrossingOutcome& outcome,
                             bool handlerBodies = true);

} // namespace tolvarine::testing
