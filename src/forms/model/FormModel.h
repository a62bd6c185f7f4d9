#pragma once
// The designer's model of a designed window and its controls, as read from program text. Every re-read
// makes new objects, held by `std::shared_ptr` so that the IDE can tell "the same form" by identity. The
// objects are observable: each keeps a plain list of listeners, told about a field only when it changes
// to a different value (views get Qt signals through `FormModelSignals` of the IDE state).

#include "forms/model/FormControlType.h"
#include "forms/model/ModelListeners.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvarine {

#define TOLVARINE_FORM_WINDOW_TYPES(X) X(Standard) X(Dialog) X(Utility) X(Sheet) X(Document) X(FullScreen)

enum class FormWindowType : std::uint8_t {
#define TOLVARINE_FORM_WINDOW_ENUM(kind) kind,
    TOLVARINE_FORM_WINDOW_TYPES(TOLVARINE_FORM_WINDOW_ENUM)
#undef TOLVARINE_FORM_WINDOW_ENUM
};

std::string_view rawValue(FormWindowType type);
// The window kind whose raw value equals `text` exactly.
std::optional<FormWindowType> formWindowTypeFromRawValue(std::string_view text);

// Where a statement stands in the text it was read from, in bytes. Writers check that the bytes there
// still hold the statement before they touch them.
struct SourceSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t end() const { return offset + length; }
    friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

// A recorded statement: its 1-based line and its span.
struct SourceStatement {
    std::int64_t line = 0;
    SourceSpan span;
    friend bool operator==(const SourceStatement&, const SourceStatement&) = default;
};

struct ToolbarItemDef {
    Uuid id;
    std::string name;
    std::string label;
    std::string icon;
    std::string type;
    std::string placeholder;

    // A new item with a fresh identity.
    static ToolbarItemDef make(std::string name, std::string label, std::string icon, std::string type,
                               std::string placeholder);
    friend bool operator==(const ToolbarItemDef&, const ToolbarItemDef&) = default;
};

struct ContextMenuItemDef {
    Uuid id;
    std::string text;
    std::string icon;
    bool isSeparator = false;
    friend bool operator==(const ContextMenuItemDef&, const ContextMenuItemDef&) = default;
};

using TextList = std::vector<std::string>;
using TableRows = std::vector<std::vector<std::string>>;
using TextMap = std::map<std::string, std::string>;
using LineMap = std::map<std::string, std::int64_t>;
using ToolbarItems = std::vector<ToolbarItemDef>;
using ContextMenuItems = std::vector<ContextMenuItemDef>;
using OptionalLine = std::optional<std::int64_t>;
using OptionalNumber = std::optional<double>;

