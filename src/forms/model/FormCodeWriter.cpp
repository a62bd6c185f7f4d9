/*
 * Turns changes of a designed form into edits of the source text that declares it. An update
 * formats the new value, finds the window statement, Add call or assignment by the span recorded
 * when the forms were last read, and checks that the text there still has the expected shape. The
 * edits meet in applyEdits, which builds the new text; applyEditedSource stores it and
 * reparseForms reads the forms again. Spans are byte offsets into the current text, so changes
 * that belong together must go into one applyEdits call: after it the old spans no longer fit.
 */
#include "forms/model/FormCodeWriter.h"

#include "forms/model/ControlNames.h"

#include "forms/model/FormCodePatterns.h"
#include "forms/model/FormCodeReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <unicode/uchar.h>

namespace tolvarine {

namespace {

// Start offsets of the lines of a text, split at "\n" (a "\r" stays on its line).
struct LineIndex {
    // Holds offsets and the size but not the text, so an index describes the text only as it was
    // when built. An empty text has one line, and "a\nb\n" has three, with starts 0, 2 and 4: the
    // last line is empty.
    explicit LineIndex(std::string_view text) : size(text.size()) {
        starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts.push_back(i + 1);
    }
    std::int64_t count() const { return std::int64_t(starts.size()); }
    // Lines count from 1. The offset methods below index the vector without a check, so a line
    // number that comes from outside has to pass here first.
    bool valid(std::int64_t line) const { return line >= 1 && line <= count(); }
    std::size_t begin(std::int64_t line) const { return starts[std::size_t(line - 1)]; }
    // The end of the line's text, before its "\n".
    std::size_t end(std::int64_t line) const { return line < count() ? starts[std::size_t(line)] - 1 : size; }
    // The end of the line with its "\n".
    std::size_t endWithBreak(std::int64_t line) const {
        return line < count() ? starts[std::size_t(line)] : size;
    }
    std::int64_t lineOf(std::size_t offset) const {
        return std::int64_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    }
    std::vector<std::size_t> starts;
    std::size_t size;
};

// The first line break decides for the whole text. A text without a break, or one that begins with
// "\n", counts as "\n" only.
bool usesCrlf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

// The line must be valid. On a "\r\n" text the result still ends in "\r", which is why blank()
// accepts that character.
std::string_view lineText(std::string_view text, const LineIndex& lines, std::int64_t line) {
    return text.substr(lines.begin(line), lines.end(line) - lines.begin(line));
}

std::string indentation(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return std::string(line.substr(0, n));
}

// An empty line is blank too, since all_of holds for an empty range.
bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The text as the patterns read it, a continued statement on one line.
icu::UnicodeString utf16(std::string_view text) {
    return FormCodeText(text).utf16();
}

using Groups = std::vector<std::string>;

// `text` with each of `matches` replaced by what `build` makes of its groups.
std::string replaced(const FormCodeText& text, const std::vector<FormMatch>& matches,
                     const std::function<std::string(const Groups&)>& build) {
    // The matches must come in ascending order without overlap: `at` marks how far the text has
    // been copied, and each step copies the part between two matches before the replacement.
    std::string out;
    int32_t at = 0;
    for (const FormMatch& m : matches) {
        out += text.slice(at, m.start);
        Groups groups;
        // A group that took no part in the match becomes an empty string rather than being left
        // out, so the indexes stay those of the pattern: g[0] is the whole match and g[1] the
        // first bracket.
        for (std::size_t g = 0; g < m.groups.size(); ++g)
            groups.push_back(m.has(int(g)) ? text.slice(m.groupStart(int(g)), m.groupEnd(int(g)))
                                           : std::string());
        out += build(groups);
        at = m.end;
    }
    return out + text.slice(at, text.length());
}

// Replaces every match of `pattern` in `text` by what `build` makes of its groups; none when nothing
// matched. A statement that a "_" continues matches as the reader reads it, and what the replacement
// keeps of it keeps its line break.
std::optional<std::string> replaceAll(std::string_view text, const FormPattern& pattern,
                                      const std::function<std::string(const Groups&)>& build) {
    // A missing result tells the caller that the pattern was not found, which differs from a
    // replacement that happens to give the same text.
    const FormCodeText analysed(text);
    const auto matches = pattern.findAll(analysed, 0, analysed.length(), false);
    if (matches.empty()) return std::nullopt;
    return replaced(analysed, matches, build);
}

std::string integerText(std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and its error code needs no check.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// A whole number as an integer; any other in the shortest form that reads back the same.
std::string numberText(double value) {
    // The bound of 1e15 keeps the cast within the range of a 64-bit integer. 3.0 is written as "3"
    // and 2.5 as "2.5"; a negative zero becomes "0".
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return integerText(std::int64_t(value));
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// A window property's number: an integer when whole, else two decimals.
std::string windowNumberText(double value) {
    // 640.0 is written as "640", while 0.5 becomes "0.50" because the fixed format keeps both
    // decimals.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return integerText(std::int64_t(value));
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, end);
}

// Cuts the fraction off towards zero: 10.9 gives 10 and -0.5 gives 0. The clamp comes before the
// cast because converting a double outside the integer's range is undefined.
std::int64_t wholePoints(double value) {
    if (!std::isfinite(value)) return 0;
    return std::int64_t(std::clamp(std::trunc(value), -1e15, 1e15));
}

// Gives ["One", "Two"] for two items and [] for none. Quoting each item keeps commas, brackets and
// quotes inside an item from being read as part of the list.
std::string listText(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + FormCodeWriter::quote(items[i]);
    return out + "]";
}

std::string boolText(bool value) {
    return value ? "True" : "False";
}

// These value patterns are joined behind a captured key, so that a match covers key and value and
// the replacement can put the key back as it was written.
constexpr std::string_view kNumberValue = R"re(\d+(?:\.\d+)?)re";
constexpr std::string_view kSignedNumberValue = R"re(-?\d+(?:\.\d+)?)re";
// The word boundary stops the match inside a longer name that merely begins with True or False.
constexpr std::string_view kBoolValue = R"re((?:True|False)\b)re";
constexpr std::string_view kColorValue = R"re(Color\.FromHex\(\s*"[^"]*"\s*\))re";
// Strings are taken whole, in an atomic group, so a "]" inside an item does not end the list:
// ["a]b", "c"] matches up to its last bracket. The first "]" outside a string ends the match, so
// this does not cover lists within lists.
constexpr std::string_view kListValue = R"re(\[(?:(?>"(?:[^"\\\n]|\\.)*+"?)|[^"\]])*\])re";

// A slider's and a progress bar's own scale may run below zero; positions, sizes, strokes and radii may not.
std::string_view numberPattern(std::string_view key) {
    // With the unsigned pattern an existing entry such as "Min": -10 would not be found, because
    // the minus stands between the colon and the digits.
    for (std::string_view signedKey : {"Value", "Min", "Max"})
        if (equalsIgnoringCase(key, signedKey)) return kSignedNumberValue;
    return kNumberValue;
}

bool isPlaceholder(std::string_view key) {
    return equalsIgnoringCase(key, "Placeholder");
}

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

std::string colorText(const std::string& hex) {
    return "Color.FromHex(" + FormCodeWriter::quote(hex) + ")";
}

// The quotes belong to the pattern, so a search for Width does not hit the end of "LineWidth".
// Escaping makes every character of the key stand for itself.
std::string keyPiece(std::string_view key) {
    return "\"" + escapePattern(key) + "\"";
}

// The span `inner` of `text` taken from a span of the whole text.
std::string_view spanText(std::string_view text, SourceSpan span) {
    return text.substr(span.offset, span.length);
}

// The control of `form` that stands for `selected` of the reading before (`previous`): the one of its
// name; failing that, after a rename taken back or brought back, the one in its place in the list, of its
// kind and on its line, while the window holds as many controls as before.
std::shared_ptr<FormControl> renamedCounterpart(const FormDefinition& form, const FormDefinition* previous,
                                                const FormControl& selected) {
    if (auto same = form.counterpart(selected)) return same;
    // With a control added or removed, the places in the two lists no longer correspond, so no
    // guess is made and the selection is dropped.
    if (!previous || previous->controls.size() != form.controls.size()) return nullptr;
    for (std::size_t i = 0; i < previous->controls.size(); ++i) {
        // Compares addresses, so `selected` has to be the very object in the previous form's list;
        // a copy of it is not found.
        if (previous->controls[i].get() != &selected) continue;
        const auto& candidate = form.controls[i];
        if (candidate->type == selected.type && candidate->sourceLine == selected.sourceLine)
            return candidate;
    }
    return nullptr;
}

} // namespace

// Turns a"b into "a\"b". Line breaks have to be escaped because the string patterns used here do
// not let a literal run over a raw "\n": such a text could not be found again for the next edit.
// Other characters, tabs and UTF-8 bytes included, pass unchanged.
std::string FormCodeWriter::quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Builds names such as Ok_button_Click from "ok-button" and "Click". "2nd" gives Control2nd_Click
// and an empty owner Control_Click. The event is appended as it comes, without any replacement of
// characters.
std::string FormCodeWriter::handlerName(std::string_view owner, std::string_view event) {
    std::string name;
    for (char c : owner) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are kept, since replacing
        // some of them would break the character. The unsigned cast is needed because isalnum is
        // undefined for negative values.
        const bool word = u >= 0x80 || std::isalnum(u) || c == '_';
        name += word ? c : '_';
    }
    // Only ASCII letters are raised; a name that begins with any other letter keeps it as it is.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
    // An identifier cannot begin with a digit, and a lone "_" before a line break continues the line.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name = "Control" + name;
    return name + "_" + std::string(event);
}

// ---- shared line operations

void FormCodeWriter::replaceSourceLine(std::int64_t line, const std::string& text) {
    const std::string& source = state.currentFileContent();
    const LineIndex lines(source);
    // A line number outside the text changes nothing.
    if (!lines.valid(line)) return;
    applyEdits({Edit{SourceSpan{lines.begin(line), lines.end(line) - lines.begin(line)}, text}});
}

void FormCodeWriter::insertSourceLine(std::int64_t line, const std::string& text) {
    const std::string& source = state.currentFileContent();
    const LineIndex lines(source);
    if (!lines.valid(line)) return;
    const bool crlf = usesCrlf(source);
    const std::size_t end = lines.end(line);
    if (line < lines.count()) {
        // The insertion point is the start of the following line, behind the existing break, so
        // the line above is left untouched and the new break ends the new line.
        applyEdits({Edit{SourceSpan{lines.endWithBreak(line), 0}, text + (crlf ? "\r\n" : "\n")}});
    } else {
        // After the last line: it gains the file's line break and the new line ends the text.
        applyEdits({Edit{SourceSpan{end, 0}, std::string(crlf ? "\r\n" : "\n") + text}});
    }
}

std::string FormCodeWriter::indentationOfLine(std::int64_t line) const {
    const std::string& source = state.currentFileContent();
    const LineIndex lines(source);
    // An invalid line gives no indentation rather than an error.
    if (!lines.valid(line)) return {};
    return indentation(lineText(source, lines, line));
}

void FormCodeWriter::applyEditedSource(const std::string& text) {
    // This has to be taken before the new text is stored: the comparison below asks whether the
    // active tab held the text as it was before the edit.
    const std::string previous = state.currentFileContent();
    state.setCurrentFileContent(text);
    // Only the tab that holds the designed text takes it and has its file written.
    const auto tab = state.activeTabContent();
    if (tab && *tab == previous) {
        state.setActiveTabContent(text);
        std::string error;
        // A failed save is reported and nothing is rolled back: the new text stays in the state,
        // is marked as modified and is read like any other.
        if (!state.saveActiveTab(error)) {
            const std::string message = "The designed form could not be saved: " + error;
            state.reportError("[ERROR] " + message, message);
        }
    }
    state.setModified(true);
    // Reading comes last, when the new text is in place, because the spans held by the model so
    // far belong to the text before the edit.
    reparseForms();
}

// Replaces the whole model with a new reading and carries the choice of form and control over to
// it. Objects of the earlier reading are no longer the current ones afterwards, so a caller should
// fetch the form and its controls from the state again.
void FormCodeWriter::reparseForms() {
    auto forms = state.readForms();
    const auto count = std::int64_t(forms.size());
    state.setParsedForms(forms);
    if (state.detectedFormCount() != count) state.setDetectedFormCount(count);
    // The chosen form is gone, for example index 2 when only two forms are left, or none was
    // chosen. The first form takes over, and the selected control is cleared because it belonged
    // to another form.
    if (state.selectedFormIndex() >= count || state.selectedFormIndex() < 0) {
        if (count > 0) {
            state.setCurrentForm(forms[0]);
            if (state.selectedFormIndex() != 0) state.setSelectedFormIndex(0);
            state.setSelectedFormControl(nullptr);
        } else {
            // The designer shows this text's window, or none: never the window of a text read before.
            state.setCurrentForm(FormCodeReader::firstWindowWithoutVariable(state.currentFileContent()));
            state.setSelectedFormControl(nullptr);
        }
    } else {
        const auto selected = state.selectedFormControl();
        // Fetched before setCurrentForm replaces it: renamedCounterpart needs the earlier list to
        // find the place of the selected control.
        const auto previous = state.currentForm();
        auto form = forms[std::size_t(state.selectedFormIndex())];
        state.setCurrentForm(form);
        // When no counterpart is found this sets a null selection, so the selection does not go on
        // pointing at a control of the earlier reading.
        if (selected) state.setSelectedFormControl(renamedCounterpart(*form, previous.get(), *selected));
    }
    // Runs in every case and after form and selection are set, so whoever is told here finds both
    // already renewed.
    state.formsReadBack();
}

// Applies the edits as one step: one new text, one save and one reading. All spans refer to the
// text as it is on entry and must not overlap. Two edits at the same offset have no fixed order,
// since std::sort does not keep equal elements in sequence.
void FormCodeWriter::applyEdits(std::vector<Edit> edits) {
    const std::string& source = state.currentFileContent();
    // Works from the end of the text to its start, so that a replacement does not move the spans
    // still to come. With edits at 10 and 50 the one at 50 goes first, and offset 10 stays right
    // whatever length that one adds.
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.span.offset > b.span.offset; });
    std::string text = source;
    for (const Edit& e : edits) {
        // One span that does not fit drops the whole set. The work is done on a copy, so nothing
        // has been stored by then.
        if (e.span.end() > text.size()) return;
        text.replace(e.span.offset, e.span.length, e.replacement);
    }
    // An edit that leaves the text as it was causes no save, no modified mark and no new reading.
    if (text == source) return;
    applyEditedSource(text);
}

