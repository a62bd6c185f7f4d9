#include "forms/model/FormCodeReader.h"

#include "forms/model/FormCodePatterns.h"
#include "forms/model/FormCodeText.h"
#include "language/syntax/Parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unicode/uchar.h>

namespace tolvarine {

namespace {

struct ColorName {
    std::string_view name;
    std::string_view hex;
};

constexpr ColorName kColorNames[] = {
    {"red", "#FF0000"},   {"green", "#00FF00"},  {"blue", "#0000FF"},   {"black", "#000000"},
    {"white", "#FFFFFF"}, {"yellow", "#FFFF00"}, {"orange", "#FF8000"}, {"purple", "#800080"},
    {"cyan", "#00FFFF"},  {"gray", "#808080"},   {"grey", "#808080"},   {"pink", "#FF69B4"},
    {"brown", "#8B4513"},
};

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::optional<std::int64_t> readInteger(std::string_view digits) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

std::optional<double> readDecimal(std::string_view digits) {
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// A whole value that reads as a floating-point number: optional sign, point and exponent.
std::optional<double> readNumberValue(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (text.find_first_of("xXpP") != std::string_view::npos) return std::nullopt;
    auto value = readDecimal(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool isTrueWord(std::string_view text) {
    return asciiLower(text) == "true";
}

// The span of capture `group`, as text.
std::string capture(const FormCodeText& text, const FormMatch& m, int group) {
    return m.has(group) ? text.slice(m.groupStart(group), m.groupEnd(group)) : std::string();
}

// A quoted capture whose opening quote stands just before it: the lexer's decoded contents.
std::string quoted(const FormCodeText& text, const FormMatch& m, int group) {
    if (!m.has(group)) return {};
    if (auto literal = text.stringLiteralAt(m.groupStart(group) - 1)) return literal->contents;
    return capture(text, m, group);
}

SourceSpan spanOf(const FormCodeText& text, int32_t from, int32_t to) {
    const std::size_t a = text.byteOffset(from);
    return SourceSpan{a, text.byteOffset(to) - a};
}

// Where the closing bracket of the one at `open` stands; string literals are passed over whole.
std::optional<int32_t> closingBracket(const FormCodeText& text, int32_t open, int32_t limit, char16_t opening,
                                      char16_t closing) {
    int depth = 0;
    const icu::UnicodeString& u = text.utf16();
    for (int32_t i = open; i < limit; ++i) {
        const char16_t c = u.charAt(i);
        if (c == u'"') {
            if (auto literal = text.stringLiteralAt(i)) {
                i = literal->end - 1;
                continue;
            }
        }
        if (c == opening) ++depth;
        if (c == closing && --depth == 0) return i;
    }
    return std::nullopt;
}

std::optional<int32_t> findIgnoringCase(const icu::UnicodeString& u, const icu::UnicodeString& what,
                                        int32_t from, int32_t to) {
    for (int32_t i = from; i + what.length() <= to; ++i)
        if (u.caseCompare(i, what.length(), what, U_FOLD_CASE_DEFAULT) == 0) return i;
    return std::nullopt;
}

std::optional<int32_t> findChar(const icu::UnicodeString& u, char16_t c, int32_t from, int32_t to) {
    const int32_t at = u.indexOf(c, from, std::max(0, to - from));
    if (at < 0) return std::nullopt;
    return at;
}

std::vector<std::string> stringList(const FormCodeText& text, int32_t from, int32_t to) {
    std::vector<std::string> out;
    for (const FormMatch& m : patterns().quotedText.findAll(text, from, to, false))
        out.push_back(quoted(text, m, 1));
    return out;
}

std::vector<std::vector<std::string>> tableRows(const FormCodeText& text, int32_t from, int32_t to) {
    std::vector<std::vector<std::string>> rows;
    if (from >= to || text.utf16().charAt(from) != u'[') return rows;
    for (const FormMatch& m : patterns().tableRow.findAll(text, from + 1, to, false))
        rows.push_back(stringList(text, m.groupStart(1), m.groupEnd(1)));
    return rows;
}

// The dictionaries nested in the one at `from`, each from its "{" to its "}"; one left open runs to `to`.
// String literals are passed over whole.
std::vector<std::pair<int32_t, int32_t>> nestedDictionaries(const FormCodeText& text, int32_t from,
                                                            int32_t to) {
    std::vector<std::pair<int32_t, int32_t>> nested;
    const icu::UnicodeString& u = text.utf16();
    for (int32_t i = from + 1; i < to; ++i) {
        const char16_t c = u.charAt(i);
        if (c == u'"') {
            if (auto literal = text.stringLiteralAt(i)) i = literal->end - 1;
            continue;
        }
        if (c != u'{') continue;
        auto close = closingBracket(text, i, to, u'{', u'}');
        const int32_t end = close ? *close : to;
        nested.emplace_back(i, end);
        i = end;
    }
    return nested;
}

std::vector<ToolbarItemDef> toolbarItems(const FormCodeText& text, int32_t from, int32_t to) {
    const FormCodePatterns& p = patterns();
    std::vector<std::pair<int32_t, ToolbarItemDef>> found;
    // An item dictionary runs to its own "}": a brace inside a quoted label is part of the label. One left
    // open is no item.
    std::vector<std::pair<int32_t, int32_t>> dictionaries;
    for (const auto& [open, close] : nestedDictionaries(text, from - 1, to))
        if (close < to) dictionaries.emplace_back(open, close + 1);
    for (const auto& dictionary : dictionaries) {
        auto field = [&](const FormPattern& pattern, std::string fallback) {
            auto m = pattern.findFirst(text, dictionary.first, dictionary.second, false);
            return m ? quoted(text, *m, 1) : fallback;
        };
        found.emplace_back(dictionary.first,
                           ToolbarItemDef::make(field(p.toolbarName, "item"), field(p.toolbarLabel, ""),
                                                field(p.toolbarIcon, ""), field(p.toolbarType, "button"),
                                                field(p.toolbarPlaceholder, "")));
    }
    for (const FormMatch& m : p.toolbarMarker.findAll(text, from, to, false)) {
        // A "Separator" inside an item dictionary is that item's name or label, not an item of its own.
        auto after = std::upper_bound(dictionaries.begin(), dictionaries.end(), m.start,
                                      [](int32_t at, const auto& range) { return at < range.first; });
        if (after != dictionaries.begin() && m.start < std::prev(after)->second) continue;
        const std::string kind =
            asciiLower(capture(text, m, 1)) == "flexiblespace" ? "flexibleSpace" : "separator";
        found.emplace_back(m.start, ToolbarItemDef::make(kind, "", "", kind, ""));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ToolbarItemDef> items;
    for (auto& [at, item] : found)
        items.push_back(std::move(item));
    return items;
}

// The colour of an entry: a `Color.FromHex` text, else a colour name of the table.
std::optional<std::string> entryColor(const FormCodeText& text, const FormMatch& m, int hexGroup,
                                      int nameGroup) {
    if (m.has(hexGroup)) return capture(text, m, hexGroup);
    if (m.has(nameGroup)) return FormCodeReader::colorHexFromName(capture(text, m, nameGroup));
    return std::nullopt;
}

// Shadow and Gradient: a nested dictionary under their key.
void applyNested(const FormCodeText& text, int32_t from, int32_t to, FormControl& control, bool shadow) {
    const icu::UnicodeString& u = text.utf16();
    const auto key = shadow ? icu::UnicodeString(u"\"Shadow\"") : icu::UnicodeString(u"\"Gradient\"");
    auto keyAt = findIgnoringCase(u, key, from, to);
    if (!keyAt) return;
    auto open = findChar(u, u'{', *keyAt + key.length(), to);
    if (!open) return;
    auto close = FormCodeReader::matchingBracketOffset(
        std::u16string_view(reinterpret_cast<const char16_t*>(u.getBuffer()) + *open,
                            std::size_t(to - *open)),
        u'{', u'}');
    if (!close) return;
    const int32_t end = *open + int32_t(*close);
    const FormCodePatterns& p = patterns();
    if (shadow) {
        control.shadowEnabled = true;
        for (const FormMatch& m : p.shadowEntry.findAll(text, *open + 1, end, false)) {
            const std::string k = asciiLower(capture(text, m, 1));
            if (k == "color") {
                if (auto color = entryColor(text, m, 3, 4)) control.shadowColor = *color;
                continue;
            }
            auto number = m.has(2) ? readDecimal(capture(text, m, 2)) : std::nullopt;
            if (!number) continue;
            if (k == "blur" && *number >= 0) control.shadowBlur = *number;
            if (k == "offsetx") control.shadowOffsetX = *number;
            if (k == "offsety") control.shadowOffsetY = *number;
        }
    } else {
        control.gradientEnabled = true;
        for (const FormMatch& m : p.gradientEntry.findAll(text, *open + 1, end, false)) {
            const std::string k = asciiLower(capture(text, m, 1));
            if (k == "direction" && m.has(2)) control.gradientDirection = quoted(text, m, 2);
            if (k == "from" || k == "to") {
                if (auto color = entryColor(text, m, 3, 4))
                    (k == "from" ? control.gradientFrom : control.gradientTo) = *color;
            }
        }
    }
}

// Style: the button, date-picker and toolbar styles by name; any other text names a text style.
void applyStyle(FormControl& control, const std::string& style) {
    auto among = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), style) != names.end();
    };
    if (control.type == FormControlType::Button && among({"Standard", "Primary", "Destructive", "Link"}))
        control.buttonStyle = style;
    else if (control.type == FormControlType::DatePicker && among({"Compact", "Calendar"}))
        control.datePickerStyle = style;
    else if (control.type == FormControlType::Toolbar && among({"unified", "unifiedCompact", "expanded"}))
        control.toolbarStyle = style;
    else
        control.formStyle = style;
}

constexpr std::string_view kEventKeys[] = {"onclick",     "onchange",     "ondoubleclick", "onfocus",
                                           "onblur",      "onrightclick", "onselect",      "onmousemove",
                                           "onmousedown", "onmousedrag",  "onmouseup",     "onpaint"};

// A list value: the key's first occurrence, the first "[" after it and its closing "]".
std::optional<std::pair<int32_t, int32_t>> listAfterKey(const FormCodeText& text, std::u16string_view key,
                                                        int32_t from, int32_t to) {
    const icu::UnicodeString& u = text.utf16();
    auto keyAt = findIgnoringCase(u, icu::UnicodeString(key.data(), int32_t(key.size())), from, to);
    if (!keyAt) return std::nullopt;
    auto open = findChar(u, u'[', *keyAt + int32_t(key.size()), to);
    if (!open) return std::nullopt;
    auto close = closingBracket(text, *open, to, u'[', u']');
    if (!close) return std::nullopt;
    return std::pair{*open, *close};
}

void applyEntry(const FormCodeText& text, const FormMatch& m, int32_t from, int32_t to,
                FormControl& control) {
    const std::string key = asciiLower(capture(text, m, 1));
    const bool isText = m.has(2), isNumber = m.has(3), isBool = m.has(4), isList = m.has(8);
    const FormControlType kind = control.type;

    if (isText) {
        const std::string value = quoted(text, m, 2);
        if (key == "text")
            control.text = value;
        else if (key == "image")
            control.imagePath = control.text = value;
        else if (key == "systemimage")
            control.systemImage = value;
        else if (key == "placeholder")
            control.placeholder = value;
        else if (key == "position") {
            if (kind == FormControlType::TabControl) control.tabPosition = value;
        } else if (key == "mode") {
            if (kind == FormControlType::DatePicker) control.datePickerMode = value;
        } else if (key == "style")
            applyStyle(control, value);
        else if (key == "buttonstyle")
            control.buttonStyle = value;
        else if (key == "buttonaction")
            control.buttonAction = value;
        else if (key == "icon")
            control.buttonIcon = value;
        else if (key == "pin")
            control.pin = value;
        return;
    }
    if (isNumber) {
        const std::string digits = capture(text, m, 3);
        // Only a scale's own numbers take a sign; a negative position, size, stroke or radius is no value.
        if (digits.front() == '-' && key != "value" && key != "min" && key != "max") return;
        if (key == "tab" || key == "selectedtab") {
            auto whole = readInteger(digits);
            if (!whole) return;
            if (key == "tab")
                control.tabIndex = *whole;
            else if (kind == FormControlType::TabControl)
                control.selectedTab = *whole;
            return;
        }
        auto number = readDecimal(digits);
        if (!number) return;
        const double v = *number;
        static const std::map<std::string, double FormControl::*, std::less<>> numberFields = {
            {"width", &FormControl::width},
            {"height", &FormControl::height},
            {"value", &FormControl::value},
            {"min", &FormControl::minValue},
            {"max", &FormControl::maxValue},
            {"fontsize", &FormControl::fontSize},
            {"borderwidth", &FormControl::strokeWidth},
            {"cornerradius", &FormControl::cornerRadius},
            {"opacity", &FormControl::opacity},
            {"tox", &FormControl::toX},
            {"toy", &FormControl::toY},
            {"linewidth", &FormControl::lineWidth},
        };
        if (key == "radius") {
            control.radius = v;
            control.width = control.height = 2 * v;
        } else if (auto field = numberFields.find(key); field != numberFields.end()) {
            control.*(field->second) = v;
        }
        return;
    }
    if (isBool) {
        const bool v = isTrueWord(capture(text, m, 4));
        static const std::map<std::string, bool FormControl::*, std::less<>> boolFields = {
            {"fontbold", &FormControl::fontBold},
            {"editable", &FormControl::tableEditable},
            {"scaletofit", &FormControl::scaleToFit},
            {"password", &FormControl::isPassword},
            {"hasheaders", &FormControl::tableHasHeaders},
            {"enabled", &FormControl::enabled},
            {"visible", &FormControl::visible},
        };
        if (key == "checked" || (key == "selected" && kind != FormControlType::Button))
            control.value = v ? 1 : 0;
        else if (key == "selected")
            control.buttonSelected = v;
        else if (auto field = boolFields.find(key); field != boolFields.end())
            control.*(field->second) = v;
        return;
    }
    if (auto color = entryColor(text, m, 5, 6)) {
        if (key == "backgroundcolor")
            control.backgroundColor = *color;
        else if (key == "fillcolor")
            control.fillColor = *color;
        else if (key == "bordercolor")
            control.strokeColor = *color;
        else if (key == "color")
            control.lineColor = *color;
        return;
    }
    if (isList) {
        if (key == "items" || key == "tabs") {
            auto list = listAfterKey(text, key == "items" ? u"\"Items\"" : u"\"Tabs\"", from, to);
            if (!list) return;
            if (key == "tabs")
                control.tabs = stringList(text, list->first + 1, list->second);
            else if (kind == FormControlType::Toolbar)
                control.toolbarItems = toolbarItems(text, list->first + 1, list->second);
            else
                control.items = stringList(text, list->first + 1, list->second);
        } else if (key == "data") {
            if (auto list = listAfterKey(text, u"\"Data\"", from, to))
                control.tableData = tableRows(text, list->first, list->second + 1);
        }
        return;
    }
    if (m.has(7) && std::find(std::begin(kEventKeys), std::end(kEventKeys), key) != std::end(kEventKeys)) {
        const std::string written = capture(text, m, 1);
        const std::string event = written.rfind("On", 0) == 0 ? written : "On" + written.substr(2);
        control.eventHandlers[event] = capture(text, m, 7);
    }
}

// Trims blanks of any width and line-break characters from both ends.
std::pair<int32_t, int32_t> trimmed(const icu::UnicodeString& u, int32_t from, int32_t to) {
    while (from < to && u_isWhitespace(u.charAt(from)))
        ++from;
    while (to > from && u_isWhitespace(u.charAt(to - 1)))
        --to;
    return {from, to};
}

struct Assignment {
    std::string property;
    std::string value;
    std::int64_t line = 0;
    SourceSpan span;
};

// An assignment whose value is a literal: a string literal (decoded), a number or True/False, alone up to
// the statement's end (a ":", a comment or the line end). Any other value (an interpolated text, a sum, a
// variable) is worked out only at run time: it is no designed value, so the designer keeps the Add call's.
std::optional<Assignment> readAssignment(const FormCodeText& text, const FormMatch& m, int propertyGroup,
                                         int valueGroup) {
    const icu::UnicodeString& u = text.utf16();
    Assignment a;
    a.property = capture(text, m, propertyGroup);
    a.line = text.lineOf(m.start);
    const int32_t valueStart = m.has(valueGroup) ? m.groupStart(valueGroup) : m.end;
    // The statement's end from `from`: strings passed over whole.
    auto statementEnd = [&](int32_t from) {
        int32_t i = from;
        while (i < u.length() && u.charAt(i) != u'\n' && u.charAt(i) != u':') {
            if (text.commentStartIn(i, i + 1)) break;
            if (auto until = text.maskedUntil(i)) {
                i = *until;
            } else {
                ++i;
            }
        }
        return i;
    };
    auto blank = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i)
            if (!u_isWhitespace(u.charAt(i))) return false;
        return true;
    };
    int32_t end = valueStart;
    auto literal = valueStart > 0 ? text.stringLiteralAt(valueStart - 1) : std::nullopt;
    if (literal && u.charAt(valueStart - 1) == u'"') {
        if (!blank(literal->end, statementEnd(literal->end))) return std::nullopt;
        a.value = literal->contents;
        end = literal->end;
    } else {
        auto [f, t] = trimmed(u, valueStart, statementEnd(valueStart));
        a.value = text.slice(f, t);
        const std::string lower = asciiLower(a.value);
        if (lower != "true" && lower != "false" && !readNumberValue(a.value)) return std::nullopt;
        end = t;
    }
    a.span = spanOf(text, m.start, end);
    return a;
}

void recordAssignment(const Assignment& a, FormControl& control) {
    control.propertyLines[a.property] = a.line;
    control.propertySpans[a.property] = a.span;
    FormCodeReader::applyPropertyAssignment(a.property, a.value, control);
}

// A window's stretch [from, to) runs from its window statement to the next window statement. Its
// variable holds it on to `held`: the run adds the controls of every Add call on it up to there, also
// after the statements of other windows.
struct WindowExtent {
    std::string var;
    int32_t from = 0;
    int32_t to = 0;
    int32_t held = 0;
    // The Function, Sub or Class body the window statement stands in (-1: none). A statement in any
    // other body runs only when that is called, after the window opened, so it is no designed value.
    int body = -1;