// X(field, type, default, Duplicate copies it). Every field of a control but its fixed `id`, in order.
// `name`, `type`, `x`, `y`, `width`, `height` and `text` take their values from the initializer's
// arguments and the kind; the kind's own further defaults follow in the initializer.
#define TOLVARINE_FORM_CONTROL_FIELDS(X)                                                                     \
    X(name, std::string, {}, false)                                                                          \
    X(type, FormControlType, FormControlType::Button, false)                                                 \
    X(x, double, 0, false)                                                                                   \
    X(y, double, 0, false)                                                                                   \
    X(width, double, 0, true)                                                                                \
    X(height, double, 0, true)                                                                               \
    X(text, std::string, {}, true)                                                                           \
    X(fontSize, double, 13, true)                                                                            \
    X(fontBold, bool, false, true)                                                                           \
    X(foregroundColor, std::string, "#000000", false)                                                        \
    X(backgroundColor, std::string, "#FFFFFF", false)                                                        \
    X(enabled, bool, true, false)                                                                            \
    X(visible, bool, true, false)                                                                            \
    X(placeholder, std::string, {}, false)                                                                   \
    X(value, double, 0, false)                                                                               \
    X(minValue, double, 0, false)                                                                            \
    X(maxValue, double, 100, false)                                                                          \
    X(items, TextList, {}, false)                                                                            \
    X(tableData, TableRows, {}, false)                                                                       \
    X(tableHasHeaders, bool, true, false)                                                                    \
    X(tableEditable, bool, false, false)                                                                     \
    X(imagePath, std::string, {}, false)                                                                     \
    X(scaleToFit, bool, false, false)                                                                        \
    X(systemImage, std::string, {}, false)                                                                   \
    X(buttonStyle, std::string, "Standard", true)                                                            \
    X(buttonAction, std::string, "CloseWindow", false)                                                       \
    X(buttonIcon, std::string, {}, true)                                                                     \
    X(buttonSelected, bool, false, true)                                                                     \
    X(pin, std::string, "TopLeft", true)                                                                     \
    X(formStyle, std::string, {}, true)                                                                      \
    X(isPassword, bool, false, false)                                                                        \
    X(datePickerStyle, std::string, "Compact", false)                                                        \
    X(datePickerMode, std::string, "Date", false)                                                            \
    X(tabs, TextList, (TextList{"Tab 1", "Tab 2", "Tab 3"}), true)                                           \
    X(tabPosition, std::string, "Top", false)                                                                \
    X(selectedTab, std::int64_t, 0, false)                                                                   \
    X(tabParent, std::string, {}, true)                                                                      \
    X(tabIndex, std::int64_t, -1, true)                                                                      \
    X(fillColor, std::string, {}, false)                                                                     \
    X(strokeColor, std::string, {}, false)                                                                   \
    X(strokeWidth, double, 0, false)                                                                         \
    X(cornerRadius, double, 0, false)                                                                        \
    X(opacity, double, 1.0, false)                                                                           \
    X(radius, double, 40, false)                                                                             \
    X(toX, double, 0, false)                                                                                 \
    X(toY, double, 0, false)                                                                                 \
    X(lineStyle, std::string, "Solid", false)                                                                \
    X(lineColor, std::string, {}, false)                                                                     \
    X(lineWidth, double, 2, false)                                                                           \
    X(shadowEnabled, bool, false, false)                                                                     \
    X(shadowBlur, double, 8, false)                                                                          \
    X(shadowOffsetX, double, 0, false)                                                                       \
    X(shadowOffsetY, double, 4, false)                                                                       \
    X(shadowColor, std::string, "#00000040", false)                                                          \
    X(gradientEnabled, bool, false, false)                                                                   \
    X(gradientFrom, std::string, {}, false)                                                                  \
    X(gradientTo, std::string, {}, false)                                                                    \
    X(gradientDirection, std::string, "Vertical", false)                                                     \
    X(toolbarItems, ToolbarItems, {}, true)                                                                  \
    X(toolbarStyle, std::string, "unified", false)                                                           \
    X(contextMenuItems, ContextMenuItems, {}, true)                                                          \
    X(eventHandlers, TextMap, {}, false)                                                                     \
    X(sourceLine, OptionalLine, std::nullopt, false)                                                         \
    X(propertyLines, LineMap, {}, false)                                                                     \
    X(dragStartX, OptionalNumber, std::nullopt, false)                                                       \
    X(dragStartY, OptionalNumber, std::nullopt, false)                                                       \
    X(dragStartWidth, OptionalNumber, std::nullopt, false)                                                   \
    X(dragStartHeight, OptionalNumber, std::nullopt, false)

enum class FormControlField : std::uint8_t {
#define TOLVARINE_FORM_CONTROL_FIELD_ENUM(field, type, fallback, copied) field,
    TOLVARINE_FORM_CONTROL_FIELDS(TOLVARINE_FORM_CONTROL_FIELD_ENUM)
#undef TOLVARINE_FORM_CONTROL_FIELD_ENUM
};

// The field's name as the code of the model spells it ("fontSize").
std::string_view fieldName(FormControlField field);

// A designed control. Fields are read directly; views and commands change them with `set`, which tells
// the listeners only when the value differs. Builders of a fresh control (the reader) may write the
// fields directly before anyone listens.
class FormControl {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void formControlChanged(FormControl& control, FormControlField field) = 0;
    };

    // A control of the kind with the name at (x, y), the kind's size, text and further defaults.
    FormControl(FormControlType type, std::string name, double x, double y);

    Uuid id = Uuid::make();