std::shared_ptr<FormControl> FormCodeWriter::currentControl(std::string_view name) const {
    const auto form = state.currentForm();
    return form ? form->control(name) : nullptr;
}

// Tells whether a position lies in the same body of code as the window statement. The same
// variable name may be used in another routine, and statements there must not be taken for part of
// this window. Without a recorded statement the position's body is compared with -1.
bool FormCodeWriter::runsWithWindow(const FormCodeText& text, int32_t position) const {
    const auto form = state.currentForm();
    const int windowBody =
        form && form->sourceSpan ? text.bodyAt(text.position(form->sourceSpan->offset)) : -1;
    return text.bodyAt(position) == windowBody;
}

// ---- window statement and window properties

void FormCodeWriter::editWindowStatement(std::string_view pattern, const std::string& replacement) {
    const auto form = state.currentForm();
    if (!form || !form->sourceSpan) return;
    const std::string& source = state.currentFileContent();
    const SourceSpan span = *form->sourceSpan;
    if (span.end() > source.size()) return;
    const FormCodeText statement(spanText(source, span));
    // The recorded span is used only while it holds exactly one window statement. If the text
    // there has become something else, nothing is changed.
    if (!patterns().window.matchesExactly(statement.utf16(), 0, statement.length())) return;
    const FormPattern compiled(pattern);
    auto edited = replaceAll(spanText(source, span), compiled, [&](const Groups& g) {
        std::string out;
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            if (replacement[i] == '\x01' && i + 1 < replacement.size()) {
                // The digit after the marker is consumed here, which limits group numbers to 0 to
                // 9. A number the pattern does not have adds nothing.
                const auto group = std::size_t(replacement[++i] - '0');
                if (group < g.size()) out += g[group];
            } else {
                out += replacement[i];
            }
        }
        return out;
    });
    if (edited) applyEdits({Edit{span, *edited}});
}

