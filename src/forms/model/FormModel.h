#pragma once
// The designer's model of a designed window and its controls, as read from program text. Plain data:
// every re-read makes new objects, held by `std::shared_ptr` so that the IDE can tell "the same form" by
// identity.

#include "forms/model/FormControlType.h"
#include "language/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
};

struct ContextMenuItemDef {
    Uuid id;
    std::string title;
    std::string handler;
};

class FormControl {
public:
    FormControl(FormControlType type, std::string name, double x, double y);

    Uuid id = Uuid::make();
    std::string name;
    FormControlType type;
    double x = 0, y = 0, width = 0, height = 0;

    std::string text, imagePath, systemImage, placeholder;
    std::string tabPosition = "Top";
    std::string datePickerMode = "Date";
    std::string buttonStyle = "Standard";
    std::string datePickerStyle = "Compact";
    std::string toolbarStyle = "unified";
    std::string formStyle;
    std::string buttonAction = "CloseWindow";
    std::string buttonIcon;
    std::string pin = "TopLeft";
    std::string tabParent;

    std::string foregroundColor = "#000000";
    std::string backgroundColor = "#FFFFFF";
    std::string fillColor, strokeColor, lineColor;
    std::string shadowColor = "#00000040";
    std::string gradientFrom, gradientTo;
    std::string gradientDirection = "Vertical";

    double fontSize = 13, value = 0, minValue = 0, maxValue = 100;
    double strokeWidth = 0, cornerRadius = 0, opacity = 1, radius = 40;
    double toX = 0, toY = 0, lineWidth = 2;
    double shadowBlur = 8, shadowOffsetX = 0, shadowOffsetY = 4;

    std::int64_t tabIndex = -1;
    std::int64_t selectedTab = 0;

    bool fontBold = false, enabled = true, visible = true, tableEditable = false, scaleToFit = false;
    bool isPassword = false, tableHasHeaders = true, buttonSelected = false;
    bool shadowEnabled = false, gradientEnabled = false;

    std::vector<std::string> items, tabs;
    std::vector<std::vector<std::string>> tableData;
    std::vector<ToolbarItemDef> toolbarItems;
    std::vector<ContextMenuItemDef> contextMenuItems;
    std::map<std::string, std::string> eventHandlers;

    std::optional<std::int64_t> sourceLine;
    std::map<std::string, std::int64_t> propertyLines;

    // The Add call and the property statements as read, for the writers.
    std::optional<SourceSpan> sourceSpan;
    std::map<std::string, SourceSpan> propertySpans;
};

class FormDefinition {
public:
    std::string name = "MainForm";
    std::string title = "Tolvarine Form";
    double formWidth = 480, formHeight = 360;
    std::string backgroundColor = "#F0F0F0";
    double opacity = 1.0;
    std::vector<std::shared_ptr<FormControl>> controls;
    FormWindowType windowType = FormWindowType::Standard;
    bool resizable = true, minimizable = true, maximizable = true, showCloseButton = true;
    bool centerOnScreen = true, movable = true, alwaysOnTop = false;
    double minWidth = 200, minHeight = 150;
    std::map<std::string, std::string> windowEventHandlers;
    std::optional<std::int64_t> sourceLine;
    std::optional<std::string> sourceVarName;
    std::map<std::string, std::int64_t> windowPropertyLines;
    std::map<std::string, std::int64_t> controlCounters;

    // The window statement and the property statements as read, for the writers.
    std::optional<SourceSpan> sourceSpan;
    std::map<std::string, SourceSpan> windowPropertySpans;
    // From the window statement to the next window statement or the end of the text.
    SourceSpan sourceExtent;

    // The first control named exactly `controlName`, or null.
    std::shared_ptr<FormControl> control(std::string_view controlName) const;
};

} // namespace tolvarine
