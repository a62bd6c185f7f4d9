#pragma once
// How a main window is laid out: which side panels show, the bottom panel's tab, the navigator's mode and
// whether the window is dark. The toolbar, the navigator and the bottom panel take this and nothing else of
// the window for it; the window (AppState) owns it. GUI thread, like the window.

#include "ide/state/AppStateRecords.h"
#include "ide/state/StateFields.h"

#include <QObject>

namespace tolvarine {

// X(type, field, setter, default)
#define TOLVARINE_WINDOW_LAYOUT_FIELDS(X)                                                                    \
    X(bool, showInspector, setShowInspector, true)                                                           \
    X(bool, showNavigator, setShowNavigator, true)                                                           \
    X(BottomPanel, bottomPanel, setBottomPanel, BottomPanel::console)                                        \
    X(NavigatorMode, navigatorMode, setNavigatorMode, NavigatorMode::files)                                  \
    X(bool, isDarkMode, setIsDarkMode, false)

class WindowLayout : public QObject {
    Q_OBJECT
public:
#define TOLVARINE_WINDOW_LAYOUT_ACCESSORS(type, name, setter, fallback)                                      \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, layoutChanged)
    TOLVARINE_WINDOW_LAYOUT_FIELDS(TOLVARINE_WINDOW_LAYOUT_ACCESSORS)
#undef TOLVARINE_WINDOW_LAYOUT_ACCESSORS

Q_SIGNALS:
    void layoutChanged();

private:
    struct Fields {
#define TOLVARINE_WINDOW_LAYOUT_MEMBER(type, name, setter, fallback) type name = fallback;
        TOLVARINE_WINDOW_LAYOUT_FIELDS(TOLVARINE_WINDOW_LAYOUT_MEMBER)
#undef TOLVARINE_WINDOW_LAYOUT_MEMBER
    };
    Fields fields;
};

} // namespace tolvarine