void FormCodeWriter::updateFormTitle(const std::string& title) {
    // The marker and its digit are separate literals because a hex escape takes all hex digits
    // that follow: "\x011" would be a single character. Group 1 keeps the head with its spacing,
    // so only the quoted title changes.
    editWindowStatement(std::string(R"re((Form\.Window\(\s*))re") + std::string(kQuotedPiece),
                        "\x01"
                        "1" +
                            quote(title));
}

void FormCodeWriter::updateFormSize(std::int64_t width, std::int64_t height) {
    // The title may be a string or a plain name, and both are kept by group 1; group 2 keeps the
    // comma between the numbers. Form.Window("A", 400, 300) set to 500 by 350 becomes
    // Form.Window("A", 500, 350). Sizes that are not plain digits do not match and stay.
    editWindowStatement(std::string(R"re((Form\.Window\(\s*(?:)re") + std::string(kQuotedPiece) +
                            R"re(|\w+)\s*,\s*)\d+(\s*,\s*)\d+)re",
                        "\x01"
                        "1" +
                            integerText(width) +
                            "\x01"
                            "2" +
                            integerText(height));
}

void FormCodeWriter::updateFormWindowType(FormWindowType type) {
    const std::string head = std::string(R"re((Form\.Window\(\s*(?:)re") + std::string(kQuotedPiece) +
                             R"re(|\w+)\s*,\s*\d+\s*,\s*\d+))re";
    // The standard type is expressed by leaving the fourth argument out. Its pattern requires that
    // argument, so a statement without one is left alone. For other types the argument is optional
    // in the pattern, so the same replacement either changes it or adds it before the closing
    // bracket.
    if (type == FormWindowType::Standard)
        editWindowStatement(head + R"re(\s*,\s*"[^"]*"\s*\))re", "\x01"
                                                                 "1)");
    else
        editWindowStatement(head + R"re(\s*(?:,\s*"[^"]*")?\s*\))re", "\x01"
                                                                      "1, \"" +
                                                                          std::string(rawValue(type)) +
                                                                          "\")");
}

// Writes a statement such as win.Title = value: over the recorded assignment if there is one,
// otherwise on a new line. A form that is not held in a variable has nothing to assign to, and is
// left unchanged.
void FormCodeWriter::writeFormProperty(const std::string& property, const std::string& valueText) {
    const auto form = state.currentForm();
    if (!form || !form->sourceVarName) return;
    const std::string& var = *form->sourceVarName;
    const std::string statement = var + "." + property + " = " + valueText;
    const std::string& source = state.currentFileContent();
    if (auto span = form->windowPropertySpans.find(property); span != form->windowPropertySpans.end()) {
        if (span->second.end() > source.size()) return;
        const icu::UnicodeString old = utf16(spanText(source, span->second));
        // The recorded span must still assign this very property. The variable in front may have
        // any name, and the rest may run over several lines. If the check fails nothing is
        // written, not even a new line, so no second assignment arises.
        const FormPattern check(R"re(\w+\.)re" + escapePattern(property) + R"re(\s*=[\s\S]*)re");
        if (!check.matchesExactly(old, 0, old.length())) return;
        applyEdits({Edit{span->second, statement}});
        return;
    }
    if (!form->sourceSpan) return;
    // After the last line of the window statement, indented like its first.
    const LineIndex lines(source);
    const std::int64_t first = lines.lineOf(form->sourceSpan->offset);
    // end() is one past the statement, so its last byte is at end() - 1. A statement may span
    // several lines: inserting below its first line would split it.
    const std::int64_t last = lines.lineOf(form->sourceSpan->end() - 1);
    insertSourceLine(last, indentationOfLine(first) + statement);
}

void FormCodeWriter::setFormBoolProperty(const std::string& property, bool value) {
    writeFormProperty(property, boolText(value));
}

void FormCodeWriter::setFormBackgroundColor(const std::string& property, const std::string& color) {
    writeFormProperty(property, "Color.FromHex(" + quote(color) + ")");
}

void FormCodeWriter::setFormNumberProperty(const std::string& property, double value) {
    writeFormProperty(property, windowNumberText(value));
}

namespace {

// Removing a statement takes its whole line when nothing else stands on it.
SourceSpan removalSpan(std::string_view source, SourceSpan statement) {
    const LineIndex lines(source);
    const std::int64_t first = lines.lineOf(statement.offset);
    // Guards the subtraction for a span that ends at offset 0, since the offsets are unsigned.
    const std::int64_t last = lines.lineOf(statement.end() > 0 ? statement.end() - 1 : 0);
    const std::size_t begin = lines.begin(first);
    const std::size_t end = lines.end(last);
    // Looks at what stands before the statement on its first line and behind it on its last.
    // Another statement or a comment there means that only the statement itself may go.
    if (!blank(source.substr(begin, statement.offset - begin)) ||
        !blank(source.substr(statement.end(), end - statement.end())))
        return statement;
    // The line break behind goes too; otherwise an empty line would stay where the statement was.
    if (last < lines.count()) return SourceSpan{begin, lines.endWithBreak(last) - begin};
    // The last line goes with the line break before it.
    if (first > 1) return SourceSpan{begin - 1, end - begin + 1};
    return SourceSpan{begin, end - begin};
}

} // namespace

void FormCodeWriter::removeFormProperty(const std::string& property) {
    const auto form = state.currentForm();
    if (!form) return;
    auto span = form->windowPropertySpans.find(property);
    const std::string& source = state.currentFileContent();
    // Without a recorded assignment there is nothing to remove. A span that no longer fits the
    // text is treated the same way.
    if (span == form->windowPropertySpans.end() || span->second.end() > source.size()) return;
    const icu::UnicodeString old = utf16(spanText(source, span->second));
    const FormPattern check(R"re(\w+\.)re" + escapePattern(property) + R"re(\s*=[\s\S]*)re");
    if (!check.matchesExactly(old, 0, old.length())) return;
    applyEdits({Edit{removalSpan(source, span->second), ""}});
}

// ---- controls

std::optional<FormCodeText> FormCodeWriter::addCallText(const FormControl& control) const {
    if (!control.sourceSpan || !isCurrent(control)) return std::nullopt;
    const std::string& source = state.currentFileContent();
    const SourceSpan span = *control.sourceSpan;
    if (span.end() > source.size()) return std::nullopt;
    FormCodeText call(spanText(source, span));
    const auto matches = findAddCalls(call, 0, call.length());
    // Exactly one call has to fill the span from its first to its last character. A call that
    // begins later or leaves text behind it means that the source has moved since the reading.
    if (matches.size() != 1 || matches[0].start != 0 || matches[0].end != call.length()) return std::nullopt;
    // Group 3 holds the control's name. The comparison catches a span that now covers the call of
    // a different control.
    if (call.slice(matches[0].groupStart(3), matches[0].groupEnd(3)) != control.name) return std::nullopt;
    return call;
}

