#pragma once
// What the style editor needs of an IDE window's state: the window's sheet of named text styles, saving
// it, and the state of its file when a later program wrote it. The IDE state implements it and tells
// its listeners of each change.

#include "forms/model/FormStyleSheet.h"
#include "forms/model/ModelListeners.h"

#include <cstdint>
#include <optional>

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

    void addStyleListener(Listener* listener) { styleListeners.add(listener); }
    void removeStyleListener(Listener* listener) { styleListeners.remove(listener); }

protected:
    void announceStyleSheetChange() const {
        styleListeners.notify([](Listener& listener) { listener.styleSheetChanged(); });
    }
    void announceStyleFileState() const {
        styleListeners.notify([](Listener& listener) { listener.styleFileStateChanged(); });
    }

private:
    ModelListeners<Listener> styleListeners;
};

} // namespace tolvarine
