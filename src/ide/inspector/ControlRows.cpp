/*
 * Builds the inspector rows for a control's name, symbol and picture. A row's field starts with
 * the model's value, hands a commit to `InspectorEdits`, and gets an `onRefresh` callback that
 * puts the model's present value back into it. The callbacks hold their widgets through
 * `QPointer`, so one that finds its widget gone does nothing. The picture row has a second way to
 * commit: a file dialog that can outlive the row.
 */
#include "ide/inspector/ControlRows.h"

#include "forms/model/FormDesignState.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/state/OpenProject.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMimeDatabase>

namespace tolvarine {

void addNameRow(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    const InspectorEdits edits(column.panel());
    // Precondition: a form is being designed, since its controls and variable name are read
    // directly below.
    const auto form = column.panel().formDesign().currentForm();
    auto* name = new InspectorNameField(
        QString::fromStdString(control->name), form->controls, control->id,
        [edits, control](const QString& n) { edits.rename(control, n.toStdString()); });
    // The name check at commit gets this variable too; a form without one passes an empty string.
    name->setWindowVariable(QString::fromStdString(form->sourceVarName.value_or(std::string())));
    column.keepField(name, QStringLiteral("Name"));
    column.addRow(QStringLiteral("tag"), QStringLiteral("Name"), {name});
    // `setInitialValue` sets the text from code, which does not emit `editingFinished`, so a
    // refresh cannot start another rename.
    column.onRefresh([name = QPointer(name), control] {
        if (name) name->setInitialValue(QString::fromStdString(control->name));
    });
}

void addSymbolRow(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    const InspectorEdits edits(column.panel());
    auto* preview = new QLabel();
    preview->setObjectName(column.fieldName(QStringLiteral("Symbol")) + QStringLiteral("#preview"));
    preview->setFixedSize(22, 22);
    preview->setAlignment(Qt::AlignCenter);
    auto* field = new InspectorTextField(QString::fromStdString(control->systemImage), [edits, control](const QString& t) {
        edits.setOrRemoveControlString(control, "SystemImage", t.toStdString());
    });
    column.keepField(field, QStringLiteral("Symbol"));
    auto* browse = makeSecondaryIconButton(QStringLiteral("magnifyingglass"), 9,
                                           QStringLiteral("Symbol browser not available on this system"), nullptr);
    browse->setObjectName(column.fieldName(QStringLiteral("Symbol")) + QStringLiteral("#browse"));
    browse->setEnabled(false);
    column.addRow(QStringLiteral("star.square"), QStringLiteral("Symbol"), {preview, field, browse});
    // Reads the symbol and the palette anew on each call, so a refresh also picks up a changed
    // colour scheme. An empty symbol hides the preview. The pixmap is made for the screen's pixel
    // ratio to stay sharp on dense displays.
    auto show = [preview = QPointer(preview), control] {
        if (!preview) return;
        const QString symbol = QString::fromStdString(control->systemImage);
        preview->setVisible(!symbol.isEmpty());
        const QColor blue = theme::named(NamedColor::blue, preview->palette());
        preview->setPixmap(icons::pixmap(symbol, blue, 14, preview->devicePixelRatioF()));
        // `HexArgb` keeps the 0.08 opacity in the colour text; the plain `name()` drops the alpha
        // and would give a solid blue square.
        preview->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; }")
                                   .arg(theme::withOpacity(blue, 0.08).name(QColor::HexArgb)));
    };
    // The first call fills the preview while the row is built; the same closure then serves the
    // refreshes.
    show();
    column.onRefresh(show);
    column.onRefresh([field = QPointer(field), control] {
        if (field) field->setInitialValue(QString::fromStdString(control->systemImage));
    });
}

namespace {

QStringList imageFilters() {
    QStringList patterns;
    const QMimeDatabase mimes;
    for (const QByteArray& name : QImageReader::supportedMimeTypes())
        for (const QString& pattern : mimes.mimeTypeForName(QString::fromLatin1(name)).globPatterns())
            if (!patterns.contains(pattern)) patterns << pattern;
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("All files (*)")};
}

} // namespace

void addImageRow(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    InspectorView& panel = column.panel();
    const InspectorEdits edits(panel);
    auto* field = new InspectorTextField(QString::fromStdString(control->imagePath), [edits, control](const QString& t) {
        edits.setOrRemoveControlString(control, "Image", t.toStdString());
    });
    column.keepField(field, QStringLiteral("Image"));
    auto* browse = makeSecondaryIconButton(QStringLiteral("folder"), 9, QStringLiteral("Browse for image file"), nullptr);
    browse->setObjectName(column.fieldName(QStringLiteral("Image")) + QStringLiteral("#browse"));
    column.addRow(QStringLiteral("photo"), QStringLiteral("Image"), {field, browse});
    column.onRefresh([field = QPointer(field), control] {
        if (field) field->setInitialValue(QString::fromStdString(control->imagePath));
    });
    InspectorView* view = &panel;
    // The button is the connection's context, so the connection ends with it. The closure holds
    // its own copies of `edits` and `control`.
    QObject::connect(browse, &QToolButton::clicked, browse, [view, edits, control] {
        // The dialog belongs to the panel: a read-back while it is open replaces the rows, not it.
        auto* dialog = new QFileDialog(view, QStringLiteral("Choose Image"));
        dialog->setObjectName(QStringLiteral("imageFileDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilters(imageFilters());
        // Without a project the dialog keeps its default start folder.
        const QString project = view->project().projectURL();
        if (!project.isEmpty()) dialog->setDirectory(project);
        // The panel is the context here, not the button, so a choice still arrives after the row
        // was replaced. Cancelling emits no `fileSelected` and so changes nothing.
        QObject::connect(dialog, &QFileDialog::fileSelected, view, [edits, control](const QString& path) {
            if (!path.isEmpty()) edits.setImageFile(control, path);
        });
        // `open` returns at once, which is why the dialog lives on the heap and deletes itself
        // when closed.
        dialog->open();
    });
}

} // namespace tolvarine
