#pragma once
// The line ends of a file through the editor: the editor's document holds no carriage returns (each "\r\n"
// or lone "\r" ends its line as "\n" does), while the window's text and the file keep the file's own.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvarine {

// `text` as the editor's document holds it.
QString asDocumentHolds(const QString& text);

// `edited`, a document's text (its lines ended by "\n" alone), in the line ends of `original`, the text it
// was edited from: the stretches the edit left alone keep their own bytes, and the line ends of the edited
// stretch take the kind of the first line end of `original` ("\n" when it has none). `edited` itself when
// it holds a carriage return (it is no document's text) or `original` holds none.
QString withLineEndsOf(const QString& original, const QString& edited);

// What an edit did to the lines of a document's text: the `head` lines at the start and the `tail` lines
// at the end stayed as they were; the text had `before` lines and has `after`.
struct ChangedLines {
    qsizetype head = 0, tail = 0, before = 0, after = 0;
};
// Both texts as documents hold them (lines ended by "\n").
ChangedLines changedLines(QStringView before, QStringView after);
// Where the 1-based `line` stands after the change: a line below the change moves with the lines that
// came or went; a line inside it stays where it was, held within the stretch that replaced it (the line
// that follows it when the stretch is gone).
std::int64_t lineAfterChange(std::int64_t line, const ChangedLines& change);
// Where the 1-based `line` of the changed text stood before the change: a line below the change moves
// back, a line inside the stretch that replaced another stands at the same place in the one it replaced
// (its last line when the new stretch is longer); none for a line of a stretch that replaced nothing.
std::optional<std::int64_t> lineBeforeChange(std::int64_t line, const ChangedLines& change);

// For a replacement of a whole text: where each 1-based line of `before` stands in `after`, matched by
// text along a longest common run of lines (index 0 unused); 0 for a line whose text is gone. Where the
// changed stretches are too long to compare line by line, lines inside them map as `lineAfterChange` maps
// them.
std::vector<std::int64_t> matchedLines(QStringView before, QStringView after);

} // namespace tolvarine
