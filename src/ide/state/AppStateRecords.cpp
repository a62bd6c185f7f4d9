/*
 * Converts choice enums to and from their raw texts by expanding the header's X lists, so one list
 * entry feeds both directions.
 */
#include "ide/state/AppStateRecords.h"

namespace tolvarine {

// The match is exact, case included: "Form" gives EditorMode::form, "form" gives nothing. The
// trailing `...` takes the symbol and title that the bottom panel entries carry as well.
#define TOLVARINE_ENUM_FROM(name, raw, ...)                                                                    \
    if (text == QLatin1String(raw)) return Case::name;
#define TOLVARINE_ENUM_TO(name, raw, ...)                                                                      \
    case Case::name:                                                                                         \
        return QStringLiteral(raw);
// `Case` lets the two entry macros above name a case without knowing which enum they are expanded
// for. The switch has no default, so a value outside the list, such as a cast integer, drops
// through to the null text.
#define TOLVARINE_ENUM_CONVERSIONS(Type, LIST)                                                               \
    std::optional<Type> Type##FromText(const QString& text) {                                                \
        using Case = Type;                                                                                   \
        LIST(TOLVARINE_ENUM_FROM)                                                                            \
        return std::nullopt;                                                                                 \
    }                                                                                                        \
    QString rawText(Type value) {                                                                            \
        using Case = Type;                                                                                   \
        switch (value) { LIST(TOLVARINE_ENUM_TO) }                                                           \
        return {};                                                                                           \
    }

// A list must be in scope with its enum here, and two cases with the same raw text would both read
// back as the earlier one.
TOLVARINE_ENUM_CONVERSIONS(EditorMode, TOLVARINE_EDITOR_MODES)
TOLVARINE_ENUM_CONVERSIONS(NavigatorMode, TOLVARINE_NAVIGATOR_MODES)
TOLVARINE_ENUM_CONVERSIONS(BottomPanel, TOLVARINE_BOTTOM_PANELS)
TOLVARINE_ENUM_CONVERSIONS(ChatMessageRole, TOLVARINE_CHAT_ROLES)

} // namespace tolvarine
