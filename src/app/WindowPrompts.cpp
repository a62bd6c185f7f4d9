/*
 * Puts a window's questions to the user and turns the answers into plain values. The blocking
 * questions each own a message box, run it with `exec` and compare the clicked button with the
 * ones they added, so closing the box any other way counts as no or cancel. The questions about
 * personal data and mail go through `openWithoutWaiting` instead: they return at once with a
 * function that withdraws the question, and the answer comes later through a callback. The file
 * dialogs give no value when cancelled.
 */
#include "app/WindowPrompts.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace tolvarine {

namespace {

// The box comes without buttons; each caller adds its own and keeps the pointers it needs to tell
// the answer.
QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                     const QString& informative) {
    auto* box = new QMessageBox(icon, QStringLiteral("Tolvarine"), text, QMessageBox::NoButton, parent);
    box->setInformativeText(informative);
    // The blocking callers read `clickedButton` after `exec` and free the box through a
    // unique_ptr, so it must not delete itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    return box;
}

// Opens the question window-modal (application-modal without a window) and returns at once, so the run
// thread or the mail that waits for it never holds the window: `answered` hears whether `yes` closed it,
// unless the function returned withdrew the question first.
std::function<void()> openWithoutWaiting(QPointer<QMessageBox> box, QPushButton* yes,
                                         std::function<void(std::optional<bool>)> answered) {
    // Turns round what `makeBox` set: nobody owns this box once the function returns, so it has to
    // delete itself.
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // Shared by the handler and the returned function, which both live on after this call.
    auto withdrawn = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, answered, withdrawn](int) {
        if (*withdrawn) return;
        // The callback gets true for `yes` and false for any other way of closing, Escape
        // included; it is not called with an empty optional here.
        answered(box->clickedButton() == yes);
    });
    box->open();
    // The guarded pointer turns null once the box is deleted, so withdrawing a question already
    // answered does nothing. The flag is set before the box closes because closing emits
    // `finished`, and the handler must find it set by then.
    return [box, withdrawn] {
        *withdrawn = true;
        if (box) box->close();
    };
}

} // namespace

