#pragma once
// The line ends of a file through the editor: the editor's document holds no carriage returns (each "\r\n"
// or lone "\r" ends its line as "\n" does), while the window's text and the file keep the file's own.

#include <QString>

namespace tolvarine {

// `text` as the editor's document holds it.
QString asDocumentHolds(const QString& text);

// `edited`, a document's text (its lines ended by "\n" alone), in the line ends of `original`, the text it
// was edited from: the stretches the edit left alone keep their own bytes, and the line ends of the edited
// stretch take the kind of the first line end of `original` ("\n" when it has none). `edited` itself when
// it holds a carriage return (it is no document's text) or `original` holds none.
QString withLineEndsOf(const QString& original, const QString& edited);

} // namespace tolvarine
