// Writers that move, delete and rename a control's code, and the event-handler code.
#include "forms/model/ControlNames.h"
#include "forms/model/FormCodePatterns.h"
#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tolvarine {

namespace {

struct Lines {
    explicit Lines(const std::string& text) {
        std::size_t at = 0;
        while (true) {
            const std::size_t lf = text.find('\n', at);
            if (lf == std::string::npos) {
                items.push_back(text.substr(at));
                break;
            }
            items.push_back(text.substr(at, lf - at));
            at = lf + 1;
        }
        crlf = !items.empty() && items.size() > 1 && !items[0].empty() && items[0].back() == '\r';
    }
    std::string joined() const {
        std::string out;
        for (std::size_t i = 0; i < items.size(); ++i)
            out += (i ? "\n" : "") + items[i];
        return out;
    }
    // A new line as this file ends its lines.
    std::string line(std::string text) const { return crlf ? text + "\r" : text; }
    // Inserts the lines of `block` (which ends with an empty line) after line `after`, as this file ends its
    // lines; its empty last line is left out where a blank line already follows within the text.
    void insertBlock(std::size_t after, const std::vector<std::string>& block) {
        std::vector<std::string> made;
        for (const std::string& text : block)
            made.push_back(line(text));
        const bool blankFollows = after + 1 < items.size() &&
                                  std::all_of(items[after].begin(), items[after].end(),
                                              [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
        if (blankFollows && !made.empty()) made.pop_back();
        items.insert(items.begin() + std::ptrdiff_t(after), made.begin(), made.end());
    }
    std::vector<std::string> items;
    bool crlf = false;
};

std::int64_t lineOfOffset(const std::string& text, std::size_t offset) {
    return std::int64_t(
               std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(offset, text.size())), '\n')) +
           1;
}

bool blankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Whether the statement fills its lines, with only blanks around it.
bool aloneOnLines(const std::string& text, SourceSpan span) {
    const std::size_t begin = text.rfind('\n', span.offset == 0 ? 0 : span.offset - 1);
    const std::size_t lineBegin = (span.offset == 0 || begin == std::string::npos) ? 0 : begin + 1;
    std::size_t lineEnd = text.find('\n', span.end());
    if (lineEnd == std::string::npos) lineEnd = text.size();
    return blankLine(std::string_view(text).substr(lineBegin, span.offset - lineBegin)) &&
           blankLine(std::string_view(text).substr(span.end(), lineEnd - span.end()));
}

} // namespace

void FormCodeWriter::updateControlParentTab(const FormControl& control, const std::string& previousParent) {
    if (!control.sourceLine) {
        reparseForms();
        return;
    }
    auto span = addCallSpan(control);
    const auto form = state.currentForm();
    // A window without a variable has no receiver to move the call back to.
    if (!span || !form || !form->sourceVarName) return;
    const std::string& source = state.currentFileContent();
    const FormCodeText text(source);
    auto tabVariableName = [&](const std::string& name) -> std::optional<std::string> {
        if (auto found = tabVariable(name)) return found->name;
        return std::nullopt;
    };
    std::string call(source.substr(span->offset, span->length));
    const std::string original = call;
    // The receiver is the word the call begins with, in whatever case it is written.
    auto moveTo = [&](const std::string& from, const std::string& to) {
        const std::size_t dot = call.find('.');
        if (dot == std::string::npos || !equalsIgnoringCase(call.substr(0, dot), from)) return;
        call = to + call.substr(dot);
    };
    const std::string& formVar = *form->sourceVarName;
    const std::string& newParent = control.tabParent;
    if (!newParent.empty()) {
        auto newVar = tabVariableName(newParent);
        if (!newVar) return;
        if (previousParent.empty()) {
            moveTo(formVar, *newVar);
        } else if (auto oldVar = tabVariableName(previousParent)) {
            moveTo(*oldVar, *newVar);
        }
        const FormCodeText analysed(call);
        if (findOwnEntries(analysed, FormPattern(R"re("Tab"\s*:)re")).empty()) {
            const std::string entry =
                "\"Tab\": " + std::to_string(std::max<std::int64_t>(control.tabIndex, 0));
            const auto m = findAddCalls(analysed, 0, analysed.length());
            if (!m.empty() && m[0].has(6)) {
                call.insert(analysed.byteOffset(m[0].groupStart(6)) + 1, entry + ", ");
            } else {
                call.insert(call.rfind(')'), ", {" + entry + "}");
            }
        }
    } else {
        if (!previousParent.empty())
            if (auto oldVar = tabVariableName(previousParent)) moveTo(*oldVar, formVar);
        if (auto edited = withoutEntry(call, "Tab")) call = *edited;
    }
    // The control keeps its place on the window: a page's controls stand from the page's corner. On a page
    // it stays inside the page, as far as it fits, since the run cuts what hangs out of it.
    const auto receiver = [](const std::string& c) { return c.substr(0, c.find('.')); };
    if (!equalsIgnoringCase(receiver(call), receiver(original))) {
        const auto newTab = newParent.empty() ? nullptr : form->control(newParent);
        auto origin = [&](const std::string& tabName) {
            const auto tab = tabName.empty() ? nullptr : form->control(tabName);
            return tab ? tabPageOrigin(*tab) : FormPoint{};
        };
        const FormPoint from = origin(previousParent), to = origin(newParent);
        const FormSize page = newTab ? tabPageSize(*newTab) : FormSize{1e9, 1e9};
        const auto place = [](double at, double from, double to, double room, double size) {
            const double moved = std::isfinite(at) ? at + from - to : 0;
            const double last = std::isfinite(size) ? std::max(0.0, room - size) : 0;
            return std::int64_t(std::llround(std::clamp(moved, 0.0, std::min(last, 1e9))));
        };
        const std::int64_t x = place(control.x, from.x, to.x, page.width, control.width);
        const std::int64_t y = place(control.y, from.y, to.y, page.height, control.height);
        if (auto moved = withPosition(call, control.name, x, y)) call = *moved;
    }
    applyEdits({Edit{*span, call}});
}