    bool runsWithWindow(const FormCodeText& text, int32_t position) const {
        return text.bodyAt(position) == body;
    }
};

void parseControls(const FormCodeText& text, const WindowExtent& extent, FormDefinition& form) {
    const FormCodePatterns& p = patterns();
    // An Add call in a handler's body or in a block adds its control only when that runs: no designed
    // control, as a property statement there is no designed value.
    std::vector<FormMatch> adds = findAddCalls(text, extent.from, extent.to);
    std::erase_if(adds, [&](const FormMatch& m) { return !extent.runsWithWindow(text, m.start); });
    // The first binding in the extent of each kind and name, on this window's variable.
    std::map<std::string, std::string> firstBinding;
    for (const FormMatch& b : p.binding.findAll(text, extent.from, extent.to))
        if (equalsIgnoringCase(capture(text, b, 2), extent.var))
            firstBinding.try_emplace(foldCase(capture(text, b, 3)) + '\n' + foldCase(capture(text, b, 4)),
                                     capture(text, b, 1));

    auto makeControl = [&](const FormMatch& m, bool onTabPage) {
        const FormControlType kind = *FormCodeReader::controlTypeFromName(capture(text, m, 2));
        const double x = double(readInteger(capture(text, m, 4)).value_or(0));
        const double y = double(readInteger(capture(text, m, 5)).value_or(0));
        auto control = std::make_shared<FormControl>(kind, capture(text, m, 3), x, y);
        control->takeAbsentOptions(onTabPage);
        control->sourceLine = text.lineOf(m.start);
        control->sourceSpan = spanOf(text, m.start, m.end);
        return control;
    };

    // Control variables, by control name (folded); a later control of the same name wins.
    std::map<std::string, std::string> controlVariables;
    std::vector<std::pair<std::string, std::string>> tabVariables; // variable, tab control name
    auto addTopLevel = [&](const FormMatch& m) {
        auto control = makeControl(m, false);
        if (m.has(6)) FormCodeReader::applyControlOptions(text, m.groupStart(6), m.groupEnd(6), *control);
        form.controls.push_back(control);
        const std::string bindingKey = foldCase(capture(text, m, 2)) + '\n' + foldCase(control->name);
        if (auto b = firstBinding.find(bindingKey); b != firstBinding.end())
            controlVariables[foldCase(control->name)] = b->second;
    };
    for (const FormMatch& m : adds)
        if (equalsIgnoringCase(capture(text, m, 1), extent.var)) addTopLevel(m);
    if (extent.held > extent.to) {
        std::vector<FormMatch> later = findAddCallsOn(text, extent.var, extent.to, extent.held);
        std::erase_if(later, [&](const FormMatch& m) { return !extent.runsWithWindow(text, m.start); });
        // A binding of a later call stands on the call's own line.
        const icu::UnicodeString& u = text.utf16();
        for (const FormMatch& m : later) {
            const int32_t lineStart = u.lastIndexOf(u'\n', 0, m.start) + 1;
            for (const FormMatch& b : p.binding.findAll(text, lineStart, m.end))
                if (b.groupStart(2) == m.start)
                    firstBinding.try_emplace(foldCase(capture(text, b, 3)) + '\n' + foldCase(capture(text, b, 4)),
                                             capture(text, b, 1));
            addTopLevel(m);
        }
    }
    for (const auto& control : form.controls) {
        if (control->type != FormControlType::TabControl) continue;
        auto variable = controlVariables.find(foldCase(control->name));
        if (variable == controlVariables.end()) continue;
        std::erase_if(tabVariables,
                      [&](const auto& t) { return equalsIgnoringCase(t.first, variable->second); });
        tabVariables.emplace_back(variable->second, control->name);
    }
    for (const auto& [variable, tabName] : tabVariables) {
        for (const FormMatch& m : adds) {
            if (!equalsIgnoringCase(capture(text, m, 1), variable)) continue;
            const FormControlType kind = *FormCodeReader::controlTypeFromName(capture(text, m, 2));
            if (!hasTabPageBuilder(kind) && kind != FormControlType::GroupBox) continue;
            auto control = makeControl(m, true);
            control->tabParent = tabName;
            control->tabIndex = 0;
            if (m.has(6)) FormCodeReader::applyControlOptions(text, m.groupStart(6), m.groupEnd(6), *control);
            form.controls.push_back(control);
        }
    }

    // Property assignments, gathered once per window and applied per control.
    std::map<std::string, std::vector<Assignment>> throughWindow; // folded control name
    for (const FormMatch& m : p.getControlAssignment.findAll(text, extent.from, extent.to))
        if (equalsIgnoringCase(capture(text, m, 1), extent.var) && extent.runsWithWindow(text, m.start))
            if (auto a = readAssignment(text, m, 3, 4)) throughWindow[foldCase(capture(text, m, 2))].push_back(*a);
    std::map<std::string, std::vector<Assignment>> throughName; // folded receiver
    for (const FormMatch& m : p.referenceAssignment.findAll(text, extent.from, extent.to))
        if (extent.runsWithWindow(text, m.start))
            if (auto a = readAssignment(text, m, 2, 3)) throughName[foldCase(capture(text, m, 1))].push_back(*a);

    for (const auto& control : form.controls) {
        const std::string name = foldCase(control->name);
        auto apply = [&](const std::map<std::string, std::vector<Assignment>>& all, const std::string& key) {
            if (auto found = all.find(key); found != all.end())
                for (const Assignment& a : found->second)
                    recordAssignment(a, *control);
        };
        apply(throughWindow, name);
        apply(throughName, name);
        if (control->tabParent.empty()) {
            if (auto variable = controlVariables.find(name); variable != controlVariables.end())
                apply(throughName, foldCase(variable->second));
        }
    }
}

void parseWindowProperties(const FormCodeText& text, const WindowExtent& extent, FormDefinition& form) {
    const FormCodePatterns& p = patterns();
    auto ours = [&](const FormMatch& m) {
        return equalsIgnoringCase(capture(text, m, 1), extent.var) && extent.runsWithWindow(text, m.start);
    };
    auto record = [&](const std::string& name, const FormMatch& m) {
        form.windowPropertyLines[name] = text.lineOf(m.start);
        form.windowPropertySpans[name] = spanOf(text, m.start, m.end);
    };
    // A property set twice runs with the later value, so the designer shows and edits the later statement.
    auto last = [&](const std::vector<FormMatch>& all, auto&& wanted) -> const FormMatch* {
        const FormMatch* found = nullptr;
        for (const FormMatch& m : all)
            if (ours(m) && wanted(m)) found = &m;
        return found;
    };
    auto any = [](const FormMatch&) { return true; };
    struct Flag {
        std::string_view name;
        bool FormDefinition::*field;
    };
    static constexpr Flag kFlags[] = {
        {"Resizable", &FormDefinition::resizable},     {"Minimizable", &FormDefinition::minimizable},
        {"Maximizable", &FormDefinition::maximizable}, {"CloseButton", &FormDefinition::showCloseButton},
        {"Movable", &FormDefinition::movable},         {"AlwaysOnTop", &FormDefinition::alwaysOnTop},
    };
    const auto flagMatches = p.windowFlag.findAll(text, extent.from, extent.to);
    for (const Flag& flag : kFlags) {
        auto named = [&](const FormMatch& m) { return equalsIgnoringCase(capture(text, m, 2), flag.name); };
        if (const FormMatch* m = last(flagMatches, named)) {
            form.*(flag.field) = isTrueWord(capture(text, *m, 3));
            record(std::string(flag.name), *m);
        }
    }
    const auto backgrounds = p.windowBackground.findAll(text, extent.from, extent.to);
    if (const FormMatch* m = last(backgrounds, any)) {
        if (auto color = entryColor(text, *m, 2, 3)) form.backgroundColor = *color;
        record("BackgroundColor", *m);
    }
    const auto opacities = p.windowOpacity.findAll(text, extent.from, extent.to);
    if (const FormMatch* m = last(opacities, any)) {
        if (auto value = readDecimal(capture(text, *m, 2))) form.opacity = *value;
        record("Opacity", *m);
    }
    const auto handlerMatches = p.windowHandler.findAll(text, extent.from, extent.to);
    for (std::string_view event : {"OnLoad", "OnClose", "OnResize"}) {
        auto named = [&](const FormMatch& m) { return equalsIgnoringCase(capture(text, m, 2), event); };
        if (const FormMatch* m = last(handlerMatches, named)) {
            form.windowEventHandlers[std::string(event)] = capture(text, *m, 3);
            record(std::string(event), *m);
        }
    }
}

} // namespace

