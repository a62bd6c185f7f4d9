#pragma once
// Reads the designed windows of a program text: the `Form.Window` statements with a variable, the Add
// calls on the window and on its tab controls, their option dictionaries, and the property statements.
// Text in, new model objects out; the text is never changed and nothing is kept between calls, except by a
// `FormCodeReading`, which keeps one reading to read an edited text again only where the edit reaches.

#include "forms/model/FormModel.h"

#include <cstddef>
#include <cstdint>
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
    // False when `source` surely holds no window statement: a test of one pass, for a text of megabytes
    // that reading would build again whole (hundreds of milliseconds) to find none.
    static bool mayHoldWindow(std::string_view source);

    // The first line on which the text does not read as a program: where a text is left open, else where
    // the language's parser stops. None for a text that reads. The reader reads on past such a line, so
    // the designer shows what it can and says so.
    static std::optional<std::int64_t> errorLine(std::string_view source);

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

// The forms of one text, kept with the analysed text so that the same text after an edit is read again
// only around the edit: a window's reading depends only on its own stretch of the text (from its window
// statement to the next one, and on to the end of the line where that begins), so a window whose stretch
// the edit leaves as it was is taken over with its places moved by the edit. The result is always what
// `parseForms` gives for the edited text.
class FormCodeReading {
public:
    explicit FormCodeReading(std::string_view source);
    FormCodeReading(FormCodeReading&&) noexcept;
    FormCodeReading& operator=(FormCodeReading&&) noexcept;
    ~FormCodeReading();

    // Makes this the reading of `edited`. Any text will do; the less it differs from the text read
    // before (compared as one replaced span between what both share at their start and end), the less
    // is read.
    void update(std::string_view edited);

    const std::string& source() const;
    // Copies of the forms for a caller to own and change: new identities every time, as a new reading
    // makes, so the kept reading stays as the text gives it.
    std::vector<std::shared_ptr<FormDefinition>> forms() const;
    // How many windows the last reading read rather than took over.
    std::size_t windowsRead() const { return read; }

private:
    std::unique_ptr<FormCodeText> text;
    std::vector<std::shared_ptr<FormDefinition>> kept;
    std::size_t read = 0;
};

} // namespace tolvarine
