#pragma once
// The colours and font of the code editor: a light and a dark theme. The gutter and the highlighter
// take their colours from the same theme as the text.

#include <QColor>
#include <QFont>
#include <QString>

namespace tolvarine {

struct EditorTheme {
    QString name;
    bool isDark = false;
    QFont font;
    QColor text;
    QColor comment;
    QColor string;
    QColor character;
    QColor number;
    QColor identifier;
    QColor operatorColor;
    QColor keyword;
    QColor symbol;
    QColor type;
    QColor field; // also the colour of function names
    QColor enumCase;
    QColor background;
    QColor currentLine;
    QColor selection;
    QColor cursor;
    QColor invisibles;
    QColor lineNumber;
    QColor lineNumberBackground;
};

EditorTheme makeLightTheme();
EditorTheme makeDarkTheme();

} // namespace tolvarine