namespace {

// The whole lines of a statement that stands alone on them, with their line break.
SourceSpan wholeLines(const std::string& text, SourceSpan span) {
    const std::size_t begin = span.offset == 0 ? 0 : text.rfind('\n', span.offset - 1);
    const std::size_t lineBegin = (span.offset == 0 || begin == std::string::npos) ? 0 : begin + 1;
    std::size_t lineEnd = text.find('\n', span.end());
    lineEnd = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    return SourceSpan{lineBegin, lineEnd - lineBegin};
}

// The statement of an Add call: the call, or the `Var` declaration (or assignment) whose value it is when
// that begins its line; `variable` takes the declared name.
SourceSpan statementOf(const std::string& text, SourceSpan call, std::string* variable = nullptr) {
    const std::size_t lineBegin = call.offset == 0 ? 0 : text.rfind('\n', call.offset - 1) + 1;
    const FormCodeText head(std::string_view(text).substr(lineBegin, call.offset - lineBegin));
    const FormPattern declaration(R"re(\s*(?:Var\s+(\w+)\s+As\s+\w+|(\w+))\s*=\s*)re");
    if (!declaration.matchesExactly(head.utf16(), 0, head.length())) return call;
    if (variable) {
        auto m = declaration.findFirst(head, 0, head.length());
        if (m)
            *variable = m->has(1) ? head.slice(m->groupStart(1), m->groupEnd(1))
                                  : head.slice(m->groupStart(2), m->groupEnd(2));
    }
    std::size_t start = lineBegin;
    while (start < call.offset && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return SourceSpan{start, call.end() - start};
}

// The receiver an Add call is made on: the word before its first ".".
std::string receiverOf(std::string_view call) {
    const std::size_t dot = call.find('.');
    return std::string(call.substr(0, dot == std::string_view::npos ? 0 : dot));
}

} // namespace

void FormCodeWriter::moveControlCode(const FormControl& control, StackEnd to) {
    auto span = addCallSpan(control);
    const auto form = state.currentForm();
    if (!span || !form || !form->sourceVarName) return;
    std::string text = state.currentFileContent();
    // Among its own holder's calls: the window's, or the tab control's whose page holds it.
    const std::string holder = receiverOf(std::string_view(text).substr(span->offset, span->length));
    if (holder.empty()) return;
    const auto calls = designedCallsOn(text, holder);
    std::string variable;
    const SourceSpan statement = statementOf(text, *span, &variable);
    if (calls.empty() || !aloneOnLines(text, statement)) return;
    const bool front = to == StackEnd::front;
    const SourceSpan other = front ? calls.back() : calls.front();
    if (front ? other.offset <= span->offset : other.offset >= span->offset) return;
    const std::size_t firstBreak = text.find('\n');
    const bool crlf = firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
    const std::string lineBreak = crlf ? "\r\n" : "\n";
    // Every line ends with a break while lines move; a text without a last one gets it back at the end.
    const bool noLastBreak = !text.empty() && text.back() != '\n';
    if (noLastBreak) text += lineBreak;
    std::vector<SourceSpan> moving = {wholeLines(text, statement)};
    // A tab control moved down takes the calls on its variable that it passes along, so none comes
    // before the declaration it needs.
    if (front && control.type == FormControlType::TabControl && !variable.empty()) {
        for (const SourceSpan& child : designedCallsOn(text, variable)) {
            const SourceSpan lines = wholeLines(text, statementOf(text, child));
            if (lines.offset >= moving.back().end() && lines.offset < other.end() &&
                aloneOnLines(text, statementOf(text, child)))
                moving.push_back(lines);
        }
    }
    std::string moved;
    for (const SourceSpan& m : moving)
        moved += text.substr(m.offset, m.length);
    const SourceSpan target = wholeLines(text, statementOf(text, other));
    if (front) {
        std::size_t at = target.end();
        text.insert(at, moved);
        for (auto m = moving.rbegin(); m != moving.rend(); ++m)
            text.erase(m->offset, m->length);
    } else {
        text.erase(moving.front().offset, moving.front().length);
        text.insert(target.offset, moved);
    }
    if (noLastBreak && text.size() >= lineBreak.size() &&
        text.compare(text.size() - lineBreak.size(), lineBreak.size(), lineBreak) == 0)
        text.erase(text.size() - lineBreak.size());
    applyEditedSource(text);
}

void FormCodeWriter::deleteControlCode(const FormControl& control) {
    const auto form = state.currentForm();
    if (!form) return;
    std::string text = state.currentFileContent();
    std::vector<SourceSpan> removals;
    // A tab control takes its pages' controls along: their calls need its variable.
    std::vector<const FormControl*> deleted = {&control};
    if (control.type == FormControlType::TabControl && addCallSpan(control))
        for (const auto& child : form->controls)
            if (child->tabParent == control.name && child.get() != &control) deleted.push_back(child.get());
    auto isDeleted = [&](const FormControl& c) {
        return std::any_of(deleted.begin(), deleted.end(),
                           [&](const FormControl* d) { return d->id == c.id; });
    };
    const FormCodeText analysed(text);
    const bool extentValid = form->sourceVarName && form->sourceExtent.end() <= text.size();
    auto removeStatements = [&](const FormPattern& pattern) {
        if (!extentValid) return;
        for (const FormMatch& m : pattern.findAll(analysed, analysed.position(form->sourceExtent.offset),
                                                  analysed.position(form->sourceExtent.end()))) {
            if (!runsWithWindow(analysed, m.start)) continue;
            SourceSpan s{analysed.byteOffset(m.start),
                         analysed.byteOffset(m.end) - analysed.byteOffset(m.start)};
            if (!text.empty() && s.length > 0 && text[s.end() - 1] == '\r') --s.length;
            removals.push_back(aloneOnLines(text, s) ? wholeLines(text, s) : s);
        }
    };
    for (const FormControl* target : deleted) {
        std::string variable;
        if (auto span = addCallSpan(*target)) {
            // The whole statement: a `Var` that declares the control goes with its call.
            const SourceSpan statement = statementOf(text, *span, &variable);
            removals.push_back(aloneOnLines(text, statement) ? wholeLines(text, statement) : *span);
        }
        // This window's statements that begin with a GetControl of the control, whole lines, within the
        // window's extent. A line that merely uses the control (an If, a Print) stays as it is: cutting it
        // would leave a program that no longer reads, and the run names the missing control instead. So
        // does a statement in a handler: the handler is the program's own code.
        if (extentValid)
            removeStatements(FormPattern(R"re((?m)^[ \t]*)re" + escapePattern(*form->sourceVarName) +
                                         R"re(\.GetControl\(\s*")re" + escapePattern(target->name) +
                                         R"re("\s*\)[^\n]*)re"));
        // The assignments through the variable the statement declared, which would name nothing now.
        if (!variable.empty())
            removeStatements(
                FormPattern(R"re((?m)^[ \t]*)re" + escapePattern(variable) + R"re(\.\w+\s*=[^\n]*)re"));
    }
    // Handler functions that nothing else names.
    for (const FormControl* target : deleted) {
        for (const auto& entry : target->eventHandlers) {
            const std::string& handler = entry.second;
            const bool sharedHandler =
                std::any_of(form->controls.begin(), form->controls.end(), [&](const auto& other) {
                    if (isDeleted(*other) || other->name == target->name) return false;
                    return std::any_of(other->eventHandlers.begin(), other->eventHandlers.end(),
                                       [&](const auto& e) { return e.second == handler; });
                });
            if (sharedHandler) continue;
            const FormPattern declaration(R"re((?m)^[ \t]*Function\s+)re" + escapePattern(handler) +
                                          R"re(\s*\()re");
            auto decl = declaration.findFirst(analysed, 0, analysed.length());
            if (!decl) continue;
            const FormPattern endFunction(R"re((?m)^[ \t]*End\s+Function[ \t]*\r?$)re");
            auto end = endFunction.findFirst(analysed, decl->end, analysed.length());
            const std::size_t blockBegin = analysed.byteOffset(decl->start);
            const std::size_t blockEnd = end ? analysed.byteOffset(end->end) : analysed.byteOffset(decl->end);
            SourceSpan block = wholeLines(text, SourceSpan{blockBegin, blockEnd - blockBegin});
            // Still used when the name appears outside its own block, in code, other than in the Add call
            // of a control deleted now.
            const FormPattern use(R"re(\b)re" + escapePattern(handler) + R"re(\b)re");
            bool used = false;
            for (const FormMatch& m : use.findAll(analysed, 0, analysed.length())) {
                const std::size_t at = analysed.byteOffset(m.start);
                if (at >= block.offset && at < block.end()) continue;
                const bool inDeletedCall =
                    std::any_of(deleted.begin(), deleted.end(), [&](const FormControl* d) {
                        return d->sourceSpan && at >= d->sourceSpan->offset && at < d->sourceSpan->end();
                    });
                if (!inDeletedCall) used = true;
            }
            if (used) continue;
            // One blank line before the block goes with it.
            if (block.offset > 0) {
                const std::size_t prevBegin = text.rfind('\n', block.offset - 1 == 0 ? 0 : block.offset - 2);
                const std::size_t start =
                    prevBegin == std::string::npos || block.offset < 2 ? 0 : prevBegin + 1;
                if (blankLine(std::string_view(text).substr(start, block.offset - 1 - start)))
                    block = SourceSpan{start, block.end() - start};
            }
            removals.push_back(block);
        }
    }
    if (removals.empty()) return;
    std::sort(removals.begin(), removals.end(),
              [](const SourceSpan& a, const SourceSpan& b) { return a.offset > b.offset; });
    std::size_t floor = std::string::npos;
    std::vector<std::size_t> seams;
    for (const SourceSpan& r : removals) {
        if (r.end() > floor) continue; // overlaps one already removed
        text.erase(r.offset, r.length);
        for (std::size_t& s : seams)
            s -= r.length;
        seams.push_back(r.offset);
        floor = r.offset;
    }
    // Where lines were removed, a run of three or more blank lines shrinks to two.
    for (std::size_t seam : seams) {
        std::size_t begin = seam;
        while (begin > 0) {
            const std::size_t prev = text.rfind('\n', begin - 2 < begin ? begin - 2 : 0);
            const std::size_t start = (prev == std::string::npos || begin < 2) ? 0 : prev + 1;
            if (begin == 0 || !blankLine(std::string_view(text).substr(start, begin - 1 - start))) break;
            begin = start;
            if (start == 0) break;
        }
        std::vector<std::pair<std::size_t, std::size_t>> blanks; // line spans with break
        std::size_t at = begin;
        while (at < text.size()) {
            const std::size_t lf = text.find('\n', at);
            if (lf == std::string::npos || !blankLine(std::string_view(text).substr(at, lf - at))) break;
            blanks.emplace_back(at, lf + 1);
            at = lf + 1;
        }
        if (blanks.size() > 2) text.erase(blanks[2].first, blanks.back().second - blanks[2].first);
    }
    applyEditedSource(text);
}