std::optional<std::int64_t> FormCodeReader::errorLine(std::string_view source) {
    std::optional<std::int64_t> line;
    const FormCodeText text(source);
    if (auto open = text.unclosedLiteralIn(0, text.length())) line = text.lineOf(*open);
    try {
        Parser::parseSource(source);
    } catch (const ParseError& error) {
        if (error.line > 0) line = std::min(line.value_or(error.line), error.line);
    }
    return line;
}

std::optional<FormControlType> FormCodeReader::controlTypeFromName(std::string_view name) {
    const std::string lower = asciiLower(name);
    if (lower == "imageview") return FormControlType::Canvas;
    for (const FormControlTypeInfo& info : kFormControlTypes)
        if (asciiLower(info.rawValue) == lower) return info.type;
    return std::nullopt;
}

std::optional<std::string> FormCodeReader::colorHexFromName(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    const std::string lower = asciiLower(*name);
    for (const ColorName& c : kColorNames)
        if (c.name == lower) return std::string(c.hex);
    return std::nullopt;
}

std::optional<std::size_t> FormCodeReader::matchingBracketOffset(std::u16string_view text, char16_t open,
                                                                 char16_t close) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == open) ++depth;
        if (text[i] == close && --depth == 0) return i;
    }
    return std::nullopt;
}

