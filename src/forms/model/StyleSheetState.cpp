/*
 * Keeps the style editor's edits as a linear history of whole-map snapshots, where `done`
 * separates the done steps from the undone ones. An edit, an undo and a redo each put a complete
 * map into the sheet and then save it.
 */
#include "forms/model/StyleSheetState.h"

namespace tolvarine {

void StyleSheetState::editUserStyles(FormStyleMap styles, const std::string& name, const void* mergeKey) {
    FormStyleSheet& sheet = styleSheet();
    if (styles == sheet.userStyles()) return;
    steps.resize(done);
    // The sheet must still hold what the last step left; otherwise a change made elsewhere would
    // be swallowed by the merged step.
    if (mergeKey && !steps.empty() && steps.back().mergeKey == mergeKey && steps.back().name == name &&
        steps.back().after == sheet.userStyles()) {
        steps.back().after = styles;
    } else {
        steps.push_back({sheet.userStyles(), styles, name, mergeKey});
    }
    done = steps.size();
    sheet.setUserStyles(std::move(styles));
    saveStyleSheet();
}

std::optional<std::string> StyleSheetState::undoStyleEdit() {
    return moveInHistory(true);
}

std::optional<std::string> StyleSheetState::redoStyleEdit() {
    return moveInHistory(false);
}

std::optional<std::string> StyleSheetState::moveInHistory(bool back) {
    if (back ? done == 0 : done == steps.size()) return std::nullopt;
    // With two steps done, Undo lowers `done` to 1 and takes steps[1]; Redo takes steps[1] and
    // then raises it to 2.
    const StyleStep& step = steps[back ? --done : done++];
    // After Undo or Redo the next edit is a step of its own, however it was typed.
    for (StyleStep& kept : steps)
        kept.mergeKey = nullptr;
    styleSheet().setUserStyles(back ? step.before : step.after);
    saveStyleSheet();
    return step.name;
}

void StyleSheetState::forgetStyleEdits() {
    steps.clear();
    done = 0;
}

} // namespace tolvarine