std::optional<SourceSpan> FormCodeWriter::addCallSpan(const FormControl& control) const {
    if (!addCallText(control)) return std::nullopt;
    return control.sourceSpan;
}

// Compared by id, not by address, so a copy of a control of the current form passes as well.
bool FormCodeWriter::isCurrent(const FormControl& control) const {
    const auto form = state.currentForm();
    if (!form) return false;
    return std::any_of(form->controls.begin(), form->controls.end(),
                       [&](const auto& c) { return c->id == control.id; });
}

std::vector<SourceSpan> FormCodeWriter::addCallsOn(const std::string& source, const std::string& var) {
    const FormCodeText text(source);
    std::vector<SourceSpan> calls;
    // The word boundary keeps a variable win from being found at the end of mywin.
    const FormPattern start(R"re(\b)re" + escapePattern(var) + R"re(\.Add\w+\()re");
    for (const FormMatch& m : start.findAll(text, 0, text.length())) {
        const auto whole = addCallAt(text, m.start, text.length());
        // A call that cannot be read to its end is still listed, with a span that stops behind its
        // opening bracket. Its place is therefore known, and insertControlCode works out the real
        // end of the statement itself.
        const int32_t end = whole ? whole->end : m.end;
        // Matches count in UTF-16 units while spans count in bytes. Both ends are converted, since
        // the two differ as soon as the text holds a character outside ASCII.
        calls.push_back(
            SourceSpan{text.byteOffset(m.start), text.byteOffset(end) - text.byteOffset(m.start)});
    }
    return calls;
}

std::vector<SourceSpan> FormCodeWriter::designedCallsOn(const std::string& source,
                                                        const std::string& var) const {
    const FormCodeText text(source);
    std::vector<SourceSpan> calls = addCallsOn(source, var);
    // Drops calls in other bodies, where a variable of the same name need not hold this window.
    std::erase_if(calls,
                  [&](const SourceSpan& call) { return !runsWithWindow(text, text.position(call.offset)); });
    return calls;
}

// Tries the wanted name, then the same with 2, 3 and so on: if Pages is taken, Pages2 is next. A
// name that appears as a whole word counts as taken, whatever it is used for. A wanted name that
// is no identifier, such as one with a space, is replaced by "tabs".
std::string FormCodeWriter::freeVariableName(const std::string& source, const std::string& wanted) {
    const FormCodeText text(source);
    const std::string base = isControlIdentifier(wanted) ? wanted : "tabs";
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + std::to_string(n);
        const FormPattern word(R"re(\b)re" + escapePattern(name) + R"re(\b)re");
        if (!word.findFirst(text, 0, text.length(), false)) return name;
    }
}

std::optional<FormCodeWriter::TabVariable> FormCodeWriter::tabVariable(const std::string& tabName) const {
    const std::string& source = state.currentFileContent();
    const FormCodeText text(source);
    // Finds the declaration in the shape that insertControlCode writes for a tab control. One
    // added without a Var of its own has no variable to add page controls on, and gives no result.
    const FormPattern p(R"re(Var\s+(\w+)\s+As\s+Object\s*=\s*\w+\.AddTabControl\(\s*")re" +
                        escapePattern(tabName) + "\"");
    auto m = p.findFirst(text, 0, text.length());
    if (!m) return std::nullopt;
    // The declaration runs to the end of its Add call, which may take several lines.
    const auto call = findAddCalls(text, m->groupEnd(1), text.length());
    const int32_t end = call.empty() ? m->end : call[0].end;
    const std::size_t from = text.byteOffset(m->start);
    return TabVariable{text.slice(m->groupStart(1), m->groupEnd(1)),
                       SourceSpan{from, text.byteOffset(end) - from}};
}

namespace {

// Gives [["a", "b"], ["c", "d"]] for two rows of two cells and [] for no rows.
std::string rowsText(const TableRows& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out += (i ? ", " : "") + listText(rows[i]);
    return out + "]";
}

} // namespace

// Builds the dictionary for a new Add call and writes only what differs from a control without
// options, which keeps the line short. An empty result means that the call needs no dictionary. On
// a tab page there is at least the Tab entry.
std::string FormCodeWriter::insertedOptions(const FormControl& control, bool onTabPage) {
    using T = FormControlType;
    const T kind = control.type;
    // Two controls of the same kind serve for comparison: `absent` holds what takeAbsentOptions
    // gives for missing options, and `fresh` holds what the constructor sets. Which one a property
    // is compared with decides whether its entry is written.
    FormControl absent(kind, control.name, control.x, control.y);
    absent.takeAbsentOptions(onTabPage);
    const FormControl fresh(kind, control.name, control.x, control.y);
    std::vector<std::string> entries;
    auto add = [&](std::string_view key, const std::string& value) {
        entries.push_back("\"" + std::string(key) + "\": " + value);
    };
    if (onTabPage) add("Tab", integerText(std::max<std::int64_t>(control.tabIndex, 0)));
    const std::int64_t x = std::max<std::int64_t>(wholePoints(control.x), 0);
    // Sizes are compared as whole points, the way they are written, so 100.4 against 100 is no
    // difference and adds no entry.
    const std::int64_t w = wholePoints(control.width), h = wholePoints(control.height);
    const std::int64_t absentW = wholePoints(absent.width), absentH = wholePoints(absent.height);
    // A circle fits into its frame, so the radius is half the smaller side: 40 by 30 gives 15. A
    // line has no size entries; its width becomes an absolute end point, so x 20 and width 100
    // give ToX 120, and its height is the stroke. For other kinds both sizes are written even if
    // just one differs.
    if (kind == T::Circle) {
        if (w != absentW || h != absentH) add("Radius", numberText(double(std::min(w, h)) / 2));
    } else if (kind == T::Line) {
        if (w != absentW) add("ToX", integerText(x + w));
        if (h != absentH) add("LineWidth", integerText(h));
    } else if (w != absentW || h != absentH) {
        add("Width", integerText(w));
        add("Height", integerText(h));
    }
    // An empty field's preview shows the kind's name in grey: that name is no text to run with.
    const bool kindNameOnly = (kind == T::TextField || kind == T::TextArea) && control.text == rawValue(kind);
    // Compared with `absent`, so a text that the control would show anyway is not repeated.
    if (control.text != absent.text && !kindNameOnly) add("Text", quote(control.text));
    if (control.fontSize != fresh.fontSize && std::isfinite(control.fontSize))
        add("FontSize", numberText(control.fontSize));
    if (control.fontBold) add("FontBold", "True");
    if (!control.formStyle.empty()) add("Style", quote(control.formStyle));
    if (control.buttonStyle != fresh.buttonStyle) add("ButtonStyle", quote(control.buttonStyle));
    if (!control.buttonIcon.empty()) add("Icon", quote(control.buttonIcon));
    if (kind == T::Button && control.buttonSelected) add("Selected", "True");
    if (kind == T::CheckBox && control.value != 0) add("Checked", "True");
    if (kind == T::RadioButton && control.value != 0) add("Selected", "True");
    if (control.pin != fresh.pin) add("Pin", quote(control.pin));
    if ((kind == T::ComboBox || kind == T::ListBox) && control.items != absent.items)
        add("Items", listText(control.items));
    if ((kind == T::ProgressBar || kind == T::Slider) && control.value != absent.value &&
        std::isfinite(control.value))
        add("Value", numberText(control.value));
    if (kind == T::Table && control.tableData != absent.tableData) add("Data", rowsText(control.tableData));
    if (kind == T::TabControl && control.tabs != absent.tabs) add("Tabs", listText(control.tabs));
    if ((kind == T::Rectangle || kind == T::Circle) && control.fillColor != absent.fillColor)
        add("FillColor", colorText(control.fillColor));
    if (kind == T::Toolbar && control.toolbarItems != absent.toolbarItems)
        add("Items", toolbarItemsText(control.toolbarItems));
    if (entries.empty()) return {};
    std::string out = "{";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += (i ? ", " : "") + entries[i];
    return out + "}";
}

