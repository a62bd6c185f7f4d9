// Clipboard: plain text on the desktop's clipboard. The clipboard belongs to the GUI thread, so every
// function runs its work there and waits.
#include "language/values/MainThread.h"
#include "stdlib/core/ModuleSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tolvarine {

namespace {

// Runs `use` with the clipboard on the GUI thread; without a GUI application there is none to use.
template <class Use> void withClipboard(const Interpreter& interpreter, Use use) {
    runOnMainAndWait(interpreter, [&] {
        if (qGuiApp) use(*QGuiApplication::clipboard());
    });
}

TolvarineValue getText(Arguments, Interpreter& interpreter) {
    std::string text;
    withClipboard(interpreter, [&](QClipboard& clipboard) {
        const QMimeData* data = clipboard.mimeData();
        if (data && data->hasText()) text = data->text().toStdString();
    });
    return TolvarineValue::makeText(std::move(text));
}

TolvarineValue setText(Arguments args, Interpreter& interpreter) {
    const QString text = QString::fromStdString(args[0].description());
    withClipboard(interpreter, [&](QClipboard& clipboard) {
        clipboard.clear();
        clipboard.setText(text);
    });
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue hasText(Arguments, Interpreter& interpreter) {
    bool has = false;
    withClipboard(interpreter, [&](QClipboard& clipboard) {
        const QMimeData* data = clipboard.mimeData();
        has = data && data->hasText();
    });
    return TolvarineValue::makeBoolean(has);
}

TolvarineValue clear(Arguments, Interpreter& interpreter) {
    withClipboard(interpreter, [](QClipboard& clipboard) { clipboard.clear(); });
    return {};
}

const ModuleFunction kClipboardFunctions[] = {
    {"GetText", 0, getText}, // Clipboard.GetText(): the plain text, "" when there is none
    {"SetText", 1, setText}, // Clipboard.SetText(value): puts the value's text on it; True
    {"HasText", 0, hasText}, // Clipboard.HasText(): whether it holds plain text (an empty text counts)
    {"Clear", 0, clear},     // Clipboard.Clear()
};

} // namespace

void registerClipboardModule(Interpreter& interpreter) {
    bindModule(interpreter, "Clipboard", makeModuleObject("Clipboard", kClipboardFunctions));
}

} // namespace tolvarine