void FormCodeReader::applyControlOptions(const FormCodeText& text, int32_t from, int32_t to,
                                         FormControl& control) {
    const auto nested = nestedDictionaries(text, from, to);
    std::vector<std::string> listsRead;
    for (const FormMatch& m : patterns().optionEntry.findAll(text, from, to, false)) {
        // Entries of a Shadow, Gradient or toolbar-item dictionary belong to that dictionary only.
        auto after = std::upper_bound(nested.begin(), nested.end(), m.start,
                                      [](int32_t p, const auto& range) { return p < range.first; });
        const bool inNested = after != nested.begin() && m.start < std::prev(after)->second;
        if (inNested) continue;
        // A list key finds its first list however often it is met, so one reading serves.
        if (m.has(8)) {
            const std::string key = asciiLower(capture(text, m, 1));
            if (std::find(listsRead.begin(), listsRead.end(), key) != listsRead.end()) continue;
            listsRead.push_back(key);
        }
        applyEntry(text, m, from, to, control);
    }
    applyNested(text, from, to, control, true);
    applyNested(text, from, to, control, false);
    // A line is drawn from X to "ToX" with a stroke of "LineWidth"; the designer shows that as its size.
    if (control.type == FormControlType::Line) {
        const icu::UnicodeString& u = text.utf16();
        if (findIgnoringCase(u, u"\"ToX\"", from, to)) control.width = std::abs(control.toX - control.x);
        if (findIgnoringCase(u, u"\"LineWidth\"", from, to)) control.height = control.lineWidth;
    }
}