namespace {

// Where `var` holds the window whose statement starts at byte `window`: the whole text, but from that
// statement on when a window statement before it declares the same variable, and up to the next one after
// it that does.
std::pair<int32_t, int32_t> variableReach(const FormCodeText& text, const std::string& var,
                                          std::size_t window) {
    const int32_t at = text.position(window);
    int32_t from = 0, to = text.length();
    for (const FormMatch& m : patterns().window.findAll(text, 0, text.length())) {
        if (!m.has(1) || !equalsIgnoringCase(text.slice(m.groupStart(1), m.groupEnd(1)), var)) continue;
        if (m.start < at) from = at;
        if (m.start > at) {
            to = m.start;
            break;
        }
    }
    return {from, to};
}

} // namespace

void FormCodeWriter::renameControlCode(FormControl& control, const std::string& newName) {
    const auto form = state.currentForm();
    if (!form || !form->sourceVarName || newName == control.name) return;
    // The name must stay an identifier that no other control bears in any letter case, else the code
    // breaks or two controls share one handler name.
    if (acceptedControlName(newName, form->controls, control.id) != newName) return;
    if (controlNameProblem(newName, form->controls, control.id, form->sourceVarName.value_or(""))) return;
    auto span = addCallSpan(control);
    std::string text = state.currentFileContent();
    const std::string& var = *form->sourceVarName;
    struct Change {
        SourceSpan span;
        std::string replacement;
    };
    std::vector<Change> changes;
    const FormCodeText analysed(text);
    if (span) {
        const FormPattern name(R"re((\.Add\w+\(\s*)")re" + escapePattern(control.name) + "\"");
        auto m =
            name.findFirst(analysed, analysed.position(span->offset), analysed.position(span->end()), false);
        if (m) {
            const std::size_t at = analysed.byteOffset(m->groupEnd(1));
            changes.push_back({SourceSpan{at, control.name.size() + 2}, "\"" + newName + "\""});
        }
    }
    if (form->sourceExtent.end() <= text.size()) {
        // Every GetControl on the window's variable, wherever it stands (a handler after another window's
        // statement, an interpolated text), while the variable holds this window.
        const auto [from, to] = variableReach(analysed, var, form->sourceExtent.offset);
        const FormPattern getControl(R"re(\b)re" + escapePattern(var) + R"re(\.GetControl\(\s*)re" + "\"" +
                                     escapePattern(control.name) + "\"");
        for (const FormMatch& m : getControl.findAll(analysed, from, to, false)) {
            if (auto masked = analysed.nextMasked(m.start);
                masked && masked->from <= m.start && !analysed.interpolated(*masked))
                continue;
            const std::size_t quoteAt = analysed.byteOffset(m.end) - control.name.size() - 2;
            changes.push_back({SourceSpan{quoteAt, control.name.size() + 2}, "\"" + newName + "\""});
        }
    }
    std::map<std::string, std::string> renamed;
    for (auto& [event, handler] : control.eventHandlers) {
        if (handler != handlerName(control.name, event)) continue;
        const std::string fresh = handlerName(newName, event);
        // Every reference in code: the declaration, the entry, calls elsewhere.
        const FormPattern word(R"re(\b)re" + escapePattern(handler) + R"re(\b)re", false);
        for (const FormMatch& m : word.findAll(analysed, 0, analysed.length())) {
            const std::size_t at = analysed.byteOffset(m.start);
            changes.push_back({SourceSpan{at, analysed.byteOffset(m.end) - at}, fresh});
        }
        renamed[event] = fresh;
    }
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.span.offset > b.span.offset; });
    std::size_t floor = std::string::npos;
    for (const Change& c : changes) {
        if (c.span.end() > floor) continue;
        text.replace(c.span.offset, c.span.length, c.replacement);
        floor = c.span.offset;
    }
    for (const auto& [event, fresh] : renamed)
        control.eventHandlers[event] = fresh;
    control.name = newName;
    if (auto selected = state.selectedFormControl(); selected && selected->id == control.id)
        selected->name = newName;
    applyEditedSource(text);
}

