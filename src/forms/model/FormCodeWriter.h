#pragma once
// Puts the designer's and the inspector's edits into the program text. Each writer changes only the
// statement it edits (or inserts whole lines), keeps every other byte, hands the new text to
// `applyEditedSource` and so ends with the forms read back. A writer whose statement no longer stands
// where the model says, or whose edit would change nothing, applies nothing.

#include "forms/model/FormDesignState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

class FormCodeText;

class FormCodeWriter {
public:
    explicit FormCodeWriter(FormDesignState& state) : state(state) {}

    // Shared line operations.
    void replaceSourceLine(std::int64_t line, const std::string& text);
    void insertSourceLine(std::int64_t line, const std::string& text);
    std::string indentationOfLine(std::int64_t line) const;
    void applyEditedSource(const std::string& text);
    void reparseForms();

    // The window being designed (`currentForm`).
    void updateFormTitle(const std::string& title);
    void updateFormSize(std::int64_t width, std::int64_t height);
    void updateFormWindowType(FormWindowType type);
    void setFormBoolProperty(const std::string& property, bool value);
    void setFormBackgroundColor(const std::string& property, const std::string& color);
    void setFormNumberProperty(const std::string& property, double value);
    void removeFormProperty(const std::string& property);

    // One control of `currentForm`, as it stands since the last read-back: a control of an earlier reading
    // is no longer in the text's model, and a writer given one changes nothing.
    // Writes the Add call of a control that has none, with every option that differs from what a running
    // window gives an absent one (see `TOLVARINE_FORM_ABSENT_OPTIONS`); a control on a tab page goes on
    // its tab control's variable with its "Tab" entry, after that holder's last Add call.
    void insertControlCode(FormControl& control);
    // Position and size in one edit (the Add call whole when there is none). Positions below 0 are
    // written as 0 and sizes below 1 as 1: the code holds no negative geometry.
    void updateControlGeometry(FormControl& control, std::int64_t x, std::int64_t y, std::int64_t width,
                               std::int64_t height);
    void updateControlPosition(FormControl& control, std::int64_t x, std::int64_t y);
    void updateControlWidth(FormControl& control, std::int64_t width);
    void updateControlHeight(FormControl& control, std::int64_t height);
    void updateControlText(const FormControl& control, const std::string& text);
    void setControlStringProperty(const FormControl& control, const std::string& key,
                                  const std::string& text);
    void setControlNumberProperty(const FormControl& control, const std::string& key, double value);
    void setControlBoolProperty(const FormControl& control, const std::string& key, bool value);
    void setControlColorProperty(const FormControl& control, const std::string& key,
                                 const std::string& color);
    void updateControlItems(const FormControl& control, const std::vector<std::string>& items);
    void updateControlTabs(const FormControl& control, const std::vector<std::string>& tabs);
    // The nested "Shadow" and "Gradient" dictionaries and a toolbar's "Items" list, written whole from the
    // model: each replaces the control's own entry, value and all, or is inserted.
    void setControlShadow(const FormControl& control);
    void setControlGradient(const FormControl& control);
    void updateToolbarItems(const FormControl& control, const std::vector<ToolbarItemDef>& items);
    // Removes the control's own entry `key` whatever its value, with one comma; the dictionary goes when
    // that empties it. "Placeholder" also takes the control's GetControl lines of the property.
    void removeControlProperty(const FormControl& control, const std::string& key);
    // Inserts the entry `key`: `valueText` (written as code) into the control's Add call.
    void insertControlProperty(const FormControl& control, const std::string& key,
                               const std::string& valueText);
    void setControlLineBool(const FormControl& control, const std::string& property, bool value);
    void setControlLineString(const FormControl& control, const std::string& property,
                              const std::string& text);
    void setControlLineNumber(const FormControl& control, const std::string& property, std::int64_t value);

    // Where a control stands in the code.
    void updateControlParentTab(const FormControl& control, const std::string& previousParent);
    // Moves the control's Add call after its holder's other Add calls (drawn in front of them) or before
    // them (drawn behind them); the holder is the window's variable, or a tab page child's tab-control
    // variable. A tab control moved to the front takes the calls on its own variable along.
    enum class StackEnd { front, back };
    void moveControlCode(const FormControl& control, StackEnd to);
    // Removes the control's whole statement (a `Var` declaring it included), its GetControl statements and
    // the statements on its variable, and the handlers nothing else names; a tab control's children go
    // with it.
    void deleteControlCode(const FormControl& control);
    void renameControlCode(FormControl& control, const std::string& newName);

    // Event handlers.
    void createControlEventHandler(const FormControl& control, const std::string& event);
    void createWindowEventHandler(const std::string& event);
    void goToEventHandler(const std::string& handler);