void FormCodeReader::applyControlOptions(std::string_view dictionary, FormControl& control) {
    const FormCodeText text(dictionary);
    applyControlOptions(text, 0, text.length(), control);
}

void FormCodeReader::applyPropertyAssignment(std::string_view property, std::string_view value,
                                             FormControl& control) {
    const std::string key = asciiLower(property);
    if (key == "text")
        control.text = value;
    else if (key == "placeholder")
        control.placeholder = value;
    else if (key == "width" || key == "height" || key == "fontsize" || key == "value") {
        auto number = readNumberValue(value);
        if (!number) return;
        if (key == "width")
            control.width = *number;
        else if (key == "height")
            control.height = *number;
        else if (key == "fontsize")
            control.fontSize = *number;
        else
            control.value = *number;
    } else if (key == "fontbold")
        control.fontBold = isTrueWord(value);
    else if (key == "checked") {
        // "False" unchecks as well: the last statement decides.
        const std::string lower = asciiLower(value);
        if (lower == "true")
            control.value = 1.0;
        else if (lower == "false")
            control.value = 0.0;
    } else if (key == "enabled")
        control.enabled = asciiLower(value) != "false";
    else if (key == "visible")
        control.visible = asciiLower(value) != "false";
}

std::vector<std::string> FormCodeReader::parseStringList(std::string_view listText) {
    const FormCodeText text(listText);
    return stringList(text, 0, text.length());
}

