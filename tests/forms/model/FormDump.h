/*
 * Turns parsed forms into compact text that a test can compare with a string literal. Parsing
 * source yields forms; each form prints a header line and then its controls, one indented line
 * apiece. Optional properties are compared with a freshly built baseline object and print only
 * when they differ, so a change of a model default changes which fields show up. The functions
 * share no state and only read the model.
 */
#pragma once
// A short text of a read model: the fields that differ from those of a control read without options, in a
// fixed order, so a test table can state what a source reads as in one line.

#include "forms/model/FormCodeReader.h"

#include <sstream>
#include <string>

namespace tolvarine {

// Default stream formatting keeps six significant digits and drops trailing zeros, so 180.0 prints
// as 180 and 0.5 as 0.5. Two values that differ only beyond the sixth digit print alike.
inline std::string dumpNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Kind, name, position and size are printed unconditionally; the remaining scalar fields go
// through the macros below, which compare them with the baseline d.
inline std::string dumpControl(const FormControl& c) {
    // Against what the reader makes of an Add call without options.
    FormControl d(c.type, c.name, c.x, c.y);
    // The baseline has to know whether the control sits on a tab page, because the reader's values
    // for absent options may depend on it. Without this call such values could show up as
    // differences.
    d.takeAbsentOptions(!c.tabParent.empty());
    std::ostringstream out;
    out << rawValue(c.type) << ' ' << c.name << " @" << c.x << ',' << c.y << ' ' << c.width << 'x'
        << c.height;
    if (c.sourceLine) out << " L" << *c.sourceLine;
// The macro argument serves both as member name and, through #f, as printed label, so the text
// follows a renamed field by itself and expected strings in tests then need the new name.
#define TEXT(f)                                                                                              \
    if (c.f != d.f) out << ' ' << #f << "=\"" << c.f << '"';
#define NUM(f)                                                                                               \
    if (c.f != d.f) out << ' ' << #f << '=' << dumpNumber(double(c.f));
#define FLAG(f)                                                                                              \
    if (c.f != d.f) out << ' ' << #f << '=' << (c.f ? "true" : "false");
    TEXT(text)
    TEXT(imagePath)
    TEXT(systemImage)
    TEXT(placeholder) TEXT(tabPosition) TEXT(datePickerMode) TEXT(buttonStyle) TEXT(datePickerStyle)
        TEXT(toolbarStyle) TEXT(formStyle) TEXT(buttonAction) TEXT(buttonIcon) TEXT(pin) TEXT(tabParent)
            TEXT(backgroundColor) TEXT(fillColor) TEXT(strokeColor) TEXT(lineColor) TEXT(shadowColor)
                TEXT(gradientFrom) TEXT(gradientTo) TEXT(gradientDirection) NUM(fontSize) NUM(value)
                    NUM(minValue) NUM(maxValue) NUM(strokeWidth) NUM(cornerRadius) NUM(opacity) NUM(radius)
                        NUM(toX) NUM(toY) NUM(lineWidth) NUM(shadowBlur) NUM(shadowOffsetX) NUM(shadowOffsetY)
                            NUM(tabIndex) NUM(selectedTab) FLAG(fontBold) FLAG(enabled) FLAG(visible)
                                FLAG(tableEditable) FLAG(scaleToFit) FLAG(isPassword) FLAG(tableHasHeaders)
                                    FLAG(buttonSelected) FLAG(shadowEnabled) FLAG(gradientEnabled)
#undef TEXT
#undef NUM
#undef FLAG
                                        auto list = [&](const char* name,
                                                        const std::vector<std::string>& items,
                                                        const std::vector<std::string>& fallback) {
                                            // A list equal to the baseline's prints nothing, while
                                            // one emptied on purpose prints its name and a bare
                                            // equals sign. Items {"a", "b"} print as items=a|b.
                                            if (items == fallback) return;
                                            out << ' ' << name << '=';
                                            for (std::size_t i = 0; i < items.size(); ++i)
                                                out << (i ? "|" : "") << items[i];
                                        };
    list("items", c.items, d.items);
    list("tabs", c.tabs, d.tabs);
    // Rows are bracketed and cells separated by commas, so rows {a, b} and {c} print as
    // data=[a,b][c].
    if (c.tableData != d.tableData) {
        out << " data=";
        for (const auto& row : c.tableData) {
            out << '[';
            for (std::size_t i = 0; i < row.size(); ++i)
                out << (i ? "," : "") << row[i];
            out << ']';
        }
    }
    // Toolbar items are not compared with a baseline: whatever the control holds is printed. The
    // item ids are left out, since they are generated and would make the text differ from run to
    // run.
    for (const ToolbarItemDef& item : c.toolbarItems)
        out << " item(" << item.name << ',' << item.label << ',' << item.icon << ',' << item.type << ','
            << item.placeholder << ')';
    for (const auto& [event, handler] : c.eventHandlers)
        out << ' ' << event << "->" << handler;
    for (const auto& [property, line] : c.propertyLines)
        out << ' ' << property << "@L" << line;
    return out.str();
}

inline std::string dumpForm(const FormDefinition& f) {
    // A default-constructed form is the baseline here, so the flags, window type, background and
    // opacity appear only when the source changed them.
    const FormDefinition d;
    std::ostringstream out;
    out << "form " << f.name << " \"" << f.title << "\" " << f.formWidth << 'x' << f.formHeight;
    if (f.sourceLine) out << " L" << *f.sourceLine;
    if (f.windowType != d.windowType) out << " type=" << rawValue(f.windowType);
#define FLAG(field)                                                                                          \
    if (f.field != d.field) out << ' ' << #field << '=' << (f.field ? "true" : "false");
    FLAG(resizable)
    FLAG(minimizable)
    FLAG(maximizable)
        FLAG(showCloseButton) FLAG(movable) FLAG(alwaysOnTop)
#undef FLAG
            if (f.backgroundColor != d.backgroundColor) out
        << " background=" << f.backgroundColor;
    if (f.opacity != d.opacity) out << " opacity=" << f.opacity;
    for (const auto& [event, handler] : f.windowEventHandlers)
        out << ' ' << event << "->" << handler;
    for (const auto& [property, line] : f.windowPropertyLines)
        out << ' ' << property << "@L" << line;
    for (const auto& c : f.controls)
        out << "\n  " << dumpControl(*c);
    return out.str();
}

inline std::string dumpForms(std::string_view source) {
    std::string out;
    for (const auto& form : FormCodeReader::parseForms(source)) {
        // The separator goes between forms only, so the text has no trailing line break, and
        // source without a form gives an empty string.
        if (!out.empty()) out += '\n';
        out += dumpForm(*form);
    }
    return out;
}

} // namespace tolvarine