// ---- event handlers

std::vector<std::string> FormCodeWriter::controlHandlerStub(FormControlType type, std::string_view event,
                                                            std::string_view controlName,
                                                            std::string_view formVar,
                                                            std::optional<std::string_view> labelName) {
    const std::string name(controlName), var(formVar);
    using T = FormControlType;
    auto is = [&](std::string_view e) { return event == e; };
    std::vector<std::string> lines;
    if (type == T::Button && is("OnClick"))
        lines = {"Fires when the button is clicked", "sender[\"Value\"] = button text",
                 "Print(sender[\"Value\"])"};
    else if (type == T::Button && is("OnRightClick"))
        lines = {"Fires on right-click (context menu)", "Print($\"Right-clicked: {sender[\"Name\"]}\")"};
    else if (type == T::Label && is("OnClick"))
        lines = {"Fires when the label is clicked", "Print($\"Label clicked: {sender[\"Name\"]}\")"};
    else if (type == T::TextField && is("OnChange"))
        lines = {"Fires when the text field loses focus after editing",
                 "event[\"Value\"] = current text content", "Var text As String = event[\"Value\"]",
                 "Print($\"Text changed to: {text}\")"};
    else if ((type == T::TextField || type == T::TextArea) && is("OnFocus"))
        lines = {std::string("Fires when the text ") + (type == T::TextField ? "field" : "area") +
                     " receives keyboard focus",
                 "Print($\"" + name + " got focus\")"};
    else if (type == T::TextField && is("OnBlur"))
        lines = {"Fires when the text field loses keyboard focus", "Var text As String = event[\"Value\"]",
                 "Print($\"Left field with value: {text}\")"};
    else if (type == T::TextArea && is("OnChange"))
        lines = {"Fires when the text area loses focus after editing", "event[\"Value\"] = full text content",
                 "Var text As String = event[\"Value\"]", "Print($\"Text length: {text.Length}\")"};
    else if (type == T::TextArea && is("OnBlur"))
        lines = {"Fires when the text area loses keyboard focus",
                 "Print($\"Left text area, content: {event[\"Value\"]}\")"};
    else if ((type == T::CheckBox || type == T::RadioButton) && is("OnChange"))
        lines = {"Fires when the checked state changes", "event[\"Value\"] = True or False",
                 "If event[\"Value\"] = True Then", "    Print(\"" + name + " is checked\")", "End If"};
    else if (type == T::ComboBox && is("OnChange"))
        lines = {"Fires when a different item is selected", "event[\"Value\"] = selected item text",
                 "Var selected As String = event[\"Value\"]", "Print($\"Selected: {selected}\")"};
    else if (type == T::ListBox && is("OnChange"))
        lines = {"Fires when the selected row changes",
                 "event[\"Value\"] = selected row index (0-based, -1 if none)",
                 "Var row As Integer = event[\"Value\"]", "Print($\"Selected row: {row}\")"};
    else if (type == T::ListBox && is("OnDoubleClick"))
        lines = {"Fires when a row is double-clicked", "event[\"Value\"] = clicked row index",
                 "Var row As Integer = event[\"Value\"]", "Print($\"Double-clicked row: {row}\")"};
    else if (type == T::ListBox && is("OnSelect"))
        lines = {"Fires when the selection changes (same as OnChange)",
                 "event[\"Value\"] = selected row index", "Print($\"Selected: {event[\"Value\"]}\")"};
    else if (type == T::Slider && is("OnChange"))
        lines = {"Fires when the slider value changes", "event[\"Value\"] = current slider value (Double)",
                 "Var val As Double = event[\"Value\"]"};
    else if (type == T::Canvas && is("OnClick"))
        lines = {"Fires when the canvas is clicked",
                 "event[\"X\"] and event[\"Y\"] = click position (local coordinates)",
                 "Var x As Double = event[\"X\"]", "Var y As Double = event[\"Y\"]",
                 "Print($\"Clicked at: {x}, {y}\")"};
    else if (type == T::Canvas && is("OnMouseMove"))
        lines = {"Fires when the mouse moves over the canvas",
                 "event[\"X\"] and event[\"Y\"] = mouse position", "Var x As Double = event[\"X\"]",
                 "Var y As Double = event[\"Y\"]"};
    else if (type == T::Canvas && is("OnPaint"))
        lines = {"Fires when the canvas needs to be drawn",
                 "Use Graphics methods to draw on the canvas picture",
                 "Var pic As Object = Graphics.CreatePicture(200, 200)",
                 "pic.DrawCircle(100, 100, 50, Color.Blue)"};
    else if (type == T::Table && is("OnDoubleClick"))
        lines = {"Fires when a table row is double-clicked", "event[\"Value\"] = clicked row index",
                 "Var row As Integer = event[\"Value\"]", "Print($\"Double-clicked table row: {row}\")"};
    else if (type == T::Table && is("OnSelect"))
        lines = {"Fires when a table row is selected", "event[\"Value\"] = selected row index",
                 "Print($\"Selected table row: {event[\"Value\"]}\")"};
    else if (is("OnRightClick"))
        lines = {"Fires on right-click (context menu)",
                 "event[\"X\"], event[\"Y\"] = click position for shapes",
                 "Print($\"Right-clicked: {sender[\"Name\"]}\")"};
    else
        lines = {"Handle " + std::string(event) + " for " + name, "Print(event[\"Value\"])"};
    // The line that shows a result in a label: only with a label of the window's own to name.
    if (labelName) {
        if (type == T::Button && is("OnClick"))
            lines.push_back(var + ".GetControl(" + quote(*labelName) + ").Text = \"Button clicked!\"");
        else if (type == T::Slider && is("OnChange"))
            lines.push_back(var + ".GetControl(" + quote(*labelName) + ").Text = $\"Value: {val}\"");
        else if (type == T::Canvas && is("OnMouseMove"))
            lines.push_back(var + ".GetControl(" + quote(*labelName) + ").Text = $\"Mouse: {x}, {y}\"");
    }
    for (std::string& line : lines)
        line = "    // " + line;
    return lines;
}