    // A text as a string literal of the language: quotes, backslashes and line breaks escaped.
    static std::string quote(std::string_view text);
    // The generated handler name: the name with its first letter in upper case, "_" and the event; always
    // a valid identifier.
    static std::string handlerName(std::string_view owner, std::string_view event);
    // The values the nested writers put into the code: a toolbar's item list (the Add call's and the
    // designer's insert alike), the shadow and the gradient dictionaries of a control.
    static std::string toolbarItemsText(const std::vector<ToolbarItemDef>& items);
    static std::string shadowText(const FormControl& control);
    static std::string gradientText(const FormControl& control);
    // `labelName`: the label the example lines write to; the written handlers name a label of the window
    // when it has one, and leave that line out when it has none.
    static std::vector<std::string> controlHandlerStub(FormControlType type, std::string_view event,
                                                       std::string_view controlName, std::string_view formVar,
                                                       std::optional<std::string_view> labelName = "label1");
    static std::vector<std::string> windowHandlerStub(std::string_view event, std::string_view formVar,
                                                      std::optional<std::string_view> labelName = "label1");


private:
    struct Edit {
        SourceSpan span;
        std::string replacement;
    };
    // Applies the edits (spans of the current text, not overlapping) when they change the text.
    void applyEdits(std::vector<Edit> edits);
    // The control's Add call, when the text still holds it where the model says.
    std::optional<SourceSpan> addCallSpan(const FormControl& control) const;
    std::optional<Edit> entryEdit(const FormControl& control, std::string_view key,
                                  std::string_view valuePattern, const std::string& value) const;
    void writeEntry(const FormControl& control, std::string_view key, std::string_view valuePattern,
                    const std::string& value);
    // The Add call `callText` without its own dictionary entries `key`, each with one comma, and without the
    // dictionary when that leaves it empty; none when it has no such entry.
    static std::optional<std::string> withoutEntry(std::string_view callText, std::string_view key);
    static std::optional<std::string> withoutEntry(const FormCodeText& call, std::string_view key);
    // The analysed text of the control's Add call, when the text still holds it where the model says.
    std::optional<FormCodeText> addCallText(const FormControl& control) const;
    std::optional<Edit> removeEntryEdit(const FormControl& control, std::string_view key) const;
    // The Add call with the value of each own entry `key` replaced by `valueText`; none without one.
    std::optional<Edit> valueEdit(const FormControl& control, std::string_view key,
                                  const std::string& valueText) const;
    // Replaces the value of the entry `key`, whatever it is, or inserts the entry.
    void writeValue(const FormControl& control, std::string_view key, const std::string& valueText);
    // The removal of each statement of the current window that assigns `property` through GetControl to
    // this control, outside its Add call.
    std::vector<Edit> controlLineRemovals(const FormControl& control, std::string_view property) const;
    // A new entry goes first in the options, or right after the call's own `after` entry where it has one.
    std::optional<Edit> insertEntryEdit(const FormControl& control, const std::string& key,
                                        const std::string& valueText, std::string_view after = {}) const;
    void writeFormProperty(const std::string& property, const std::string& valueText);
    void writeControlLine(const FormControl& control, const std::string& property,
                          const std::string& valueText);
    void editWindowStatement(std::string_view pattern, const std::string& replacementWithGroups);
    std::shared_ptr<FormControl> currentControl(std::string_view name) const;
    // Whether a statement at `position` of the current text runs as the current window is built: it stands
    // in the body the window statement stands in (or in none, as that one does), not in a Function, Sub
    // or Class of its own, whose statements the writers neither edit nor remove.
    bool runsWithWindow(const FormCodeText& text, int32_t position) const;
    // Whether the control is one of `currentForm`'s, or a copy of one (a control read before the last
    // read-back is not: every reading makes new identities).
    bool isCurrent(const FormControl& control) const;
    // The variable declared with the Add call of the tab control `tabName`, and the declaration's span.
    struct TabVariable {
        std::string name;
        SourceSpan statement;
    };
    std::optional<TabVariable> tabVariable(const std::string& tabName) const;
    // `wanted` (or "tabs" when that is no identifier), with a number after it when the text already holds
    // that word: the name of a new variable that shadows nothing.
    static std::string freeVariableName(const std::string& source, const std::string& wanted);
    // The Add call with the two numbers after the control's quoted name replaced; none without them.
    static std::optional<std::string> withPosition(std::string_view call, const std::string& name,
                                                   std::int64_t x, std::int64_t y);
    // The options of a new control's Add call, "{...}" or empty.
    static std::string insertedOptions(const FormControl& control, bool onTabPage);
    // The spans of the whole Add calls made on `var`, in text order.
    static std::vector<SourceSpan> addCallsOn(const std::string& source, const std::string& var);
    // Those of them that run as the current window opens: none in a handler's body or a block.
    std::vector<SourceSpan> designedCallsOn(const std::string& source, const std::string& var) const;

    FormDesignState& state;
};

} // namespace tolvarine
