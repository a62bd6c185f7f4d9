/*
 * Builds and runs the two modal Qt dialogs a program run can ask for and turns their outcome into
 * an optional string. Both functions first check for an application with widgets, then make the
 * dialog on the stack, block in exec() and read the choice after acceptance. An empty optional
 * therefore covers both a cancelled dialog and a process without widgets, while an accepted input
 * field may still give an empty string.
 */
#include "host/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// The cast fails for a missing application object and also for a QCoreApplication or
// QGuiApplication, neither of which can carry a QWidget: Qt aborts the process when one is
// constructed there.
bool haveWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

std::optional<std::string> showFilePanel(const FilePanelRequest& request) {
    if (!haveWidgets()) return std::nullopt;
    // Without an active window the parent is null and the dialog stands as a window of its own.
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title));
    switch (request.kind) {
    case FilePanelRequest::Kind::openFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FilePanelRequest::Kind::saveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.proposedName.empty()) dialog.selectFile(QString::fromStdString(request.proposedName));
        break;
    case FilePanelRequest::Kind::chooseFolder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        // Takes effect in the Directory file mode set just above.
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // Acceptance with an empty selection counts as cancelled, which keeps front() off an empty
    // list.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

std::optional<std::string> showInputDialog(const std::string& prompt) {
    if (!haveWidgets()) return std::nullopt;
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Tolvarine"));

    auto* icon = new QLabel(&dialog); // every widget below is owned by the dialog
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto* message = new QLabel(QStringLiteral("Tolvarine"), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* informative = new QLabel(QString::fromStdString(prompt), &dialog);
    informative->setWordWrap(true);
    // Keeps a prompt such as "<b>x</b>" as typed; QLabel's automatic format would render it as
    // markup.
    informative->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("input"));
    field->setPlaceholderText(QStringLiteral("Input..."));
    field->setFixedSize(260, 24);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // Lets Enter in the text field press OK.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    texts->addWidget(informative);
    texts->addWidget(field);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* whole = new QVBoxLayout(&dialog);
    whole->addLayout(top);
    whole->addLayout(buttons);

    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text().toStdString();
}

} // namespace tolvarine