std::vector<std::vector<std::string>> FormCodeReader::parseTableRows(std::string_view tableText) {
    const FormCodeText text(tableText);
    return tableRows(text, 0, text.length());
}

std::vector<ToolbarItemDef> FormCodeReader::parseToolbarItems(std::string_view listText) {
    const FormCodeText text(listText);
    return toolbarItems(text, 0, text.length());
}

bool FormCodeReader::mayHoldWindow(std::string_view source) {
    // Every window statement holds "form.window(" in some case of its letters.
    constexpr std::string_view key = "form.window(";
    return std::search(source.begin(), source.end(), key.begin(), key.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           }) != source.end();
}

std::shared_ptr<FormDefinition> FormCodeReader::firstWindowWithoutVariable(std::string_view source) {
    if (!mayHoldWindow(source)) return nullptr;
    const FormCodeText text(source);
    const auto m = patterns().window.findFirst(text, 0, text.length());
    if (!m) return nullptr;
    auto form = std::make_shared<FormDefinition>();
    form->title = m->has(2) ? quoted(text, *m, 2) : capture(text, *m, 3);
    form->name = form->title;
    form->formWidth = double(readInteger(capture(text, *m, 4)).value_or(400));
    form->formHeight = double(readInteger(capture(text, *m, 5)).value_or(300));
    if (m->has(6))
        form->windowType = formWindowTypeFromRawValue(capture(text, *m, 6)).value_or(FormWindowType::Standard);
    form->sourceLine = text.lineOf(m->start);
    return form;
}

