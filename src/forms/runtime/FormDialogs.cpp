/*
 * Builds each modal dialog from two closures, one that makes the widget and one that reads its
 * result, and hands both to `ask`, which runs them on the GUI thread and blocks the caller until
 * the answer is there. Script arguments become plain strings before that, so the closures carry no
 * script value. Message boxes report the pressed button by the index `numbered` put on it, which
 * the callers turn into a code, a truth value or a label.
 */
#include "forms/runtime/FormDialogs.h"

#include "language/tree/Interpreter.h"
#include "language/values/MainThread.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tolvarine {

namespace {

std::string textAt(Arguments args, std::size_t index, const char* fallback) {
    return index < args.size() ? args[index].description() : std::string(fallback);
}

// What a dialog answered: the position of the pressed button (-1 when none), and the field's text.
struct Answer {
    int button = -1;
    std::string text;
};

// Shows a dialog on the GUI thread and waits for its answer on the run thread. The GUI side only ever
// finishes and signals; a stop of the run rejects the dialog from the GUI thread and ends the run.
Answer ask(Interpreter& in, const std::function<QDialog*()>& make,
           const std::function<Answer(QDialog*, int result)>& read) {
    // Without a widget application the default answer, button -1 and no text, goes back:
    // formConfirm then gives false, and formMsgBox gives 1 for a lone OK and 2 for the other sets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    MainThreadDispatcher* main = in.host().mainThread();
    struct Shared {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        Answer answer;
        QPointer<QDialog> dialog; // GUI thread only
    };
    // Shared ownership because a posted reject may run after this call has left, when the user
    // closed the dialog just as the stop came.
    auto shared = std::make_shared<Shared>();
    auto run = [shared, make, read] {
        QDialog* dialog = make();
        shared->dialog = dialog;
        int result = dialog->exec();
        Answer answer = read(dialog, result);
        // Deleted after `read` took the answer and before `done` is set, so the run thread goes on
        // only once the widget is gone. The QPointer turns null with it, which makes a late reject
        // do nothing.
        delete dialog;
        std::lock_guard guard(shared->lock);
        shared->answer = std::move(answer);
        shared->done = true;
        shared->finished.notify_all();
    };
    // On the GUI thread, waiting for a closure posted to that same thread would never end, so the
    // dialog runs directly.
    if (!main || main->isMainThread()) {
        run();
        return shared->answer;
    }
    main->post(run);
    std::unique_lock guard(shared->lock);
    bool stopping = false;
    while (!shared->done) {
        // The 20 ms limit lets the loop poll for a stop, which does not signal this condition. The
        // wait gives up the lock, which the GUI side needs to store its answer.
        shared->finished.wait_for(guard, std::chrono::milliseconds(20));
        if (!stopping && in.stopRequested()) {
            stopping = true;
            main->post([shared] {
                if (shared->dialog) shared->dialog->reject();
            });
        }
    }
    // A stop noticed in the loop wins even over an answer the user gave meanwhile.
    if (stopping) throw TolvarineError::debugStopSignal();
    return shared->answer;
}

// A message box with the title as its heading, the message below it and the buttons in their order.
std::function<QDialog*()> messageBox(std::string title, std::string message, std::vector<std::string> buttons,
                                     QMessageBox::Icon icon = QMessageBox::NoIcon) {
    return [=] {
        auto* box = new QMessageBox;
        box->setWindowTitle(QString::fromStdString(title));
        box->setTextFormat(Qt::RichText);
        // The box reads this text as rich text, so escaping keeps a title such as "a<b" literal.
        box->setText(QStringLiteral("<b>%1</b>").arg(QString::fromStdString(title).toHtmlEscaped()));
        box->setInformativeText(QString::fromStdString(message));
        box->setIcon(icon);
        // The buttons share one role, so the role cannot tell which was pressed; the index does.
        for (const std::string& text : buttons)
            box->addButton(QString::fromStdString(text), QMessageBox::AcceptRole);
        return box;
    };
}

// Needs a box that went through `numbered`: without the property, toInt would give 0, the first
// button. A box closed by a reject has no clicked button and keeps -1.
Answer pressedButton(QDialog* dialog, int) {
    auto* box = static_cast<QMessageBox*>(dialog);
    Answer answer;
    // The layout may reorder buttons; the order they were added is kept on each (see numbered).
    if (QAbstractButton* clicked = box->clickedButton())
        answer.button = clicked->property("formIndex").toInt();
    return answer;
}

std::function<QDialog*()> numbered(std::function<QDialog*()> make) {
    return [make] {
        QDialog* dialog = make();
        auto* box = static_cast<QMessageBox*>(dialog);
        QList<QAbstractButton*> buttons = box->buttons();
        // QMessageBox keeps its buttons in the order they were added.
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setProperty("formIndex", i);
        return dialog;
    };
}

} // namespace

