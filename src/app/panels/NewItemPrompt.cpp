/*
 * Builds the name dialog and runs it for a file or a folder. Both show functions go through
 * prompt, which opens the dialog, cleans the typed text with newItemName and picks one of four
 * AppState calls by kind and by whether a folder was given. The dialog itself only collects the
 * text and creates nothing.
 */
#include "app/panels/NewItemPrompt.h"

#include "ide/state/AppState.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// Blanks as the prompt trims them: spaces and tabs, not line breaks.
bool isBlank(QChar c) {
    // Separator_Space also covers the no-break space; a line feed is a control character and
    // stays.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

std::optional<QString> newItemName(const QString& typed, NewItemKind kind) {
    qsizetype from = 0, to = typed.size();
    while (from < to && isBlank(typed[from]))
        ++from;
    while (to > from && isBlank(typed[to - 1]))
        --to;
    QString name = typed.mid(from, to - from);
    if (name.isEmpty()) return std::nullopt;
    if (kind == NewItemKind::file && !name.contains(QLatin1Char('.'))) name += QStringLiteral(".code");
    return name;
}

NewItemPrompt::NewItemPrompt(NewItemKind kind, const std::optional<QString>& folderName, QWidget* parent)
    : QDialog(parent) {
    const bool file = kind == NewItemKind::file;
    messageText = file ? QStringLiteral("Create new file") : QStringLiteral("Create new folder");
    const QString noun = file ? QStringLiteral("file") : QStringLiteral("folder");
    // The two-argument form of arg fills both places in one pass, so a folder name that itself
    // contains %1 is shown unchanged.
    informative = folderName ? QStringLiteral("Create %1 in \"%2\":").arg(noun, *folderName)
                             : QStringLiteral("Create %1 in project folder:").arg(noun);
    setWindowTitle(messageText);
    setModal(true);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(icons::pixmap(file ? u"doc.text.fill" : u"folder.fill",
                                    theme::named(NamedColor::blue, palette()), 40, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignTop);
    auto* title = new QLabel(messageText, this);
    title->setFont(theme::systemFont(13, QFont::Bold));
    auto* detail = new QLabel(informative, this);
    detail->setFont(theme::systemFont(11));
    detail->setWordWrap(true);
    field = new QLineEdit(this);
    field->setPlaceholderText(file ? QStringLiteral("File name") : QStringLiteral("Folder name"));
    field->setFont(theme::systemFont(13));
    field->setFixedSize(300, 24);

    auto* buttons = new QDialogButtonBox(this);
    cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    create = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    // Makes Enter in the name field press Create.
    create->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(title);
    text->addWidget(detail);
    text->addSpacing(4);
    text->addWidget(field);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(symbol);
    row->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The name can be typed at once.
    field->setFocus();
}

QString NewItemPrompt::message() const {
    return messageText;
}

QString NewItemPrompt::informativeText() const {
    return informative;
}

namespace {

void prompt(NewItemKind kind, AppState& appState, const std::optional<ProjectFileItem>& folder,
            QWidget* parent) {
    NewItemPrompt dialog(kind, folder ? std::optional<QString>(folder->name) : std::nullopt, parent);
    // exec blocks until the dialog closes. The dialog is a local object that outlives the call, so
    // its field can still be read below.
    if (dialog.exec() != QDialog::Accepted) return;
    auto name = newItemName(dialog.nameField()->text(), kind);
    // An accepted name that is blank ends here without a message, since Create is not disabled for
    // an empty field.
    if (!name) return;
    if (kind == NewItemKind::file) {
        if (folder)
            appState.createFile(*name, *folder);
        else
            appState.createFileInProject(*name);
    } else {
        if (folder)
            appState.createFolder(*name, *folder);
        else
            appState.createFolderInProject(*name);
    }
}

} // namespace

void showNewFileAlert(AppState& appState, const std::optional<ProjectFileItem>& folder, QWidget* parent) {
    prompt(NewItemKind::file, appState, folder, parent);
}

void showNewFolderAlert(AppState& appState, const std::optional<ProjectFileItem>& folder, QWidget* parent) {
    prompt(NewItemKind::folder, appState, folder, parent);
}

} // namespace tolvarine