// Writes the first Add call for a control that exists only in the model. A control with a source
// line already has one, and returns at once so that it is not added twice.
void FormCodeWriter::insertControlCode(FormControl& control) {
    if (control.sourceLine) return;
    const auto form = state.currentForm();
    if (!form || !form->sourceVarName) return;
    const std::string& source = state.currentFileContent();
    const LineIndex lines(source);
    // The holder: the window's variable, or the tab control's for a child of a tab page.
    std::string holder = *form->sourceVarName;
    std::optional<SourceSpan> after; // the statement the new line follows when the holder has no call yet
    bool onTabPage = false;
    // Falls back to the window's variable when the tab control cannot be found or the kind cannot
    // be added on a page. `onTabPage` then stays false, and no Tab entry is written.
    if (!control.tabParent.empty() && hasTabPageBuilder(control.type)) {
        if (auto tab = tabVariable(control.tabParent)) {
            holder = tab->name;
            after = tab->statement;
            onTabPage = true;
        }
    }
    if (!onTabPage) after = form->sourceSpan;
    // The last existing call on the holder comes before the holder's own statement as the place to
    // insert, so new controls follow the ones already there.
    if (const auto calls = designedCallsOn(source, holder); !calls.empty()) after = calls.back();
    if (!after || after->end() > source.size() || after->length == 0) return;
    std::int64_t anchor = lines.lineOf(after->end() - 1);
    // The new line follows the whole statement, also where the call was read only in part (a comment line
    // inside its brackets hides its end from the pattern): never inside it.
    const FormCodeText text(source);
    if (const int32_t end = text.statementEndFrom(text.position(after->offset)); end >= 0)
        anchor = std::max(anchor, lines.lineOf(text.byteOffset(end)));
    // The indentation comes from the first line of the statement; a continuation line may be
    // indented further.
    const std::int64_t anchorStart = lines.lineOf(after->offset);
    // The cleaned position is stored back in the model, so the control and the line written for it
    // agree.
    control.x = std::max(0.0, finiteOrZero(control.x));
    control.y = std::max(0.0, finiteOrZero(control.y));
    // A tab control is declared with a variable of its own: the pages' controls are added on it.
    std::string declaration;
    // Gives, for example, Var Pages As Object = win.AddTabControl("Pages", 10, 20), the form that
    // tabVariable looks for when a control is later put on one of its pages. A tab control on a
    // page gets no variable.
    if (control.type == FormControlType::TabControl && !onTabPage)
        declaration = "Var " + freeVariableName(source, control.name) + " As Object = ";
    std::string line = indentationOfLine(anchorStart) + declaration + holder + ".Add" +
                       std::string(rawValue(control.type)) + "(" + quote(control.name) + ", " +
                       integerText(wholePoints(control.x)) + ", " + integerText(wholePoints(control.y));
    if (const std::string options = insertedOptions(control, onTabPage); !options.empty())
        line += ", " + options;
    insertSourceLine(anchor, line + ")");
}

// The Add call with the two numbers after the control's quoted name replaced; none when they are not there.
std::optional<std::string> FormCodeWriter::withPosition(std::string_view call, const std::string& name,
                                                        std::int64_t x, std::int64_t y) {
    // Only plain digits match. A position given by a variable or a sum is left as the program has
    // it. The captured parts keep name, commas and spacing, so ("Ok", 10, 20) moved to 30 and 40
    // becomes ("Ok", 30, 40).
    const FormPattern pattern(R"re((\.Add\w+\(\s*")re" + escapePattern(name) +
                              R"re("\s*,\s*)\d+(\s*,\s*)\d+)re");
    return replaceAll(call, pattern,
                      [&](const Groups& g) { return g[1] + integerText(x) + g[2] + integerText(y); });
}

void FormCodeWriter::updateControlPosition(FormControl& control, std::int64_t x, std::int64_t y) {
    // Negative positions are raised to 0. The position pattern knows no sign, so a minus in the
    // text would keep the call from being found at the next move.
    x = std::max<std::int64_t>(x, 0);
    y = std::max<std::int64_t>(y, 0);
    control.x = double(x);
    control.y = double(y);
    // A control not yet in the text is inserted with the position just set, so no further edit is
    // needed.
    if (!control.sourceLine) {
        insertControlCode(control);
        return;
    }
    auto span = addCallSpan(control);
    if (!span) return;
    if (auto edited = withPosition(spanText(state.currentFileContent(), *span), control.name, x, y))
        applyEdits({Edit{*span, *edited}});
}

namespace {

// The Add call `call` with the value of its own entry `key` replaced, or with the entry inserted; none when
// the entry is absent and `insert` is false.
std::optional<std::string> withEntry(const std::string& call, std::string_view key,
                                     std::string_view valuePattern, const std::string& value, bool insert) {
    const FormCodeText analysed(call);
    const auto matches = findOwnEntries(
        analysed, FormPattern("(" + keyPiece(key) + R"re(\s*:\s*))re" + std::string(valuePattern)));
    // Every entry of this key gets the value, should the call hold the key more than once. Group 1
    // puts the key and colon back with their spacing.
    if (!matches.empty()) return replaced(analysed, matches, [&](const Groups& g) { return g[1] + value; });
    if (!insert) return std::nullopt;
    const auto m = findAddCalls(analysed, 0, analysed.length());
    if (m.empty()) return std::nullopt;
    const std::string entry = "\"" + std::string(key) + "\": " + value;
    std::string out = call;
    // Group 6 is the dictionary. With one, the entry goes right behind its "{": {"Text": "Go"}
    // becomes {"Width": 80, "Text": "Go"}. Without one, a new dictionary goes before the last
    // bracket of the call: ("Ok", 10, 20) becomes ("Ok", 10, 20, {"Width": 80}).
    if (m[0].has(6))
        out.insert(analysed.byteOffset(m[0].groupStart(6)) + 1, entry + ", ");
    else
        out.insert(out.rfind(')'), ", {" + entry + "}");
    return out;
}

} // namespace

void FormCodeWriter::updateControlGeometry(FormControl& control, std::int64_t x, std::int64_t y,
                                           std::int64_t width, std::int64_t height) {
    x = std::max<std::int64_t>(x, 0);
    y = std::max<std::int64_t>(y, 0);
    width = std::max<std::int64_t>(width, 1);
    height = std::max<std::int64_t>(height, 1);
    // Taken before control.y is overwritten, since the end point of a line has to move by the same
    // distance.
    const double movedDown = double(y) - control.y;
    control.x = double(x);
    control.y = double(y);
    control.width = double(width);
    control.height = double(height);
    if (!control.sourceLine) {
        insertControlCode(control);
        return;
    }
    auto span = addCallSpan(control);
    if (!span) return;
    // All changes are made one after another on this copy of the call and applied once. Applying
    // them one by one would read the forms again in between and leave `span` pointing into an
    // older text.
    std::string call(spanText(state.currentFileContent(), *span));
    if (auto moved = withPosition(call, control.name, x, y)) call = *moved;
    // An entry is replaced where the call has it and added only where the running size would differ.
    const FormSize runtime = runtimeSize(control.type, !control.tabParent.empty());
    auto set = [&](std::string_view key, const std::string& value, bool differs) {
        if (auto edited = withEntry(call, key, kNumberValue, value, differs)) call = *edited;
    };
    // ToX is absolute, so it changes with a move as well as with a new width. ToY is touched only
    // where the call has it: a line moved from y 50 to 70 takes a ToY of 60 to 80. A circle
    // follows the width alone, so width 60 gives Radius 30.
    if (control.type == FormControlType::Line) {
        set("ToX", integerText(x + width), width != wholePoints(runtime.width));
        set("LineWidth", integerText(height), height != wholePoints(runtime.height));
        // An end point of its own moves with the line.
        if (std::isfinite(control.toY) && control.toY + movedDown >= 0)
            set("ToY", numberText(control.toY + movedDown), false);
    } else if (control.type == FormControlType::Circle) {
        set("Radius", numberText(double(width) / 2), width != wholePoints(runtime.width));
    } else {
        // If one size differs from the running default, both entries are added, so neither is left
        // to the default.
        const bool differs = width != wholePoints(runtime.width) || height != wholePoints(runtime.height);
        // Each new entry goes first: Height, then Width before it.
        set("Height", integerText(height), differs);
        set("Width", integerText(width), differs);
    }
    applyEdits({Edit{*span, call}});
}