std::vector<std::string> FormCodeWriter::windowHandlerStub(std::string_view event, std::string_view formVar,
                                                           std::optional<std::string_view> labelName) {
    const std::string var(formVar);
    std::vector<std::string> lines;
    if (event == "OnLoad") {
        lines = {"Fires once when the window is displayed", "Use this to initialize controls or load data"};
        if (labelName)
            lines.push_back(var + ".GetControl(" + quote(*labelName) + ").Text = \"Window loaded!\"");
        lines.push_back("Print(\"Window is ready\")");
    } else if (event == "OnClose")
        lines = {"Fires when the window is about to close", "Use this for cleanup or saving state",
                 "Print(\"Window closing...\")"};
    else if (event == "OnResize")
        lines = {"Fires when the window is resized", "Use this to reposition or resize controls",
                 "Print($\"Window resized: {event[\"Event\"]}\")"};
    else
        lines = {"Handle " + std::string(event) + " for window " + var, "Print(event[\"Event\"])"};
    for (std::string& line : lines)
        line = "    // " + line;
    return lines;
}

namespace {

std::vector<std::string> handlerBlock(const std::string& handler, const std::vector<std::string>& stub) {
    std::vector<std::string> block = {"", "Function " + handler + "(sender As Object, event As Object)"};
    block.insert(block.end(), stub.begin(), stub.end());
    block.push_back("End Function");
    block.push_back("");
    return block;
}

// The label the example lines of a new handler write to: the window's first label; none when it has no
// label, for a line naming a control the window lacks would fail once uncommented.
std::optional<std::string> exampleLabel(const FormDefinition& form) {
    for (const auto& c : form.controls)
        if (c->type == FormControlType::Label) return c->name;
    return std::nullopt;
}

// The line after which a new handler's block goes: the last line of the window's Add calls, so that the
// controls stay together (a Function may be named above its declaration), and never before `floor`.
std::int64_t handlerBlockLine(const FormDefinition& form, const std::string& text, std::int64_t floor,
                              std::int64_t lineCount) {
    // The line of the last end of all: one count of lines, however many controls there are.
    std::optional<std::size_t> lastEnd;
    for (const auto& c : form.controls)
        if (c->sourceSpan && c->sourceSpan->length > 0 && c->sourceSpan->end() <= text.size())
            lastEnd = std::max(lastEnd.value_or(0), c->sourceSpan->end() - 1);
    std::int64_t after = floor;
    if (lastEnd) after = std::max(after, lineOfOffset(text, *lastEnd));
    return std::min(after, lineCount);
}

bool functionExists(const std::string& text, const std::string& handler) {
    const FormCodeText analysed(text);
    const FormPattern declaration(R"re((?m)^[ \t]*Function\s+)re" + escapePattern(handler) + R"re(\s*\()re");
    return declaration.findFirst(analysed, 0, analysed.length()).has_value();
}

} // namespace