namespace {

// The window of window statement `m`, whose stretch runs to `to` (see `forEachWindow`).
std::shared_ptr<FormDefinition> readWindow(const FormCodeText& text, const FormMatch& m, int32_t to,
                                           int32_t held) {
    const std::string var = capture(text, m, 1);
    const WindowExtent extent{var, m.start, to, held, text.bodyAt(m.start)};
    auto form = std::make_shared<FormDefinition>();
    form->title = m.has(2) ? quoted(text, m, 2) : capture(text, m, 3);
    form->formWidth = double(readInteger(capture(text, m, 4)).value_or(400));
    form->formHeight = double(readInteger(capture(text, m, 5)).value_or(300));
    if (m.has(6))
        form->windowType = formWindowTypeFromRawValue(capture(text, m, 6)).value_or(FormWindowType::Standard);
    form->name = var;
    form->sourceVarName = var;
    form->sourceLine = text.lineOf(m.start);
    form->sourceSpan = spanOf(text, m.start, m.end);
    form->sourceExtent = spanOf(text, extent.from, extent.to);
    parseControls(text, extent, *form);
    parseWindowProperties(text, extent, *form);
    return form;
}

// Visits each window statement that keeps its window in a variable with the end of its stretch (the
// next window statement, whether that one makes a window or not, or the end of the text) and the end of
// what its variable holds: as the run has it, up to the next window statement that declares the same
// variable where this one stands (at the top level, or in the same body), or to the end of that body or
// of the text.
template <class Visit> void forEachWindow(const FormCodeText& text, Visit&& visit) {
    const std::vector<FormMatch> windows = patterns().window.findAll(text, 0, text.length());
    auto variable = [&](const FormMatch& m) {
        return m.has(1) && m.groupStart(1) != m.groupEnd(1) ? capture(text, m, 1) : std::string();
    };
    // Each variable's window statements in order, so that finding the next one costs no walk over the others.
    std::map<std::string, std::vector<std::size_t>> byVariable;
    std::vector<int32_t> heldTo(windows.size(), text.length());
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (const std::string var = variable(windows[i]); !var.empty()) byVariable[foldCase(var)].push_back(i);
    for (const auto& entry : byVariable) {
        const std::vector<std::size_t>& indices = entry.second;
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const FormMatch& m = windows[indices[k]];
            const int body = text.bodyAt(m.start);
            int32_t held = body >= 0 ? text.bodies()[std::size_t(body)].to : text.length();
            for (std::size_t j = k + 1; j < indices.size() && windows[indices[j]].start < held; ++j)
                if (text.bodyAt(windows[indices[j]].start) == body) {
                    held = windows[indices[j]].start;
                    break;
                }
            heldTo[indices[k]] = held;
        }
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const FormMatch& m = windows[i];
        if (variable(m).empty()) continue;
        const int32_t to = i + 1 < windows.size() ? windows[i + 1].start : text.length();
        visit(m, to, std::max(to, heldTo[i]));
    }
}

// Where a reading of the stretch [from, to) can look: a property statement's value runs to its line's
// end (passing over comments and strings), even past `to` when no line ends before it.
int32_t readingEnd(const FormCodeText& text, int32_t to) {
    const icu::UnicodeString& u = text.utf16();
    if (to > 0 && u.charAt(to - 1) == u'\n' && !text.maskedUntil(to - 1)) return to;
    int32_t i = to;
    while (i < u.length() && u.charAt(i) != u'\n') {
        if (auto until = text.maskedUntil(i))
            i = std::max(*until, i + 1);
        else
            ++i;
    }
    return i;
}

void moveSpan(SourceSpan& span, std::ptrdiff_t bytes) {
    span.offset = std::size_t(std::ptrdiff_t(span.offset) + bytes);
}

// Moves what a reading says of places by an edit that ended at `editEnd` (a byte of the text read): the
// stretch's own places when `stretchAfter`, and each Add call that stands after the edit.
void movePlaces(FormDefinition& form, bool stretchAfter, std::size_t editEnd, std::ptrdiff_t bytes,
                std::int64_t lines) {
    if (stretchAfter) {
        if (form.sourceLine) *form.sourceLine += lines;
        if (form.sourceSpan) moveSpan(*form.sourceSpan, bytes);
        moveSpan(form.sourceExtent, bytes);
        for (auto& [name, line] : form.windowPropertyLines)
            line += lines;
        for (auto& [name, span] : form.windowPropertySpans)
            moveSpan(span, bytes);
    }
    for (const auto& control : form.controls) {
        if (control->sourceSpan && control->sourceSpan->offset >= editEnd) {
            if (control->sourceLine) *control->sourceLine += lines;
            moveSpan(*control->sourceSpan, bytes);
        }
        if (!stretchAfter) continue;
        for (auto& [name, line] : control->propertyLines)
            line += lines;
        for (auto& [name, span] : control->propertySpans)
            moveSpan(span, bytes);
    }
}

// The words of a text, case-folded.
std::set<std::string> foldedWords(std::string_view bytes) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), int32_t(bytes.size())));
    std::set<std::string> words;
    int32_t i = 0;
    while (i < u.length()) {
        if (!isWordCharacter(u.char32At(i))) {
            i = u.moveIndex32(i, 1);
            continue;
        }
        const int32_t begin = i;
        while (i < u.length() && isWordCharacter(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        std::string word;
        u.tempSubStringBetween(begin, i).toUTF8String(word);
        words.insert(foldCase(word));
    }
    return words;
}

// [from, to) of `text` widened to whole lines.
std::string_view wholeLinesOf(std::string_view text, std::size_t from, std::size_t to) {
    const std::size_t lineStart = from == 0 ? 0 : text.rfind('\n', from - 1);
    const std::size_t begin = lineStart == std::string_view::npos || from == 0 ? 0 : lineStart + 1;
    const std::size_t lineEnd = text.find('\n', to);
    const std::size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd;
    return text.substr(begin, end - begin);
}

} // namespace

std::vector<std::shared_ptr<FormDefinition>> FormCodeReader::parseForms(std::string_view source) {
    std::vector<std::shared_ptr<FormDefinition>> forms;
    if (!mayHoldWindow(source)) return forms;
    const FormCodeText text(source);
    forEachWindow(text, [&](const FormMatch& m, int32_t to, int32_t held) {
        forms.push_back(readWindow(text, m, to, held));
    });
    return forms;
}

FormCodeReading::FormCodeReading(std::string_view source) : text(std::make_unique<FormCodeText>(source)) {
    forEachWindow(*text, [&](const FormMatch& m, int32_t to, int32_t held) {
        kept.push_back(readWindow(*text, m, to, held));
    });
    read = kept.size();
}

FormCodeReading::FormCodeReading(FormCodeReading&&) noexcept = default;
FormCodeReading& FormCodeReading::operator=(FormCodeReading&&) noexcept = default;
FormCodeReading::~FormCodeReading() = default;

const std::string& FormCodeReading::source() const {
    return text->bytes();
}