// Builds the edit without applying it, so that a caller can join it with others. The edit replaces
// the whole Add call, so a second edit inside the same call must not be added to the set. A
// missing result means that the call is outdated or has no such entry with a matching value.
std::optional<FormCodeWriter::Edit> FormCodeWriter::entryEdit(const FormControl& control,
                                                              std::string_view key,
                                                              std::string_view valuePattern,
                                                              const std::string& value) const {
    auto span = addCallSpan(control);
    if (!span) return std::nullopt;
    const FormCodeText call(spanText(state.currentFileContent(), *span));
    const auto matches = findOwnEntries(
        call, FormPattern("(" + keyPiece(key) + R"re(\s*:\s*))re" + std::string(valuePattern)));
    if (matches.empty()) return std::nullopt;
    return Edit{*span, replaced(call, matches, [&](const Groups& g) { return g[1] + value; })};
}

// Inserts without looking whether the key is already there; callers try entryEdit first. The place
// is behind the `after` entry if that has a number, else at the front of the dictionary, else in a
// new dictionary. With "Width" as `after`, {"Width": 80} becomes {"Width": 80, "Height": 30}.
std::optional<FormCodeWriter::Edit> FormCodeWriter::insertEntryEdit(const FormControl& control,
                                                                    const std::string& key,
                                                                    const std::string& valueText,
                                                                    std::string_view after) const {
    auto span = addCallSpan(control);
    if (!span) return std::nullopt;
    const std::string& source = state.currentFileContent();
    const FormCodeText call(spanText(source, *span));
    const auto m = findAddCalls(call, 0, call.length());
    if (m.empty()) return std::nullopt;
    const std::string entry = "\"" + key + "\": " + valueText;
    if (!after.empty()) {
        const auto before = findOwnEntries(
            call, FormPattern("(" + keyPiece(after) + R"re(\s*:\s*))re" + std::string(kNumberValue)));
        if (!before.empty())
            return Edit{SourceSpan{span->offset + call.byteOffset(before[0].end), 0}, ", " + entry};
    }
    if (m[0].has(6)) {
        const std::size_t brace = call.byteOffset(m[0].groupStart(6)) + 1;
        // Positions in `call` count from its own start, so the call's offset is added to reach the
        // place in the whole text. A length of 0 makes the edit an insertion.
        return Edit{SourceSpan{span->offset + brace, 0}, entry + ", "};
    }
    const std::size_t close = spanText(source, *span).rfind(')');
    return Edit{SourceSpan{span->offset + close, 0}, ", {" + entry + "}"};
}

void FormCodeWriter::insertControlProperty(const FormControl& control, const std::string& key,
                                           const std::string& valueText) {
    if (auto edit = insertEntryEdit(control, key, valueText)) applyEdits({*edit});
}

// Replaces the value or, where none is found, adds the entry. If the Add call is no longer where
// the model says, both attempts fail at the same check and the text stays. A control that is not
// in the text is passed over here, not inserted.
void FormCodeWriter::writeEntry(const FormControl& control, std::string_view key,
                                std::string_view valuePattern, const std::string& value) {
    if (!control.sourceLine) return;
    if (auto edit = entryEdit(control, key, valuePattern, value)) {
        applyEdits({*edit});
        return;
    }
    insertControlProperty(control, std::string(key), value);
}

void FormCodeWriter::updateControlWidth(FormControl& control, std::int64_t width) {
    // At least 1, so a control dragged shut keeps a size that can be seen and written.
    width = std::max<std::int64_t>(width, 1);
    control.width = double(width);
    if (!control.sourceLine) {
        insertControlCode(control);
        return;
    }
    // Lines and circles run from their own options: the end point and the radius.
    if (control.type == FormControlType::Line)
        writeEntry(control, "ToX", kNumberValue, integerText(wholePoints(control.x) + width));
    else if (control.type == FormControlType::Circle)
        writeEntry(control, "Radius", kNumberValue, numberText(double(width) / 2));
    else
        writeEntry(control, "Width", kNumberValue, integerText(width));
}

void FormCodeWriter::updateControlHeight(FormControl& control, std::int64_t height) {
    height = std::max<std::int64_t>(height, 1);
    control.height = double(height);
    if (!control.sourceLine) {
        insertControlCode(control);
        return;
    }
    // The height of a line is its stroke. A circle has one radius for both directions, so setting
    // the height replaces what the width had set: height 50 gives Radius 25.
    if (control.type == FormControlType::Line)
        writeEntry(control, "LineWidth", kNumberValue, integerText(height));
    else if (control.type == FormControlType::Circle)
        writeEntry(control, "Radius", kNumberValue, numberText(double(height) / 2));
    else if (auto edit = entryEdit(control, "Height", kNumberValue, integerText(height)))
        applyEdits({*edit});
    // Width first, as every Add call the designer writes has them.
    else if (auto inserted = insertEntryEdit(control, "Height", integerText(height), "Width"))
        applyEdits({*inserted});
}

// The control object keeps its former text; the new one enters the model when the forms are read
// again after the edit.
void FormCodeWriter::updateControlText(const FormControl& control, const std::string& text) {
    writeEntry(control, "Text", kQuotedPiece, quote(text));
}

void FormCodeWriter::setControlStringProperty(const FormControl& control, const std::string& key,
                                              const std::string& text) {
    if (!isPlaceholder(key)) {
        writeEntry(control, key, kQuotedPiece, quote(text));
        return;
    }
    // The hint lives in the entry alone: an older GetControl line would set it again before Show.
    if (!control.sourceLine) return;
    std::optional<Edit> entry = entryEdit(control, key, kQuotedPiece, quote(text));
    // Without a place for the entry nothing is removed either: taking the GetControl lines away
    // first would lose the hint.
    if (!entry) entry = insertEntryEdit(control, key, quote(text));
    if (!entry) return;
    std::vector<Edit> edits = controlLineRemovals(control, key);
    // The entry edit covers the Add call, and controlLineRemovals leaves out any line that touches
    // it, so the two kinds of edit can go into one step.
    edits.push_back(*entry);
    applyEdits(std::move(edits));
}

void FormCodeWriter::setControlNumberProperty(const FormControl& control, const std::string& key,
                                              double value) {
    writeEntry(control, key, numberPattern(key), numberText(value));
}

void FormCodeWriter::setControlBoolProperty(const FormControl& control, const std::string& key, bool value) {
    writeEntry(control, key, kBoolValue, boolText(value));
}

void FormCodeWriter::setControlColorProperty(const FormControl& control, const std::string& key,
                                             const std::string& color) {
    writeEntry(control, key, kColorValue, "Color.FromHex(" + quote(color) + ")");
}

void FormCodeWriter::updateControlItems(const FormControl& control, const std::vector<std::string>& items) {
    writeEntry(control, "Items", kListValue, listText(items));
}

void FormCodeWriter::updateControlTabs(const FormControl& control, const std::vector<std::string>& tabs) {
    writeEntry(control, "Tabs", kListValue, listText(tabs));
}

std::optional<std::string> FormCodeWriter::withoutEntry(std::string_view callText, std::string_view key) {
    return withoutEntry(FormCodeText(callText), key);
}