#define TOLVARINE_FORM_CONTROL_MEMBER(field, type, fallback, copied) type field = fallback;
    TOLVARINE_FORM_CONTROL_FIELDS(TOLVARINE_FORM_CONTROL_MEMBER)
#undef TOLVARINE_FORM_CONTROL_MEMBER

    // The Add call and the property statements as read, for the writers.
    std::optional<SourceSpan> sourceSpan;
    std::map<std::string, SourceSpan> propertySpans;

    // Gives every option an Add call may leave out the value a running window gives it (the absent-option
    // table of the control kinds): the runtime size and text, no items, rows, toolbar items or fill, two
    // tabs, a line 100 long, pictures scaled to fit. The reader starts each control it reads from these.
    void takeAbsentOptions(bool onTabPage);

    // `control.set<&FormControl::x>(10)`: stores the value and, when it differs, tells the listeners.
    // True when it differed.
    template <auto Member, typename V> bool set(V&& newValue) {
        auto& slot = this->*Member;
        if (slot == newValue) return false;
        slot = std::forward<V>(newValue);
        constexpr FormControlField changed = fieldOf<Member>();
        listeners.notify([&](Listener& l) { l.formControlChanged(*this, changed); });
        return true;
    }

    template <auto Member> static constexpr FormControlField fieldOf() {
#define TOLVARINE_FORM_CONTROL_FIELD_OF(field, type, fallback, copied)                                       \
    if constexpr (std::is_same_v<decltype(Member), type FormControl::*>)                                     \
        if (Member == &FormControl::field) return FormControlField::field;
        TOLVARINE_FORM_CONTROL_FIELDS(TOLVARINE_FORM_CONTROL_FIELD_OF)
#undef TOLVARINE_FORM_CONTROL_FIELD_OF
        throw "not a field of FormControl";
    }

    void addListener(Listener* listener) {
        listeners.add(listener);
    }
    void removeListener(Listener* listener) {
        listeners.remove(listener);
    }

private:
    friend class FormDefinition;
    // Copies the fields that Duplicate carries over from `source`.
    void takeDuplicatedFields(const FormControl& source);

    ModelListeners<Listener> listeners;
};

// Where the pages of the tab control `tab` begin in window coordinates: below its strip of tabs, or right
// of the strip when that stands at the left. A control on a page stands at its X and Y from there, as a
// running window places it.
struct FormPoint {
    double x = 0;
    double y = 0;
};
inline constexpr double kTabPageHeaderHeight = 28;
inline constexpr double kTabPageLeftStripWidth = 70;
FormPoint tabPageOrigin(const FormControl& tab);
// The size of a page of the tab control `tab`: the control less its strip of tabs (none for "None"). A
// running window shows a page's controls cut at its edges.
FormSize tabPageSize(const FormControl& tab);

// "1 Control", "2 Controls": how a window's count of controls is told wherever it is shown.
std::string controlCountText(std::size_t count);

using FormControlCounters = std::map<FormControlType, std::int64_t>;
using FormControlList = std::vector<std::shared_ptr<FormControl>>;
using OptionalText = std::optional<std::string>;

// X(field, type, default)
#define TOLVARINE_FORM_DEFINITION_FIELDS(X)                                                                  \
    X(name, std::string, "MainForm")                                                                         \
    X(title, std::string, "Tolvarine Form")                                                                  \
    X(formWidth, double, 480)                                                                                \
    X(formHeight, double, 360)                                                                               \
    X(backgroundColor, std::string, "#F0F0F0")                                                               \
    X(opacity, double, 1.0)                                                                                  \
    X(controls, FormControlList, {})                                                                         \
    X(windowType, FormWindowType, FormWindowType::Standard)                                                  \
    X(resizable, bool, true)                                                                                 \
    X(minimizable, bool, true)                                                                               \
    X(maximizable, bool, true)                                                                               \
    X(showCloseButton, bool, true)                                                                           \
    X(centerOnScreen, bool, true)                                                                            \
    X(movable, bool, true)                                                                                   \
    X(alwaysOnTop, bool, false)                                                                              \
    X(minWidth, double, 200)                                                                                 \
    X(minHeight, double, 150)                                                                                \
    X(windowEventHandlers, TextMap, {})                                                                      \
    X(sourceLine, OptionalLine, std::nullopt)                                                                \
    X(sourceVarName, OptionalText, std::nullopt)                                                             \
    X(windowPropertyLines, LineMap, {})                                                                      \
    X(controlCounters, FormControlCounters, {})