void FormCodeWriter::createControlEventHandler(const FormControl& given, const std::string& event) {
    auto form = state.currentForm();
    if (!form || !form->sourceVarName) return;
    // A handler the control already names is where the user wants to go.
    if (auto existing = given.eventHandlers.find(event); existing != given.eventHandlers.end()) {
        goToEventHandler(existing->second);
        return;
    }
    if (!given.sourceLine) {
        FormControl copy = given;
        insertControlCode(copy);
    }
    auto control = currentControl(given.name);
    const FormControl& target = control ? *control : given;
    const std::string var = *state.currentForm()->sourceVarName;
    const std::string handler = handlerName(target.name, event);
    const bool exists = functionExists(state.currentFileContent(), handler);
    Lines lines(state.currentFileContent());
    const auto block = handlerBlock(handler, controlHandlerStub(target.type, event, target.name, var,
                                                                       exampleLabel(*state.currentForm())));
    if (target.sourceLine) {
        const std::int64_t s = *target.sourceLine;
        if (s < 1 || s > std::int64_t(lines.items.size()) + 1) return;
        if (!exists) {
            const std::int64_t after = handlerBlockLine(*state.currentForm(), state.currentFileContent(), s - 1,
                                                        std::int64_t(lines.items.size()));
            lines.insertBlock(std::size_t(after), block);
            applyEditedSource(lines.joined());
        }
        if (auto reread = currentControl(target.name); reread && reread->sourceLine)
            insertControlProperty(*reread, event, handler);
        goToEventHandler(handler);
        return;
    }
    if (exists) return;
    for (const std::string& line : block)
        lines.items.push_back(line);
    applyEditedSource(lines.joined());
}

