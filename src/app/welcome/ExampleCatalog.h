#pragma once
// The example gallery's catalogue: eight categories of example programs in display order, and the
// program text of each example by its key. The texts are the files of the project's "examples" folder,
// compiled into the application; nothing is read from disk at run time.
//
// Interface for the app shell: `exampleCategories()` for anything that lists the examples,
// `exampleCode(key)` for the text a new example project's "Main.code" receives.

#include <QString>
#include <QStringList>
#include <vector>

namespace tolvarine {

struct ExampleEntry {
    QString name;  // display name, as "Hello World"
    QString key;   // unique lower-case identifier of the program text, as "kidshello"
    QString icon;  // symbol name of the icon table
    QString color; // named colour ("orange", "mint", ...)
};

struct ExampleCategory {
    QString title; // shown as written
    QString icon;
    std::vector<ExampleEntry> examples;
};

// The eight categories in gallery order (built on every call; cheap).
std::vector<ExampleCategory> exampleCategories();
// Every key in gallery order.
QStringList exampleKeys();
// The program text of the example with exactly this key (case-sensitive); the empty text for any other.
// Lines end with a single line feed and the last line has none.
QString exampleCode(const QString& key);

} // namespace tolvarine
