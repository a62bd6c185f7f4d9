/*
 * Holds the catalogue of example programs as one macro table and serves it in three ways: as
 * categories with their examples, as a flat list of keys, and as the program text behind a key.
 * `exampleCategories` and `exampleKeys` expand the same table with different row macros, so the
 * two cannot drift apart. `exampleCode` checks a key against that list before it reads the
 * matching resource. A new example therefore needs a table row and a resource named after its key;
 * with the row alone it is listed but its code comes back empty.
 */
#include "app/welcome/ExampleCatalog.h"

#include <QFile>

namespace tolvarine {

namespace {

// Category rows: CATEGORY(title, icon) followed by its EXAMPLE(name, key, icon, colour) rows.
#define TOLVARINE_EXAMPLE_CATALOG(CATEGORY, EXAMPLE)                                                         \
    CATEGORY("KIDS", "sparkles")                                                                             \
    EXAMPLE("Hello World", "kidshello", "hand.wave", "orange")                                               \
    EXAMPLE("Guessing Game", "kidsguessing", "dice", "green")                                                \
    EXAMPLE("Math Quiz", "kidsmath", "function", "blue")                                                     \
    EXAMPLE("AI Chat", "kidsai", "brain", "purple")                                                          \
    EXAMPLE("Drawing", "kidsdrawing", "paintbrush.pointed", "pink")                                          \
    EXAMPLE("Talking Computer", "kidsspeech", "speaker.wave.3", "red")                                       \
    EXAMPLE("Secret Code", "kidssecret", "lock.fill", "indigo")                                              \
    EXAMPLE("Fortune Teller", "kidsfortune", "wand.and.stars", "teal")                                       \
    EXAMPLE("Music", "kidsmusic", "music.note", "mint")                                                      \
    CATEGORY("BASICS", "book")                                                                               \
    EXAMPLE("Fibonacci", "fibonacci", "function", "blue")                                                    \
    EXAMPLE("Sorting", "sort", "arrow.up.arrow.down", "green")                                               \
    EXAMPLE("Classes", "classes", "square.stack.3d.up", "purple")                                            \
    EXAMPLE("Console", "console", "text.and.command.macwindow", "gray")                                      \
    EXAMPLE("Benchmark", "benchmark", "speedometer", "red")                                                  \
    CATEGORY("DATA & STORAGE", "cylinder.split.1x2")                                                         \
    EXAMPLE("JSON", "json", "curlybraces", "yellow")                                                         \
    EXAMPLE("CSV", "csv", "tablecells", "green")                                                             \
    EXAMPLE("XML", "xml", "doc.text.below.ecg", "orange")                                                    \
    EXAMPLE("Database", "database", "cylinder", "orange")                                                    \
    EXAMPLE("File IO", "fileio", "doc.text", "brown")                                                        \
    EXAMPLE("Storage", "storage", "externaldrive", "teal")                                                   \
    EXAMPLE("Compression", "compression", "archivebox", "gray")                                              \
    EXAMPLE("Encoding", "encoding", "arrow.left.arrow.right", "indigo")                                      \
    CATEGORY("TEXT & LANGUAGE", "character.book.closed")                                                     \
    EXAMPLE("Text", "text", "text.alignleft", "cyan")                                                        \
    EXAMPLE("Regex", "regex", "textformat.abc", "indigo")                                                    \
    EXAMPLE("Translate", "translate", "character.bubble", "teal")                                            \
    EXAMPLE("Speech", "speech", "waveform", "blue")                                                          \
    CATEGORY("SYSTEM & SECURITY", "gearshape")                                                               \
    EXAMPLE("Date & Time", "datetime", "calendar", "teal")                                                   \
    EXAMPLE("Shell", "shell", "terminal", "gray")                                                            \
    EXAMPLE("Clipboard", "clipboard", "doc.on.clipboard", "orange")                                          \
    EXAMPLE("Notification", "notification", "bell", "red")                                                   \
    EXAMPLE("Crypto", "crypto", "lock.shield", "blue")                                                       \
    EXAMPLE("Network", "network", "globe", "blue")                                                           \
    EXAMPLE("Email", "email", "envelope", "teal")                                                            \
    EXAMPLE("Calendar", "calendar", "calendar.badge.plus", "red")                                            \
    EXAMPLE("Contacts", "contacts", "person.crop.rectangle.stack", "blue")                                   \
    EXAMPLE("Hardware", "hardware", "cpu", "gray")                                                           \
    EXAMPLE("Bluetooth", "bluetooth", "antenna.radiowaves.left.and.right", "blue")                           \
    EXAMPLE("QR Code", "qrcode", "qrcode", "black")                                                          \
    EXAMPLE("Screen", "screen", "display", "blue")                                                           \
    EXAMPLE("Location", "location", "location", "green")                                                     \
    CATEGORY("GRAPHICS & MEDIA", "paintpalette")                                                             \
    EXAMPLE("Graphics", "graphics", "paintbrush", "red")                                                     \
    EXAMPLE("Image Filter", "imagefilter", "camera.filters", "purple")                                       \
    EXAMPLE("Chart", "chart", "chart.bar.fill", "blue")                                                      \
    EXAMPLE("PDF", "pdf", "doc.richtext", "red")                                                             \
    EXAMPLE("Form", "form", "macwindow", "mint")                                                             \
    EXAMPLE("Audio", "audio", "speaker.wave.2", "green")                                                     \
    EXAMPLE("Synth", "synth", "waveform.path", "purple")                                                     \
    CATEGORY("AI & VISION", "cpu")                                                                           \
    EXAMPLE("AI", "ai", "cpu", "purple")                                                                     \
    EXAMPLE("Vision", "vision", "eye", "pink")                                                               \
    CATEGORY("ANWENDUNGEN", "desktopcomputer")                                                               \
    EXAMPLE("Paint", "paint", "paintbrush.fill", "orange")                                                   \
    EXAMPLE("Address Book", "addressbook", "person.text.rectangle", "blue")                                  \
    EXAMPLE("Notepad", "notepad", "doc.text", "green")                                                       \
    EXAMPLE("Todo Manager", "todoapp", "checklist", "mint")                                                  \
    EXAMPLE("Expense Tracker", "expensetracker", "creditcard", "purple")                                     \
    EXAMPLE("Password Manager", "passwordmanager", "lock.shield", "red")                                     \
    EXAMPLE("Inventory", "inventory", "shippingbox", "teal")                                                 \
    EXAMPLE("Dashboard", "dashboard", "rectangle.3.group", "indigo")                                         \
    EXAMPLE("Benchmark Pro", "benchmarkpro", "gauge.with.dots.needle.67percent", "red")                      \
    EXAMPLE("Memory Game", "memorygame", "gamecontroller", "pink")

} // namespace

// Builds a fresh list on each call and hands it to the caller, who may change it without affecting
// later calls. Categories and examples keep the order of the table rows.
std::vector<ExampleCategory> exampleCategories() {
    std::vector<ExampleCategory> categories;
// Opens a new category with an empty example list, which the rows after it fill. The table has no
// separators between its rows, so each row macro has to end its own statement with a semicolon.
#define TOLVARINE_CATALOG_CATEGORY(title, icon)                                                              \
    categories.push_back({QStringLiteral(title), QStringLiteral(icon), {}});
// An example goes into the category added last, so the position of a row in the table decides
// where it belongs. `back()` needs at least one category, which holds because the table starts
// with a category row. `QStringLiteral` works only on string literals, so the table cannot hold
// variables or function calls.
#define TOLVARINE_CATALOG_EXAMPLE(name, key, icon, color)                                                    \
    categories.back().examples.push_back(                                                                    \
        {QStringLiteral(name), QStringLiteral(key), QStringLiteral(icon), QStringLiteral(color)});
    // The table unfolds here into a run of `push_back` statements: "KIDS" is added first, then
    // "Hello World" goes into its list, and so on until "BASICS" opens the next category. The row
    // macros are undefined afterwards so that `exampleKeys` can define the same names differently.
    TOLVARINE_EXAMPLE_CATALOG(TOLVARINE_CATALOG_CATEGORY, TOLVARINE_CATALOG_EXAMPLE)
#undef TOLVARINE_CATALOG_CATEGORY
#undef TOLVARINE_CATALOG_EXAMPLE
    return categories;
}

// Collects the keys of the examples across the categories, in table order. Nothing here looks for
// duplicates: two rows with the same key would both be listed and would lead to the same program
// text.
QStringList exampleKeys() {
    QStringList keys;
// Expands to nothing, so category rows leave no trace in the list of keys.
#define TOLVARINE_CATALOG_CATEGORY(title, icon)
// Only the key is used; name, icon and colour are dropped.
#define TOLVARINE_CATALOG_EXAMPLE(name, key, icon, color) keys << QStringLiteral(key);
    TOLVARINE_EXAMPLE_CATALOG(TOLVARINE_CATALOG_CATEGORY, TOLVARINE_CATALOG_EXAMPLE)
#undef TOLVARINE_CATALOG_CATEGORY
#undef TOLVARINE_CATALOG_EXAMPLE
    return keys;
}

// Returns the program text for a key, or an empty string when the key is unknown or its resource
// cannot be opened; a caller cannot tell these cases apart. The comparison is exact and
// case-sensitive, so "fibonacci" finds a program while the display name "Fibonacci" does not. Each
// call builds the list of keys anew and reads the resource again, as nothing is cached.
QString exampleCode(const QString& key) {
    // Only catalogue keys reach the resources, so no other text can name a file there.
    if (!exampleKeys().contains(key)) return {};
    // The ":/" prefix points into the resources compiled into the program, not to the disk: the
    // key "json" becomes ":/examples/json.code".
    QFile file(QStringLiteral(":/examples/") + key + QStringLiteral(".code"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The bytes are decoded as UTF-8, so the example files have to be saved in that encoding for
    // characters beyond ASCII to come out right.
    QString text = QString::fromUtf8(file.readAll());
    // The files end with a line feed like any text file; the program text has none after its last line.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // All line feeds at the end are gone by now, not just one: "a\n\n" becomes "a", and a file of
    // nothing but line feeds becomes empty. Blank lines inside the program are kept.
    return text;
}

} // namespace tolvarine
