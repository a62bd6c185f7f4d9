#pragma once
// What the style editor needs of an IDE window's state: the window's sheet of named text styles, saving
// it, and the state of its file when a later program wrote it. The IDE state implements it and tells
// its listeners of each change.

#include "forms/model/FormStyleSheet.h"
#include "forms/model/ModelListeners.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

class StyleSheetState {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The sheet was replaced or its user styles changed.
        virtual void styleSheetChanged() = 0;
        // `laterStyleFileVersion` or `styleChangesUnsaved` changed.
        virtual void styleFileStateChanged() = 0;
        // The user chose Reload when a save found the file changed on disk: the sheet (announced as
        // changed before this) is the file's, and what the user had changed since is dropped.
        virtual void styleFileReloaded() {}
    };

    virtual ~StyleSheetState() = default;

    // The sheet as it stands; the style editor changes its user styles in place, then saves.
    virtual FormStyleSheet& styleSheet() const = 0;
    virtual void saveStyleSheet() = 0;
    // The version of the style file when a later program wrote it; it is then not written over (saving
    // keeps the changes in memory only) until `rewriteLaterStyleFile`, the user's consent.
    virtual std::optional<std::uint64_t> laterStyleFileVersion() const = 0;
    virtual bool styleChangesUnsaved() const = 0;
    // False when the later file could not be kept aside (the state reports why).
    virtual bool rewriteLaterStyleFile() = 0;

    // The style editor's edits as steps of its own history, so that Undo there takes back a style's
    // change, creation or deletion (the editor deletes without asking). `name` is the style the edit is
    // about; edits with the same non-null `mergeKey` that follow one another on the same style (the keys
    // typed into one field, a colour dragged in the picker) are one step. The styles are saved after each.
    void editUserStyles(FormStyleMap styles, const std::string& name, const void* mergeKey = nullptr);
    bool canUndoStyleEdit() const { return done > 0; }
    bool canRedoStyleEdit() const { return done < steps.size(); }
    // The name of the style the step was about, or nothing when there was no step.
    std::optional<std::string> undoStyleEdit();
    std::optional<std::string> redoStyleEdit();
    // A sheet read anew from its file starts a new history: no step may take back what the file brought.
    void forgetStyleEdits();

    void addStyleListener(Listener* listener) { styleListeners.add(listener); }
    void removeStyleListener(Listener* listener) { styleListeners.remove(listener); }

protected:
    void announceStyleSheetChange() const {
        styleListeners.notify([](Listener& listener) { listener.styleSheetChanged(); });
    }
    void announceStyleFileState() const {
        styleListeners.notify([](Listener& listener) { listener.styleFileStateChanged(); });
    }
    void announceStyleFileReload() const {
        styleListeners.notify([](Listener& listener) { listener.styleFileReloaded(); });
    }

private:
    struct StyleStep {
        FormStyleMap before;
        FormStyleMap after;
        std::string name;
        const void* mergeKey = nullptr;
    };
    std::optional<std::string> moveInHistory(bool back);

    ModelListeners<Listener> styleListeners;
    std::vector<StyleStep> steps;
    std::size_t done = 0; // the steps before this are done, those from it on undone
};

} // namespace tolvarine