TolvarineValue formInputBox(Arguments args, Interpreter& in) {
    const std::string prompt = textAt(args, 0, "Input:"), title = textAt(args, 1, "InputBox");
    const std::string initial = textAt(args, 2, "");
    Answer answer = ask(
        in,
        [=] {
            auto* dialog = new QDialog;
            dialog->setWindowTitle(QString::fromStdString(title));
            auto* layout = new QVBoxLayout(dialog);
            auto* heading = new QLabel(QString::fromStdString(title), dialog);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            layout->addWidget(heading);
            layout->addWidget(new QLabel(QString::fromStdString(prompt), dialog));
            auto* field = new QLineEdit(QString::fromStdString(initial), dialog);
            field->setObjectName("formInputField");
            field->setMinimumWidth(280);
            layout->addWidget(field);
            auto* buttons = new QDialogButtonBox(dialog);
            buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
            buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
            QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
            QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
            layout->addWidget(buttons);
            field->setFocus();
            return static_cast<QDialog*>(dialog);
        },
        [](QDialog* dialog, int result) {
            Answer a;
            a.button = result == QDialog::Accepted ? 0 : 1;
            a.text = dialog->findChild<QLineEdit*>("formInputField")->text().toStdString();
            return a;
        });
    // Cancel gives empty text, just as OK on an empty field does, so the script cannot tell the
    // two apart.
    return TolvarineValue::makeText(answer.button == 0 ? answer.text : std::string());
}

TolvarineValue formMsgBox(Arguments args, Interpreter& in) {
    const std::string message = textAt(args, 0, ""), title = textAt(args, 1, "Tolvarine");
    std::int64_t set = args.size() > 2 ? args[2].asInteger().value_or(0) : 0;
    std::vector<std::string> buttons;
    std::vector<int> codes;
    switch (set) {
    case 1:
        buttons = {"OK", "Cancel"};
        codes = {1, 2};
        break;
    case 3:
        buttons = {"Yes", "No", "Cancel"};
        // Cancel has no code here: its index 2 lies past the two codes, so the fallback below
        // gives 2.
        codes = {6, 7};
        break;
    case 4:
        buttons = {"Yes", "No"};
        codes = {6, 7};
        break;
    default:
        buttons = {"OK"};
        codes = {1};
        break;
    }
    Answer answer = ask(in, numbered(messageBox(title, message, buttons)), pressedButton);
    // For "Yes" and "No", index 1 gives 7, while -1 gives 2 although neither button bears that
    // code. With a lone OK, -1 still gives 1.
    int code = answer.button >= 0 && std::size_t(answer.button) < codes.size()
                   ? codes[std::size_t(answer.button)]
               : buttons.size() == 1 ? 1
                                     : 2;
    return TolvarineValue::makeInteger(code);
}

TolvarineValue formAlert(Arguments args, Interpreter& in) {
    // The answer is dropped; the call matters for its wait and for the stop it may throw.
    ask(in,
        numbered(
            messageBox(textAt(args, 1, "Tolvarine"), textAt(args, 0, ""), {"OK"}, QMessageBox::Information)),
        pressedButton);
    return {};
}

TolvarineValue formConfirm(Arguments args, Interpreter& in) {
    Answer answer = ask(in,
                        numbered(messageBox(textAt(args, 1, "Tolvarine"), textAt(args, 0, ""),
                                            {"OK", "Cancel"}, QMessageBox::Warning)),
                        pressedButton);
    // Cancel (1) and no answer (-1) both read as false.
    return TolvarineValue::makeBoolean(answer.button == 0);
}

TolvarineValue formAsk(Arguments args, Interpreter& in) {
    std::vector<std::string> buttons{"OK"};
    // An array replaces the default OK even when it is empty; then no index passes the check below
    // and the result is empty text.
    if (args.size() > 1 && args[1].isArray()) {
        buttons.clear();
        for (const TolvarineValue& b : args[1].arrayItems())
            buttons.push_back(b.description());
    }
    Answer answer = ask(in, numbered(messageBox(textAt(args, 2, "Tolvarine"), textAt(args, 0, ""), buttons)),
                        pressedButton);
    if (answer.button < 0 || std::size_t(answer.button) >= buttons.size())
        return TolvarineValue::makeText("");
    // The label itself is returned, so buttons with equal labels look the same to the script.
    return TolvarineValue::makeText(buttons[std::size_t(answer.button)]);
}

} // namespace tolvarine