enum class FormDefinitionField : std::uint8_t {
#define TOLVARINE_FORM_DEFINITION_FIELD_ENUM(field, type, fallback) field,
    TOLVARINE_FORM_DEFINITION_FIELDS(TOLVARINE_FORM_DEFINITION_FIELD_ENUM)
#undef TOLVARINE_FORM_DEFINITION_FIELD_ENUM
};

std::string_view fieldName(FormDefinitionField field);

// A designed window and its controls in drawing order (the last one is in front). Observed like a
// control; the list of controls announces every append, insert and removal.
class FormDefinition {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void formDefinitionChanged(FormDefinition& form, FormDefinitionField field) = 0;
    };

    Uuid id = Uuid::make();
#define TOLVARINE_FORM_DEFINITION_MEMBER(field, type, fallback) type field = fallback;
    TOLVARINE_FORM_DEFINITION_FIELDS(TOLVARINE_FORM_DEFINITION_MEMBER)
#undef TOLVARINE_FORM_DEFINITION_MEMBER

    // The window statement and the property statements as read, for the writers.
    std::optional<SourceSpan> sourceSpan;
    std::map<std::string, SourceSpan> windowPropertySpans;
    // From the window statement to the next window statement or the end of the text.
    SourceSpan sourceExtent;

    template <auto Member, typename V> bool set(V&& newValue) {
        auto& slot = this->*Member;
        if (slot == newValue) return false;
        slot = std::forward<V>(newValue);
        constexpr FormDefinitionField changed = fieldOf<Member>();
        notify(changed);
        return true;
    }

    template <auto Member> static constexpr FormDefinitionField fieldOf() {
#define TOLVARINE_FORM_DEFINITION_FIELD_OF(field, type, fallback)                                            \
    if constexpr (std::is_same_v<decltype(Member), type FormDefinition::*>)                                  \
        if (Member == &FormDefinition::field) return FormDefinitionField::field;
        TOLVARINE_FORM_DEFINITION_FIELDS(TOLVARINE_FORM_DEFINITION_FIELD_OF)
#undef TOLVARINE_FORM_DEFINITION_FIELD_OF
        throw "not a field of FormDefinition";
    }

    // A new control of the kind at (x, y) with a generated name, appended (in front of all others).
    std::shared_ptr<FormControl> addControl(FormControlType type, double x, double y);
    // A copy of `source` 20 points right of and below it, with a generated name and the fields Duplicate
    // carries over (size, text, font, button look, pin, style, tab placement, toolbar and menu items);
    // every other field has the kind's default. Appended in front of all others.
    std::shared_ptr<FormControl> duplicateControl(const FormControl& source);
    // The name the next control of the kind gets: the kind's code name in lower case and the number after
    // the kind's counter, passing over every number whose name a control of this form already bears
    // (compared without regard to case). Raises the counter.
    std::string generateName(FormControlType type);

    void insertControl(std::size_t index, std::shared_ptr<FormControl> control);
    // Removes the control with this id; false when there is none.
    bool removeControl(const Uuid& controlId);

    // The first control named exactly `controlName`, or null.
    std::shared_ptr<FormControl> control(std::string_view controlName) const;
    // The control of this form that stands for `previous` (one of an earlier reading of the same text):
    // the one of the same name; among several of that name, the one on the same line; else the first.
    std::shared_ptr<FormControl> counterpart(const FormControl& previous) const;

    void addListener(Listener* listener) {
        listeners.add(listener);
    }
    void removeListener(Listener* listener) {
        listeners.remove(listener);
    }

private:
    void notify(FormDefinitionField field) {
        listeners.notify([&](Listener& l) { l.formDefinitionChanged(*this, field); });
    }
    ModelListeners<Listener> listeners;
};

} // namespace tolvarine
