// Applies one writer, chosen by the first bytes, to the forms read from the rest: the bytes outside the
// edited statement stay as they were (a writer that adds lines only inserts), and the result reads again.

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace tolvarine;

// Whether `after` is `before` with at most one run of bytes inserted, and nothing taken away.
bool onlyInserts(const std::string& before, const std::string& after) {
    if (after.size() < before.size()) return false;
    std::size_t prefix = 0;
    while (prefix < before.size() && before[prefix] == after[prefix])
        ++prefix;
    return after.compare(after.size() - (before.size() - prefix), std::string::npos, before, prefix) == 0;
}

// Whether `after` keeps every byte of `before` outside `span` where it was: the same bytes before the span and
// after it. Tested at the span itself rather than by a common prefix and suffix, which place a change wrongly
// when the removed text repeats at its edge ("f.A\nf.B" losing "f.A\n" looks like a change after "f.").
bool changedOnlyWithin(const std::string& before, const std::string& after, SourceSpan span) {
    const std::size_t kept = before.size() - span.end();
    return span.end() <= before.size() && after.size() >= span.offset + kept &&
           after.compare(0, span.offset, before, 0, span.offset) == 0 &&
           after.compare(after.size() - kept, kept, before, span.end(), kept) == 0;
}

// `span` widened to its whole lines and the line breaks on either side: what removing a statement may take.
SourceSpan lines(const std::string& text, SourceSpan span) {
    const std::size_t before = text.rfind('\n', span.offset == 0 ? 0 : span.offset - 1);
    const std::size_t from = before == std::string::npos || span.offset == 0 ? 0 : before;
    const std::size_t after = text.find('\n', span.end());
    return SourceSpan{from, (after == std::string::npos ? text.size() : after + 1) - from};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int which = data[0] % 16;
    const std::size_t pick = data[1];
    const std::string source(reinterpret_cast<const char*>(data) + 2, size - 2);

    MemoryFormDesignState state;
    state.content = source;
    state.tabContent = source;
    FormCodeWriter writer(state);
    writer.reparseForms();
    if (state.forms.empty()) return 0;
    state.formIndex = std::int64_t(pick % state.forms.size());
    writer.reparseForms();
    const auto form = state.form;
    const std::string value = "v \"q\" }) \\ $1\n" + std::to_string(pick);

    if (which == 0) {
        writer.updateFormTitle(value);
    } else if (which == 1) {
        writer.updateFormSize(std::int64_t(pick), 7);
    } else if (which == 2) {
        writer.setFormBoolProperty("Resizable", pick % 2 == 0);
    } else if (which == 9) {
        writer.removeFormProperty("OnLoad");
    }
    if (which <= 2 || which == 9) {
        const bool statement = form->sourceSpan && changedOnlyWithin(source, state.content, *form->sourceSpan);
        const auto property = form->windowPropertySpans.find(which == 9 ? "OnLoad" : "Resizable");
        const bool line = onlyInserts(source, state.content) ||
                          (property != form->windowPropertySpans.end() &&
                           changedOnlyWithin(source, state.content,
                                             which == 9 ? lines(source, property->second) : property->second));
        if (state.content != source && !statement && !line) __builtin_trap();
    } else {
        if (form->controls.empty()) return 0;
        auto control = form->controls[pick % form->controls.size()];
        if (!control->sourceSpan) return 0;
        const SourceSpan call = *control->sourceSpan;
        switch (which) {
        case 3:
            writer.updateControlPosition(*control, std::int64_t(pick), 9);
            break;
        case 4:
            writer.updateControlText(*control, value);
            break;
        case 5:
            writer.setControlNumberProperty(*control, "Value", double(pick) / 4);
            break;
        case 6:
            writer.removeControlProperty(*control, "Text");
            break;
        case 7:
            writer.updateControlItems(*control, {value, "b"});
            break;
        case 8:
            writer.setControlLineBool(*control, "Enabled", pick % 2 == 0);
            break;
        case 10: {
            static const char* const keys[] = {"Text", "OnClick", "Items", "Shadow", "BackgroundColor", "Value"};
            writer.removeControlProperty(*control, keys[pick % 6]);
            break;
        }
        case 11: {
            FormControl shadow = *control;
            shadow.shadowOffsetX = -double(pick) / 8;
            shadow.shadowColor = value;
            writer.setControlShadow(shadow);
            break;
        }
        case 12: {
            FormControl gradient = *control;
            gradient.gradientFrom = value;
            gradient.gradientDirection = pick % 2 ? "Vertical" : value;
            writer.setControlGradient(gradient);
            break;
        }
        case 13:
            writer.updateToolbarItems(*control, {ToolbarItemDef::make(value, "}", "", "button", value),
                                                 ToolbarItemDef::make("s", "", "", "separator", ""),
                                                 ToolbarItemDef::make("f", "", "", "flexibleSpace", "")});
            break;
        case 14:
            writer.setControlNumberProperty(*control, "Min", -double(pick) / 4);
            break;
        default:
            writer.setControlStringProperty(*control, "Placeholder", value);
            break;
        }
        // Enabled and Placeholder also remove GetControl lines of the property, which are whole statements
        // of their own.
        const bool removesLines = which == 8 || which == 15;
        if (state.content != source && !removesLines && !changedOnlyWithin(source, state.content, call)) __builtin_trap();
    }
    // Whatever was written reads again.
    (void)FormCodeReader::parseForms(state.content);
    return 0;
}
