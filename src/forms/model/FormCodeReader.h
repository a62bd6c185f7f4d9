#pragma once
// Reads the designed windows of a program text: the `Form.Window` statements with a variable, the Add
// calls on the window and on its tab controls, their option dictionaries, and the property statements.
// Text in, new model objects out; the text is never changed and nothing is kept between calls.

#include "forms/model/FormModel.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

class FormCodeText;

class FormCodeReader {
public:
    // The designed windows in the order of their window statements.
    static std::vector<std::shared_ptr<FormDefinition>> parseForms(std::string_view source);
    // For a text whose window statements keep no window in a variable: the first of them as a window
    // without `sourceVarName` (title, size and type; no controls), which the designer shows with nothing
    // to add, since no writer has a variable to add on. None when the text has no window statement.
    static std::shared_ptr<FormDefinition> firstWindowWithoutVariable(std::string_view source);

    // "ImageView" names the Canvas kind; other names their own kind, any letter case.
    static std::optional<FormControlType> controlTypeFromName(std::string_view name);
    // The colour of a name of the colour table ("red" ... "brown", "grey"), any letter case.
    static std::optional<std::string> colorHexFromName(std::optional<std::string_view> name);
    // The offset, in UTF-16 units from the start of `text`, of the bracket that closes the one `text`
    // begins with; brackets in quoted text count like any other.
    static std::optional<std::size_t> matchingBracketOffset(std::u16string_view text, char16_t open,
                                                            char16_t close);

    // Reads an option dictionary (braces included) into `control`.
    static void applyControlOptions(std::string_view dictionary, FormControl& control);
    // One property assignment ("Text", "Enabled", ...) read into `control`.
    static void applyPropertyAssignment(std::string_view property, std::string_view value,
                                        FormControl& control);

    static std::vector<std::string> parseStringList(std::string_view listText);
    static std::vector<std::vector<std::string>> parseTableRows(std::string_view tableText);
    static std::vector<ToolbarItemDef> parseToolbarItems(std::string_view listText);

    // The same over a span of an analysed text (positions in UTF-16 units), which is how the reader
    // runs them, so that string literals are decoded by the lexer.
    static void applyControlOptions(const FormCodeText& text, int32_t from, int32_t to, FormControl& control);
};

} // namespace tolvarine