void FormCodeReading::update(std::string_view edited) {
    const std::string& before = text->bytes();
    if (edited == before) {
        read = 0;
        return;
    }
    auto next = std::make_unique<FormCodeText>(edited);
    // The edit as one span: [head, beforeEnd) of the old text became [head, editedEnd).
    const std::size_t shortest = std::min(before.size(), edited.size());
    const std::size_t head = std::size_t(
        std::mismatch(before.begin(), before.begin() + std::ptrdiff_t(shortest), edited.begin()).first -
        before.begin());
    std::size_t tail = 0;
    while (tail < shortest - head && before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail])
        ++tail;
    const std::size_t beforeEnd = before.size() - tail, editedEnd = edited.size() - tail;
    const auto bytes = std::ptrdiff_t(editedEnd) - std::ptrdiff_t(beforeEnd);
    const auto lines = std::int64_t(std::count(edited.begin() + std::ptrdiff_t(head),
                                               edited.begin() + std::ptrdiff_t(editedEnd), '\n')) -
                       std::int64_t(std::count(before.begin() + std::ptrdiff_t(head),
                                               before.begin() + std::ptrdiff_t(beforeEnd), '\n'));
    // Bytes kept on either side of a stretch, beyond any character a pattern looks at around it.
    constexpr std::size_t kMargin = 4;
    // Where comments and strings stand in a stretch follows from its own text: it begins with a window
    // statement, which stands in none, and every one that begins in it ends within it (before the next
    // window statement, which stands in none either, or before the line end where its reading ends).
    // Line numbers and byte places move by what the edit added.
    // Beyond its stretch a window reads only the Add calls on its variable, and where its variable is
    // declared again: an edit whose lines do not name the variable leaves those as they were.
    const std::set<std::string> named = [&] {
        std::set<std::string> words = foldedWords(wholeLinesOf(before, head, beforeEnd));
        words.merge(foldedWords(wholeLinesOf(edited, head, editedEnd)));
        return words;
    }();

    std::vector<std::shared_ptr<FormDefinition>> forms;
    read = 0;
    forEachWindow(*next, [&](const FormMatch& m, int32_t to, int32_t held) {
        const std::size_t from = next->byteOffset(m.start);
        const std::size_t last = next->byteOffset(readingEnd(*next, to));
        // The same stretch in the old text, when the edit lies wholly outside it.
        std::optional<std::size_t> oldFrom;
        const bool after = from >= editedEnd + kMargin;
        if (last + kMargin <= head)
            oldFrom = from;
        else if (after)
            oldFrom = std::size_t(std::ptrdiff_t(from) - bytes);
        std::shared_ptr<FormDefinition> taken;
        if (oldFrom) {
            const std::size_t length = next->byteOffset(to) - from;
            auto found =
                std::lower_bound(kept.begin(), kept.end(), *oldFrom, [](const auto& form, std::size_t at) {
                    return form->sourceExtent.offset < at;
                });
            if (found != kept.end() && (*found)->sourceExtent.offset == *oldFrom &&
                (*found)->sourceExtent.length == length)
                taken = *found;
        }
        if (taken && named.count(foldCase(capture(*next, m, 1)))) taken = nullptr;
        // An Add call beyond the stretch that the edit reaches into, on a line of its own that does not
        // name the variable (a dictionary over several lines).
        if (taken && std::any_of(taken->controls.begin(), taken->controls.end(), [&](const auto& c) {
                return c->sourceSpan && c->sourceSpan->offset < beforeEnd + kMargin &&
                       c->sourceSpan->end() + kMargin > head;
            }))
            taken = nullptr;
        // What counts in the stretch depends on the bodies it meets; how far a window made in a body holds
        // on, on where that body ends.
        if (taken && !after && next->bodyAt(m.start) >= 0) taken = nullptr;
        // The Add calls beyond the stretch stand where they stood, none more or fewer: a string or comment
        // that an edit between opens or closes can hide one or show one.
        if (taken) {
            std::vector<std::pair<std::size_t, std::size_t>> now, before;
            if (held > to)
                for (const FormMatch& call : findAddCallsOn(*next, capture(*next, m, 1), to, held))
                    if (next->bodyAt(call.start) == next->bodyAt(m.start))
                        now.emplace_back(next->byteOffset(call.start),
                                         next->byteOffset(call.end) - next->byteOffset(call.start));
            for (const auto& c : taken->controls)
                if (c->tabParent.empty() && c->sourceSpan && c->sourceSpan->offset >= taken->sourceExtent.end()) {
                    const std::size_t at = c->sourceSpan->offset;
                    before.emplace_back(at >= beforeEnd ? std::size_t(std::ptrdiff_t(at) + bytes) : at,
                                        c->sourceSpan->length);
                }
            if (now != before) taken = nullptr;
        }
        if (taken) {
            const int32_t readTo = readingEnd(*next, to);
            const int32_t oldStart = text->position(*oldFrom);
            if (next->bodiesIn(m.start, readTo) != text->bodiesIn(oldStart, oldStart + (readTo - m.start)))
                taken = nullptr;
        }
        if (taken) {
            movePlaces(*taken, after, beforeEnd, bytes, lines);
            forms.push_back(std::move(taken));
        } else {
            forms.push_back(readWindow(*next, m, to, held));
            ++read;
        }
    });
    kept = std::move(forms);
    text = std::move(next);
}

std::vector<std::shared_ptr<FormDefinition>> FormCodeReading::forms() const {
    std::vector<std::shared_ptr<FormDefinition>> copies;
    copies.reserve(kept.size());
    for (const auto& form : kept) {
        auto copy = std::make_shared<FormDefinition>(*form);
        copy->id = Uuid::make();
        for (auto& control : copy->controls) {
            control = std::make_shared<FormControl>(*control);
            control->id = Uuid::make();
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace tolvarine
