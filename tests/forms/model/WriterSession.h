#pragma once
// A designer session on a source text for the code writer tests: the text is open in the active tab
// and window `form` of it (the first by default) is being designed; reading it back counts as no write.

#include "forms/model/FormCodeWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tolvarine {

struct WriterSession {
    // `hasFile`: the tab has a file, so every write is also saved.
    explicit WriterSession(std::string source, std::int64_t form = 0, bool hasFile = false) {
        state.content = source;
        state.tabContent = source;
        state.hasFile = hasFile;
        state.formIndex = form;
        writer.reparseForms();
        state.applyCount = 0;
    }
    std::shared_ptr<FormControl> control(std::string_view name) { return state.form->control(name); }
    MemoryFormDesignState state;
    FormCodeWriter writer{state};
};

} // namespace tolvarine