void FormCodeWriter::createWindowEventHandler(const std::string& event) {
    auto form = state.currentForm();
    if (!form || !form->sourceVarName || !form->sourceLine) return;
    const std::string var = *form->sourceVarName;
    if (auto existing = form->windowEventHandlers.find(event); existing != form->windowEventHandlers.end()) {
        goToEventHandler(existing->second);
        return;
    }
    const std::string handler = handlerName(var, event);
    Lines lines(state.currentFileContent());
    const std::int64_t s = *form->sourceLine;
    if (s < 1 || s > std::int64_t(lines.items.size()) + 1) return;
    if (!functionExists(state.currentFileContent(), handler)) {
        // Where a control's handler goes: below the controls, or below the window statement.
        const std::string& text = state.currentFileContent();
        const std::int64_t statementEnd =
            form->sourceSpan && form->sourceSpan->end() <= text.size() && form->sourceSpan->length > 0
                ? lineOfOffset(text, form->sourceSpan->end() - 1)
                : s;
        const std::int64_t after =
            handlerBlockLine(*form, text, statementEnd, std::int64_t(lines.items.size()));
        lines.insertBlock(std::size_t(after), handlerBlock(handler, windowHandlerStub(event, var, exampleLabel(*form))));
        applyEditedSource(lines.joined());
    }
    auto reread = state.currentForm();
    if (reread && reread->sourceSpan) {
        const std::string& text = state.currentFileContent();
        const std::int64_t first = lineOfOffset(text, reread->sourceSpan->offset);
        const std::int64_t last = lineOfOffset(text, reread->sourceSpan->end() - 1);
        insertSourceLine(last, indentationOfLine(first) + var + "." + event + " = " + handler);
    }
}

void FormCodeWriter::goToEventHandler(const std::string& handler) {
    state.showCodeEditor();
    const Lines lines(state.currentFileContent());
    // The line that declares the function: "Function", the name and "(", without regard to case; a
    // longer name or a mention in a comment is not it.
    const std::string name = foldCase(handler);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (std::size_t i = 0; i < lines.items.size(); ++i) {
        const std::string line = foldCase(lines.items[i]);
        std::size_t at = 0;
        while (at < line.size() && blank(line[at]))
            ++at;
        if (line.compare(at, 8, "function") != 0) continue;
        at += 8;
        const std::size_t gap = at;
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at == gap || line.compare(at, name.size(), name) != 0) continue;
        at += name.size();
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at < line.size() && line[at] == '(') {
            state.setScrollToLine(std::int64_t(i + 1));
            return;
        }
    }
}

} // namespace tolvarine