bool WindowPrompts::openNewerProject(const QString& message, const QString& informative) {
    std::unique_ptr<QMessageBox> box(makeBox(window, QMessageBox::Warning, message, informative));
    QPushButton* open = box->addButton(QStringLiteral("Open Anyway"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->exec();
    // Read from the button, not from the result of `exec`, which for custom buttons is an opaque
    // value.
    return box->clickedButton() == open;
}

bool WindowPrompts::importProjectAccounts(const QString& projectName, const QStringList& details) {
    // The details are shown one to a line under the question.
    std::unique_ptr<QMessageBox> box(makeBox(
        window, QMessageBox::Question,
        QStringLiteral("Use the accounts of \"%1\" in your settings?").arg(projectName), details.join('\n')));
    QPushButton* use = box->addButton(QStringLiteral("Use Accounts"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box->exec();
    return box->clickedButton() == use;
}

StatePrompts::SaveChoice WindowPrompts::askSaveChanges(const QString& fileName) {
    std::unique_ptr<QMessageBox> box(
        makeBox(window, QMessageBox::Warning,
                QStringLiteral("Do you want to save the changes you made to \"%1\"?").arg(fileName),
                QStringLiteral("Your changes will be lost if you don't save them.")));
    QPushButton* save = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box->addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return picks the choice that loses no text.
    box->setDefaultButton(save);
    box->exec();
    if (box->clickedButton() == save) return SaveChoice::save;
    if (box->clickedButton() == dontSave) return SaveChoice::dontSave;
    // Reached by Cancel and also by Escape or the box's close button, so leaving the question
    // unanswered drops nothing.
    return SaveChoice::cancel;
}

StatePrompts::ChangedFileChoice WindowPrompts::askChangedOnDisk(const QString& fileName) {
    std::unique_ptr<QMessageBox> box(
        makeBox(window, QMessageBox::Warning,
                QStringLiteral("\"%1\" was changed on disk by another program.").arg(fileName),
                QStringLiteral("Reload it to take the text on disk (your changes here are dropped), or keep "
                               "yours and write it over the text on disk.")));
    QPushButton* reload = box->addButton(QStringLiteral("Reload"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(QStringLiteral("Keep Mine"), QMessageBox::AcceptRole);
    // Either choice drops one of two texts: Return picks neither.
    box->setDefaultButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    box->exec();
    if (box->clickedButton() == reload) return ChangedFileChoice::reload;
    if (box->clickedButton() == keep) return ChangedFileChoice::keepMine;
    // As in `askSaveChanges`, whatever is neither of the two named buttons counts as cancel.
    return ChangedFileChoice::cancel;
}

bool WindowPrompts::confirmDelete(const QString& name, bool isFolder) {
    std::unique_ptr<QMessageBox> box(
        makeBox(window, QMessageBox::Warning, QStringLiteral("Move \"%1\" to the Trash?").arg(name),
                isFolder ? QStringLiteral("The folder and everything in it will be moved to the Trash.")
                         : QStringLiteral("The file will be moved to the Trash.")));
    QPushButton* remove = box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->exec();
    return box->clickedButton() == remove;
}

bool WindowPrompts::confirmPermanentDelete(const QString& name, bool isFolder, const QString& reason) {
    // The three values go in with one `arg` call, which fills all places in a single pass: a file
    // named "50%2.txt" keeps its "%2" instead of having the reason put there.
    std::unique_ptr<QMessageBox> box(makeBox(
        window, QMessageBox::Warning, QStringLiteral("Delete permanently?"),
        QStringLiteral("\"%1\" cannot be moved to the Trash: %2\n%3 deleted at once and cannot be restored.")
            .arg(name, reason,
                 isFolder ? QStringLiteral("The folder and everything in it will be")
                          : QStringLiteral("The file will be"))));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both land on Cancel, so deleting takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->exec();
    return box->clickedButton() == remove;
}

void WindowPrompts::alert(const QString& message, const QString& informative) {
    std::unique_ptr<QMessageBox> box(makeBox(window, QMessageBox::Critical, message, informative));
    box->addButton(QMessageBox::Ok);
    box->exec();
}

std::optional<QString> WindowPrompts::chooseFileToOpen(const QString& startFolder) {
    const QString path = QFileDialog::getOpenFileName(window, QStringLiteral("Open File"), startFolder);
    // Qt returns an empty string when the dialog is cancelled; callers get an empty optional
    // instead.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> WindowPrompts::chooseSaveLocation(const QString& proposedName,
                                                         const QString& startFolder) {
    // With a start folder the name is joined to it, so "/work" and "a.txt" propose "/work/a.txt".
    // Without one the bare name is passed, as a leading slash would point at the root folder.
    const QString proposed =
        startFolder.isEmpty() ? proposedName : startFolder + QLatin1Char('/') + proposedName;
    const QString path = QFileDialog::getSaveFileName(window, QStringLiteral("Save File"), proposed);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::function<void()> WindowPrompts::askPersonalDataAccess(const QString& projectName, PersonalData which,
                                                           std::function<void(std::optional<bool>)> answered) {
    // Any value other than calendar and reminders is worded as contacts.
    const QString what = which == PersonalData::calendar    ? QStringLiteral("calendars")
                         : which == PersonalData::reminders ? QStringLiteral("reminders")
                                                            : QStringLiteral("contacts");
    // Not waited for here: the run thread waits, and the window stays alive for Stop.
    QPointer<QMessageBox> box =
        makeBox(window, QMessageBox::Question,
                QStringLiteral("\u201C%1\u201D would like to access your %2.").arg(projectName, what), QString());
    box->setObjectName(QStringLiteral("personalDataAccess"));
    QPushButton* deny = box->addButton(QStringLiteral("Don't Allow"), QMessageBox::RejectRole);
    QPushButton* allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
    // Return allows; Escape and the box's close button deny, and the callback then hears false.
    box->setDefaultButton(allow);
    box->setEscapeButton(deny);
    return openWithoutWaiting(box, allow, std::move(answered));
}

std::function<void()> WindowPrompts::askMagicCodeMail(const QString& from, const QString& request,
                                                      std::function<void(std::optional<bool>)> answered) {
    // A long request shows its beginning; the details hold all of it.
    constexpr qsizetype kShownCharacters = 600;
    // Both limits apply, characters first: 20 short lines are cut to 12, and a single line of 1000
    // characters to 600.
    constexpr qsizetype kShownLines = 12;
    QString shown = request.left(kShownCharacters);
    if (const QStringList lines = shown.split(QLatin1Char('\n')); lines.size() > kShownLines)
        shown = lines.mid(0, kShownLines).join(QLatin1Char('\n'));
    // `shown` is still a plain beginning of the request here, so a shorter length means something
    // was left out. The test has to come before the ellipsis is added, which would change the
    // length.
    const bool cut = shown.size() < request.size();
    if (cut) shown += QStringLiteral(" \u2026");
    // Not waited for here: mail goes on arriving, and the window stays usable.
    QPointer<QMessageBox> box = makeBox(
        window, QMessageBox::Question,
        QStringLiteral("Let the assistant act on the \u201CMagic Code\u201D mail from %1?").arg(from),
        QStringLiteral("Anyone can put any sender on a mail: agree only if you sent it. Its text goes to "
                       "the assistant as your question, and the answer's code goes into a new file of this "
                       "project.\n\n") +
            shown);
    box->setObjectName(QStringLiteral("magicCodeMail"));
    // The sender and the request are the mail's own text: never markup.
    box->setTextFormat(Qt::PlainText);
    // The box's own text format covers only the main text. QMessageBox has no accessor for the
    // informative label, so it is found by the object name Qt gives it; should that name not be
    // found, the step is skipped.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Detailed text adds a button that unfolds it, so it is set only when there is more to read.
    if (cut) box->setDetailedText(request);
    QPushButton* ignore = box->addButton(QStringLiteral("Ignore Mail"), QMessageBox::RejectRole);
    QPushButton* act = box->addButton(QStringLiteral("Act on Mail"), QMessageBox::AcceptRole);
    // Return, Escape and the close button all ignore the mail; acting on it takes the other
    // button.
    box->setDefaultButton(ignore);
    box->setEscapeButton(ignore);
    return openWithoutWaiting(box, act, std::move(answered));
}

} // namespace tolvarine