// Works on the call text alone and returns the shortened call, or nothing when it has no such
// entry. From {"A": 1, "B": 2, "C": 3}, removing B takes the comma before it and leaves {"A": 1,
// "C": 3}.
std::optional<std::string> FormCodeWriter::withoutEntry(const FormCodeText& call, std::string_view key) {
    const auto entries = findOwnEntryValues(call, key);
    if (entries.empty()) return std::nullopt;
    // Each entry with the comma before it; the first entry with the comma and blanks after it. Ranges of
    // neighbouring entries that share a comma merge.
    const icu::UnicodeString& u = call.utf16();
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const OwnEntry& e : entries) {
        int32_t before = e.start;
        while (before > 0 && u_isWhitespace(u.charAt(before - 1)))
            --before;
        // A comma that the entry before took with it is not this entry's to take.
        const int32_t removedUntil = ranges.empty() ? 0 : ranges.back().second;
        if (before > 0 && u.charAt(before - 1) == u',' && before - 1 >= removedUntil) {
            ranges.emplace_back(before - 1, e.valueEnd);
            continue;
        }
        // No comma before it is free to take, so the one behind goes: removing A from {"A": 1,
        // "B": 2} leaves {"B": 2}. With A twice, the first entry takes the shared comma and the
        // second only itself, which leaves {}.
        int32_t after = e.valueEnd;
        while (after < u.length() && u_isWhitespace(u.charAt(after)))
            ++after;
        if (after < u.length() && u.charAt(after) == u',') {
            ++after;
            while (after < u.length() && u_isWhitespace(u.charAt(after)))
                ++after;
        }
        ranges.emplace_back(e.start, after);
    }
    std::string edited;
    int32_t at = 0;
    for (const auto& [from, to] : ranges) {
        // Ranges may touch. The test and the maximum below keep `at` from moving back, so no part
        // is copied twice.
        if (from > at) edited += call.slice(at, from);
        at = std::max(at, to);
    }
    edited += call.slice(at, call.length());
    // A dictionary left empty goes with the comma before it.
    const FormCodeText after(edited);
    // Analysed again because the positions in the shortened text are different from those in
    // `call`.
    const auto calls = findAddCalls(after, 0, after.length());
    if (!calls.empty() && calls[0].has(6)) {
        const int32_t open = calls[0].groupStart(6), close = calls[0].groupEnd(6);
        const icu::UnicodeString& u = after.utf16();
        bool empty = true;
        // Group 6 includes both braces, so the loop runs strictly between them; blanks alone count
        // as empty.
        for (int32_t i = open + 1; i + 1 < close && empty; ++i)
            empty = u_isWhitespace(u.charAt(i));
        if (empty) {
            // Group 5 ends in front of the comma that leads to the dictionary, so ("Ok", 10, 20,
            // {}) becomes ("Ok", 10, 20).
            const std::size_t from = after.byteOffset(calls[0].groupEnd(5));
            edited.erase(from, after.byteOffset(close) - from);
        }
    }
    return edited;
}

std::optional<FormCodeWriter::Edit> FormCodeWriter::removeEntryEdit(const FormControl& control,
                                                                    std::string_view key) const {
    const auto call = addCallText(control);
    // An outdated call and a missing key give the same result, so callers treat both as nothing to
    // remove.
    if (!call) return std::nullopt;
    auto edited = withoutEntry(*call, key);
    if (!edited) return std::nullopt;
    return Edit{*control.sourceSpan, *edited};
}

void FormCodeWriter::removeControlProperty(const FormControl& control, const std::string& key) {
    if (!control.sourceLine) return;
    std::vector<Edit> edits;
    if (isPlaceholder(key)) {
        // A cleared hint stays cleared: its GetControl lines go with the entry.
        if (!addCallSpan(control)) return;
        edits = controlLineRemovals(control, key);
    }
    // Either part may be missing: a hint set only through GetControl has no entry, yet its lines
    // still go.
    if (auto edit = removeEntryEdit(control, key)) edits.push_back(*edit);
    if (!edits.empty()) applyEdits(std::move(edits));
}

// Unlike entryEdit this needs no pattern for the old value: the reader supplies where the value
// starts and ends. That suits values with inner dictionaries or lists, which a simple pattern
// cannot delimit.
std::optional<FormCodeWriter::Edit> FormCodeWriter::valueEdit(const FormControl& control,
                                                              std::string_view key,
                                                              const std::string& valueText) const {
    const auto call = addCallText(control);
    if (!call) return std::nullopt;
    const auto entries = findOwnEntryValues(*call, key);
    if (entries.empty()) return std::nullopt;
    std::string edited;
    int32_t at = 0;
    for (const OwnEntry& e : entries) {
        // Copies everything up to the old value, key included, then writes the new value and skips
        // the old one.
        edited += call->slice(at, e.valueStart) + valueText;
        at = e.valueEnd;
    }
    edited += call->slice(at, call->length());
    return Edit{*control.sourceSpan, std::move(edited)};
}

void FormCodeWriter::writeValue(const FormControl& control, std::string_view key,
                                const std::string& valueText) {
    if (!control.sourceLine) return;
    if (auto edit = valueEdit(control, key, valueText)) {
        applyEdits({*edit});
        return;
    }
    insertControlProperty(control, std::string(key), valueText);
}

// Separators and flexible spaces become bare strings, and every other type a dictionary. Name,
// Label, Icon and Type are written even when empty; Placeholder appears only when it has text.
std::string FormCodeWriter::toolbarItemsText(const std::vector<ToolbarItemDef>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ToolbarItemDef& item = items[i];
        if (i) out += ", ";
        if (equalsIgnoringCase(item.type, "separator")) {
            out += "\"Separator\"";
        } else if (equalsIgnoringCase(item.type, "flexibleSpace")) {
            out += "\"FlexibleSpace\"";
        } else {
            out += "{\"Name\": " + quote(item.name) + ", \"Label\": " + quote(item.label) +
                   ", \"Icon\": " + quote(item.icon) + ", \"Type\": " + quote(item.type);
            if (!item.placeholder.empty()) out += ", \"Placeholder\": " + quote(item.placeholder);
            out += "}";
        }
    }
    return out + "]";
}

// A negative blur becomes 0 while the offsets keep their sign, since a shadow may fall to either
// side. Values that are not finite become 0, as they have no form in the source.
std::string FormCodeWriter::shadowText(const FormControl& control) {
    // All four entries: a running window takes an absent blur as no shadow at all.
    return "{\"Blur\": " + numberText(std::max(0.0, finiteOrZero(control.shadowBlur))) +
           ", \"OffsetX\": " + numberText(finiteOrZero(control.shadowOffsetX)) +
           ", \"OffsetY\": " + numberText(finiteOrZero(control.shadowOffsetY)) +
           ", \"Color\": " + colorText(control.shadowColor) + "}";
}

std::string FormCodeWriter::gradientText(const FormControl& control) {
    std::vector<std::string> entries;
    if (!control.gradientFrom.empty()) entries.push_back("\"From\": " + colorText(control.gradientFrom));
    if (!control.gradientTo.empty()) entries.push_back("\"To\": " + colorText(control.gradientTo));
    // Vertical is left out of the text. With no colours set either, the result is {}.
    if (control.gradientDirection != "Vertical")
        entries.push_back("\"Direction\": " + quote(control.gradientDirection));
    std::string out = "{";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += (i ? ", " : "") + entries[i];
    return out + "}";
}

// Takes the values from the control itself, so they have to be set on it before the call; the same
// holds for the gradient.
void FormCodeWriter::setControlShadow(const FormControl& control) {
    writeValue(control, "Shadow", shadowText(control));
}

void FormCodeWriter::setControlGradient(const FormControl& control) {
    writeValue(control, "Gradient", gradientText(control));
}

