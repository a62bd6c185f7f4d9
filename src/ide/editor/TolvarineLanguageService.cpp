/*
 * Offers the members of a module from a fixed table, matched against the text before a position.
 * The document calls keep a copy of the text; a completion request cuts that copy at the position,
 * splits its end into a qualifier and a partial word, looks the qualifier up and filters the row
 * by the word. Nothing is parsed: the split looks at characters alone, so a module name in a
 * comment or a string counts too.
 */
#include "ide/editor/TolvarineLanguageService.h"

#include <QHash>

namespace tolvarine {

namespace {

// module key (lower case), the texts to insert in the order offered
#define TOLVARINE_MODULE_MEMBERS(X)                                                                          \
    X("math", "PI", "E", "Infinity", "Sqrt(", "Sin(", "Cos(", "Tan(", "Asin(", "Acos(", "Atan(", "Atan2(",   \
      "Log(", "Log10(", "Exp(", "Pow(", "Floor(", "Ceil(", "Round(", "Abs(", "Min(", "Max(", "Random()",     \
      "RandomInt(", "Sign(")                                                                                 \
    X("system", "Execute(", "CurrentTimeMillis()", "Sleep(", "Platform", "Environment(")                     \
    X("console", "ReadLine(", "Clear()")                                                                     \
    X("fileandfolder", "ReadAll(", "Write(", "AppendLine(", "Exists(", "Delete(", "ListFiles(",              \
      "CreateFolder(", "CopyFile(", "HomeDirectory", "TempDirectory", "DesktopDirectory",                    \
      "DocumentsDirectory", "DownloadsDirectory", "CurrentDirectory")                                        \
    X("network", "Get(", "Post(", "Download(")                                                               \
    X("database", "InMemory()", "Open(")                                                                     \
    X("form", "Window(", "InputBox(", "MsgBox(", "Open(")                                                    \
    X("dateandtime", "Now()", "Format(", "Year(", "Month(", "Day(", "Hour(", "Minute(", "Second(",           \
      "DayOfWeek(", "DaysBetween(")                                                                          \
    X("json", "Parse(", "Stringify(")                                                                        \
    X("regex", "IsMatch(", "Match(", "Replace(", "Split(")                                                   \
    X("color", "RGB(", "FromHex(", "Red", "Green", "Blue", "Black", "White")                                 \
    X("graphics", "CreatePicture(", "LoadPicture(")                                                          \
    X("markdown", "ToHTML(", "Show(", "ToPDF(", "SaveHTML(")                                                 \
    X("chart", "Bar(", "Line(", "Pie(", "Scatter(")                                                          \
    X("crypto", "Hash(", "HMAC(", "Encrypt(", "Decrypt(", "RandomBytes(")                                    \
    X("audio", "LoadSound(", "OpenStream(", "StartRecording(")                                               \
    X("pdf", "Create(", "Open(")                                                                             \
    X("email", "Create()", "IMAP(")                                                                          \
    X("storage", "Set(", "Get(", "Remove(", "Clear()", "Keys()")                                             \
    X("csv", "Parse(", "Read(", "Write(")                                                                    \
    X("ai", "Ask(", "Chat(")                                                                                 \
    X("translate", "Translate(", "Detect(")

// The table is built on the first call and shared afterwards. Its keys must be lower case, because
// the lookup lowers the typed qualifier; a key with a capital would never be found. The order
// within a row is the order in which the items are offered.
const QHash<QString, QStringList>& moduleMembers() {
    static const QHash<QString, QStringList> table = {
#define TOLVARINE_MODULE_ROW(key, ...) {QStringLiteral(key), QStringList{__VA_ARGS__}},
        TOLVARINE_MODULE_MEMBERS(TOLVARINE_MODULE_ROW)
#undef TOLVARINE_MODULE_ROW
    };
    return table;
}

bool isIdentifierCharacter(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

// Strips the call part for showing and filtering: "Random()" gives "Random", "Sqrt(" gives "Sqrt"
// and "PI" stays. The pair is tested first, since "Random()" does not end in an opening bracket.
QString nameOf(const QString& insertText) {
    if (insertText.endsWith("()")) return insertText.chopped(2);
    if (insertText.endsWith('(')) return insertText.chopped(1);
    return insertText;
}

} // namespace

void TolvarineLanguageService::documentOpened(const QString& text) {
    text_ = text;
    open = true;
}

void TolvarineLanguageService::documentChanged(const QString& newText) {
    text_ = newText;
}

// Clearing the text also ends completions: with no text there is no qualifier, so
// memberCompletions returns nothing without looking at the open flag.
void TolvarineLanguageService::documentClosed() {
    open = false;
    text_.clear();
}

// Reads backwards from the end. For "x = Math.Sq" the word starts at 9, the point is at 8 and the
// qualifier runs from 4 to 7, giving "Math" and "Sq". Right after the point the partial word is
// empty.
CompletionContext TolvarineLanguageService::completionContext(QStringView text) {
    qsizetype wordStart = text.size();
    while (wordStart > 0 && isIdentifierCharacter(text[wordStart - 1]))
        --wordStart;
    CompletionContext context{std::nullopt, text.mid(wordStart).toString()};
    // The test for 0 must come first, as there is no character before the start of the text to
    // look at.
    if (wordStart == 0 || text[wordStart - 1] != '.') return context;
    qsizetype qualifierStart = wordStart - 1;
    // Stops at an earlier point, so "a.Math.P" gives "Math" and not "a.Math".
    while (qualifierStart > 0 && isIdentifierCharacter(text[qualifierStart - 1]))
        --qualifierStart;
    QString qualifier = text.mid(qualifierStart, wordStart - 1 - qualifierStart).toString();
    // A point after something other than a name, as in "f().x", leaves the qualifier unset rather
    // than empty.
    if (!qualifier.isEmpty()) context.qualifier = qualifier;
    return context;
}

// An offset outside the text is clamped to its ends. For "Math.Sq" the result is one item, shown
// as "Sqrt" and inserting "Sqrt(".
std::vector<CompletionItem> TolvarineLanguageService::memberCompletions(qsizetype location) const {
    CompletionContext context =
        completionContext(QStringView(text_).left(std::clamp<qsizetype>(location, 0, text_.size())));
    if (!context.qualifier) return {};
    auto found = moduleMembers().find(context.qualifier->toLower());
    if (found == moduleMembers().end()) return {};
    std::vector<CompletionItem> items;
    QString prefix = context.partialWord.toLower();
    for (const QString& insertText : found.value()) {
        QString name = nameOf(insertText);
        // An empty prefix lets the whole row through; otherwise the comparison ignores letter
        // case.
        if (!prefix.isEmpty() && !name.toLower().startsWith(prefix)) continue;
        // The list is still empty when the first match is made, so that item alone is preselected.
        items.push_back({name, insertText, items.empty()});
    }
    return items;
}

} // namespace tolvarine
