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

// The span of `before` that differs from `after`, by common prefix and suffix.
SourceSpan changedSpan(const std::string& before, const std::string& after) {
    std::size_t prefix = 0;
    const std::size_t limit = std::min(before.size(), after.size());
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < limit - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return SourceSpan{prefix, before.size() - suffix - prefix};
}

bool within(SourceSpan inner, SourceSpan outer) {
    return inner.offset >= outer.offset && inner.end() <= outer.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int which = data[0] % 9;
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
    }
    if (which <= 2) {
        const SourceSpan changed = changedSpan(source, state.content);
        const bool statement = form->sourceSpan && within(changed, *form->sourceSpan);
        const auto property = form->windowPropertySpans.find("Resizable");
        const bool line = changed.length == 0 ||
                          (property != form->windowPropertySpans.end() && within(changed, property->second));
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
        default:
            writer.setControlLineBool(*control, "Enabled", pick % 2 == 0);
            break;
        }
        const SourceSpan changed = changedSpan(source, state.content);
        // Enabled also removes GetControl lines of the property, which are whole statements of their own.
        if (state.content != source && which != 8 && !within(changed, call)) __builtin_trap();
    }
    // Whatever was written reads again.
    (void)FormCodeReader::parseForms(state.content);
    return 0;
}