void FormCodeWriter::updateToolbarItems(const FormControl& control,
                                        const std::vector<ToolbarItemDef>& items) {
    writeValue(control, "Items", toolbarItemsText(items));
}

namespace {

// Properties that a running window reads from the Add call's options, not from a statement before Show.
struct OptionProperty {
    std::string_view name;
    // Compared as text with the value to be written. An equal value removes the entry, because
    // leaving it out means the same. "True" as the default also marks the property as a yes/no
    // value.
    std::string_view defaultValue;
};
constexpr OptionProperty kOptionProperties[] = {
    {"Enabled", "True"}, {"Visible", "True"}, {"BorderWidth", "0"}, {"CornerRadius", "0"}};

} // namespace

// Collects the removals of lines such as win.GetControl("Ok").Visible = False without applying
// them, so that the caller can join them with its edit of the Add call. An empty result can also
// mean that the call is outdated.
std::vector<FormCodeWriter::Edit> FormCodeWriter::controlLineRemovals(const FormControl& control,
                                                                      std::string_view property) const {
    std::vector<Edit> removals;
    const auto form = state.currentForm();
    const auto call = addCallSpan(control);
    if (!form || !form->sourceVarName || !call) return removals;
    const std::string& source = state.currentFileContent();
    if (form->sourceExtent.end() > source.size()) return removals;
    const FormCodeText text(source);
    // The pattern ends at the "="; the value's end is found by hand below, since a string may hold
    // a ":" that does not end the statement.
    const FormPattern line(R"re(\b)re" + escapePattern(*form->sourceVarName) + R"re(\.GetControl\(\s*")re" +
                           escapePattern(control.name) + R"re("\s*\)\.)re" + escapePattern(property) +
                           R"re(\s*=)re");
    const icu::UnicodeString& u = text.utf16();
    for (const FormMatch& m : line.findAll(text, text.position(form->sourceExtent.offset),
                                           text.position(form->sourceExtent.end()))) {
        // The extent may take in code of another body, where the same variable need not be this
        // window.
        if (!runsWithWindow(text, m.start)) continue;
        // The value runs to the statement's end: a ":" before the next statement, a comment or the line
        // end, strings passed over whole. A comment alone after it goes with it.
        int32_t end = m.end, i = m.end;
        for (; i < u.length() && u.charAt(i) != u'\n' && u.charAt(i) != u':'; ++i) {
            // A masked stretch is a string or a comment. A comment ends the value. A string is
            // skipped to its last character and the loop's own step leaves it, so the ":" in "a:b"
            // is not seen.
            if (auto until = text.maskedUntil(i)) {
                if (!text.stringLiteralAt(i)) break;
                i = *until - 1;
                end = *until;
            } else if (!u_isWhitespace(u.charAt(i))) {
                end = i + 1;
            }
        }
        // Only a designed value goes: a literal. A value the program works out (a sum, a variable, an
        // interpolated text) is the program's own logic and stays.
        int32_t valueStart = m.end;
        while (valueStart < end && u_isWhitespace(u.charAt(valueStart)))
            ++valueStart;
        const auto literal = text.stringLiteralAt(valueStart);
        // A string counts only if it is the whole value. In "Save " + name the literal ends before
        // the value does, so the statement stays.
        if (!(literal && literal->end == end)) {
            const std::string value = text.slice(valueStart, end);
            std::string lower = value;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            const bool number = !value.empty() && value.find_first_not_of("+-0123456789.") == std::string::npos &&
                                value.find_first_of("0123456789") != std::string::npos;
            if (lower != "true" && lower != "false" && !number) continue;
        }
        if (i < u.length() && u.charAt(i) != u'\n' && u.charAt(i) != u':') {
            end = i;
            while (end < u.length() && u.charAt(end) != u'\n')
                ++end;
        }
        SourceSpan span{text.byteOffset(m.start), text.byteOffset(end) - text.byteOffset(m.start)};
        // On a "\r\n" text a removed comment reaches up to the "\r", which belongs to the line
        // break and not to the statement.
        if (span.length > 0 && source[span.end() - 1] == '\r') --span.length;
        const SourceSpan removal = removalSpan(source, span);
        // The Add call is edited in the same step; a statement sharing its line stays rather than overlap.
        if (removal.offset < call->end() && call->offset < removal.end()) continue;
        removals.push_back(Edit{removal, ""});
    }
    return removals;
}

// Handles two kinds of property. Those in kOptionProperties go into the options of the Add call,
// and leftover GetControl lines for them are removed. All others are a statement of their own,
// replaced where one is recorded and otherwise added below the Add call.
void FormCodeWriter::writeControlLine(const FormControl& control, const std::string& property,
                                      const std::string& valueText) {
    const auto form = state.currentForm();
    if (!form || !form->sourceVarName) return;
    const std::string& source = state.currentFileContent();
    const std::string& var = *form->sourceVarName;
    const auto existing = control.propertySpans.find(property);
    const bool hasLine = existing != control.propertySpans.end() && existing->second.end() <= source.size();

    for (const OptionProperty& option : kOptionProperties) {
        if (option.name != property) continue;
        // Without its Add call where the model says, the value has nowhere to go: nothing changes.
        if (!addCallSpan(control)) return;
        std::vector<Edit> edits;
        const bool isBool = option.defaultValue == "True";
        // Setting Enabled to True removes the entry; setting it to False changes the entry, or
        // adds it in the next step if there was none.
        std::optional<Edit> entry =
            valueText == option.defaultValue
                ? removeEntryEdit(control, property)
                : entryEdit(control, property, isBool ? kBoolValue : kNumberValue, valueText);
        // The second condition is needed because a missing edit for a default value just means
        // that no entry was there to remove.
        if (!entry && valueText != option.defaultValue) entry = insertEntryEdit(control, property, valueText);
        if (entry) edits.push_back(*entry);
        // Every statement of this window that sets the property through GetControl goes, so that the
        // option holds the value alone.
        for (Edit& removal : controlLineRemovals(control, property))
            edits.push_back(std::move(removal));
        // One step for all: the removal spans would no longer fit if the Add call were changed and
        // the forms read first.
        if (!edits.empty()) applyEdits(std::move(edits));
        return;
    }

    const std::string statement =
        var + ".GetControl(" + quote(control.name) + ")." + property + " = " + valueText;
    if (hasLine) {
        // Only while the recorded span still holds an assignment of this property.
        const icu::UnicodeString old = utf16(spanText(source, existing->second));
        // Accepts both a plain variable and a GetControl call in front of the property; the
        // GetControl form replaces either. If the check fails nothing is written, so the text does
        // not end up with two assignments.
        const FormPattern check(R"re(\w+(?:\.GetControl\(\s*"(?:[^"\\\n]|\\.)*"\s*\))?\.)re" +
                                escapePattern(property) + R"re(\s*=[\s\S]*)re");
        if (check.matchesExactly(old, 0, old.length())) applyEdits({Edit{existing->second, statement}});
        return;
    }
    auto span = addCallSpan(control);
    if (!span) return;
    const LineIndex lines(source);
    // Goes below the last line of the Add call, because GetControl can find the control only after
    // it has been added. The indentation follows the call's first line.
    insertSourceLine(lines.lineOf(span->end() - 1),
                     indentationOfLine(lines.lineOf(span->offset)) + statement);
}

void FormCodeWriter::setControlLineBool(const FormControl& control, const std::string& property, bool value) {
    writeControlLine(control, property, boolText(value));
}

void FormCodeWriter::setControlLineString(const FormControl& control, const std::string& property,
                                          const std::string& text) {
    writeControlLine(control, property, quote(text));
}

void FormCodeWriter::setControlLineNumber(const FormControl& control, const std::string& property,
                                          std::int64_t value) {
    writeControlLine(control, property, integerText(value));
}

} // namespace tolvarine
