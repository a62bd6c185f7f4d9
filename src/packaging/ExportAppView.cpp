/*
 * Runs the dialog that turns the open project into a package: it shows icon, name, version and
 * author, stores them in the project's configuration, asks for a destination and exports on a pool
 * thread. Edits, icon changes and configuration reloads end in refresh, which redraws the preview
 * and sets the buttons from the fields, customIcon_ and isExporting_. An export goes from
 * startExport, which saves, over presentSavePanel, which copies the values, to a worker, whose
 * outcome is posted back to the GUI thread and ends in finishExport or failExport. isExporting_ is
 * raised before the panel opens and must be lowered on each way out, or the Export button stays
 * disabled.
 */
#include "packaging/ExportAppView.h"

#include "ide/state/AppSettings.h"
#include "ide/state/AppState.h"
#include "ui/Desktop.h"
#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

constexpr int kMargin = 20;

// Blocks in a modal save panel and returns the chosen path. An empty string means the user
// cancelled, which presentSavePanel takes as a return to the idle dialog.
QString defaultDestination(QWidget* parent, const QString& proposedName, const QString& startFolder) {
    QFileDialog dialog(parent, QStringLiteral("Export App"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    // A name typed without the extension gets it before the panel looks for a file of that name, so the
    // panel's own question comes before an existing package is replaced.
    dialog.setDefaultSuffix(QStringLiteral("tApp"));
    dialog.setDirectory(startFolder);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool askToReplace(QWidget* parent, const QString& path) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Export App"),
                    QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?")
                        .arg(QFileInfo(path).fileName()),
                    QMessageBox::NoButton, parent);
    // The button is kept so that the answer can be compared with it: closing the box or pressing
    // Escape counts as Cancel, and nothing is replaced.
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == replace;
}

// Returns an empty string when cancelled. The filter does not prove that the file is an image, so
// chooseIcon still checks that it reads.
QString defaultIconFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose App Icon"), QString(),
                                        QStringLiteral("Images (*.png *.jpg *.jpeg)"));
}

// The image at 64 x 64 with rounded corners of radius 12.
QPixmap roundedPreview(const QImage& image, qreal ratio) {
    // The pixmap has physical pixels while the painter works in logical ones: at a ratio of 2 it
    // is 128 x 128 pixels, still drawn and shown as 64 x 64.
    QPixmap out(QSize(64, 64) * ratio);
    out.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; without this fill the corners outside the clip would
    // show garbage.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 64, 64), 12, 12);
    painter.setClipPath(clip);
    // The image is stretched to the whole square whatever its proportions: one of 200 x 100 is
    // squeezed to half its relative width.
    painter.drawImage(QRectF(0, 0, 64, 64), image);
    return out;
}

} // namespace

// The panels, the file manager call and the icon setter are held as replaceable functions, with
// these defaults; the default icon setter does nothing. The widgets are built first and
// loadDefaults comes last, since it fills the fields and draws the preview.
ExportAppView::ExportAppView(AppState& appState, QWidget* parent)
    : QDialog(parent), appState(appState), chooseDestination(defaultDestination), mayReplace(askToReplace),
      chooseIconFile(defaultIconFile),
      reveal([](const QString& path) { desktop::revealInFileManager(path); }),
      setFileIcon([](const QString&, const QImage&) {}) {
    setObjectName(QStringLiteral("exportApp"));
    setWindowTitle(QStringLiteral("Export App"));
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    // No side margins here, so that the dividers span the full width; each row brings its own
    // kMargin instead.
    column->setContentsMargins(0, kMargin, 0, kMargin);
    column->setSpacing(20);

    auto* title = new QLabel(QStringLiteral("Export App"), this);
    title->setFont(theme::systemFont(18, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* iconRow = new QHBoxLayout;
    iconRow->setContentsMargins(kMargin, 0, kMargin, 0);
    iconRow->setSpacing(16);
    preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("iconPreview"));
    preview->setFixedSize(64, 64);
    auto* shadow = new QGraphicsDropShadowEffect(preview);
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    preview->setGraphicsEffect(shadow);
    iconRow->addWidget(preview);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    previewName = new ElidedLabel(QString(), this);
    previewName->setObjectName(QStringLiteral("previewName"));
    previewName->setFont(theme::systemFont(15, QFont::DemiBold));
    previewVersion = new QLabel(this);
    previewVersion->setObjectName(QStringLiteral("previewVersion"));
    previewVersion->setFont(theme::systemFont(12));
    theme::setTextStyle(*previewVersion, TextStyle::secondary);
    names->addWidget(previewName);
    names->addWidget(previewVersion);
    iconRow->addLayout(names, 1);
    auto* iconButtons = new QVBoxLayout;
    iconButtons->setSpacing(6);
    auto* changeButton = new QPushButton(QStringLiteral("Change Icon..."), this);
    changeButton->setObjectName(QStringLiteral("changeIcon"));
    // Push buttons in a dialog are auto-default. With that off here and on Reset and Cancel, Enter
    // presses Export even while one of them has the focus.
    changeButton->setAutoDefault(false);
    resetButton = new QPushButton(QStringLiteral("Reset"), this);
    resetButton->setObjectName(QStringLiteral("resetIcon"));
    resetButton->setAutoDefault(false);
    for (QPushButton* small : {changeButton, resetButton})
        small->setFont(theme::systemFont(11));
    iconButtons->addWidget(changeButton);
    iconButtons->addWidget(resetButton);
    iconRow->addLayout(iconButtons);
    column->addLayout(iconRow);
    column->addWidget(theme::makeDivider(this));

    auto* form = new QFormLayout;
    form->setContentsMargins(kMargin, 0, kMargin, 0);
    form->setVerticalSpacing(12);
    // Each field is connected to refresh as it is made, so setting a text during construction
    // already calls it, before the buttons exist; refresh returns early for that case.
    auto field = [this, form](const QString& label, const QString& name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        form->addRow(label, edit);
        connect(edit, &QLineEdit::textChanged, this, &ExportAppView::refresh);
        return edit;
    };
    nameField = field(QStringLiteral("App Name"), QStringLiteral("appName"), QStringLiteral("My App"));
    versionField = field(QStringLiteral("Version"), QStringLiteral("version"), QStringLiteral("1.0"));
    authorField = field(QStringLiteral("Author"), QStringLiteral("author"), QStringLiteral("Optional"));
    // Stands when no project is open: showStoredTexts then leaves the fields as they are.
    versionField->setText(QStringLiteral("1.0"));
    column->addLayout(form);

    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("errorMessage"));
    errorLabel->setFont(theme::systemFont(12));
    errorLabel->setWordWrap(true);
    errorLabel->setContentsMargins(kMargin, 0, kMargin, 0);
    QPalette errorPalette = errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, theme::named(NamedColor::red, errorPalette));
    errorLabel->setPalette(errorPalette);
    errorLabel->hide();
    column->addWidget(errorLabel);
    column->addWidget(theme::makeDivider(this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kMargin, 0, kMargin, 0);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setAutoDefault(false);
    exportButton = new QPushButton(QStringLiteral("Export..."), this);
    exportButton->setObjectName(QStringLiteral("export"));
    exportButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    column->addLayout(buttons);

    connect(changeButton, &QPushButton::clicked, this, [this] {
        // The panel opens after the click has been handled.
        QTimer::singleShot(0, this, &ExportAppView::chooseIcon);
    });
    connect(resetButton, &QPushButton::clicked, this, &ExportAppView::resetIcon);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(exportButton, &QPushButton::clicked, this, &ExportAppView::startExport);
    // A reload of the project's configuration replaces what is typed in the fields with the stored
    // texts.
    connect(&appState.project(), &OpenProject::projectConfigReloaded, this, &ExportAppView::showStoredTexts);
    loadDefaults();
}

QString ExportAppView::appName() const {
    return nameField->text();
}

QString ExportAppView::version() const {
    return versionField->text();
}

QString ExportAppView::author() const {
    return authorField->text();
}

QString ExportAppView::errorMessage() const {
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // dialog is not on screen, and would lose the message.
    return errorLabel->isHidden() ? QString() : errorLabel->text();
}

QImage ExportAppView::previewImage() const {
    // A chosen icon wins over the default one. The default is made from the name, so it follows
    // each edit of the name field through refresh.
    if (customIcon_) return *customIcon_;
    return TAppExporter::defaultIcon(appName().isEmpty() ? QStringLiteral("App") : appName());
}

namespace {

// The user defaults' key of the icon file last chosen for a project's export.
QString iconKey(const QString& projectURL) {
    // A slash separates groups in a settings key, so the project's path is written in hexadecimal:
    // "/a" gives "exportIcon/2f61".
    return QStringLiteral("exportIcon/") + QString::fromLatin1(projectURL.toUtf8().toHex());
}

// The user defaults' key of the folder a project's last package went to.
QString folderKey(const QString& projectURL) {
    return QStringLiteral("exportFolder/") + QString::fromLatin1(projectURL.toUtf8().toHex());
}

// Applies the orientation stored in the file, so a photo taken sideways is shown upright. The
// result is a null image when the file is missing or cannot be decoded; both callers check for
// that.
QImage readIcon(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

// Called once, at the end of construction. An icon file that no longer reads leaves the default
// icon in use, and its stored path is kept.
void ExportAppView::loadDefaults() {
    // The icon chosen for the last export, while its file still reads.
    if (!appState.project().projectURL().isEmpty()) {
        const QString file =
            appState.settings().userDefaults()->value(iconKey(appState.project().projectURL())).toString();
        if (!file.isEmpty()) {
            const QImage image = readIcon(file);
            if (!image.isNull()) customIcon_ = image;
        }
    }
    showStoredTexts();
}

void ExportAppView::showStoredTexts() {
    const ExportSettings& stored = appState.project().projectConfig().tolvarine.exportSettings;
    if (!stored.appName.empty()) {
        // A stored name marks the settings as complete: version and author are shown as stored,
        // even when empty, without the defaults of the other branch.
        nameField->setText(QString::fromStdString(stored.appName));
        versionField->setText(QString::fromStdString(stored.version));
        authorField->setText(QString::fromStdString(stored.author));
    } else if (!appState.project().projectURL().isEmpty()) {
        // No name stored yet: each of the other two is still the file's own where it holds one, so that
        // an Export... never writes a default over it.
        nameField->setText(QFileInfo(appState.project().projectURL()).completeBaseName());
        versionField->setText(stored.version.empty() ? QStringLiteral("1.0")
                                                     : QString::fromStdString(stored.version));
        authorField->setText(QString::fromStdString(stored.author.empty() ? userFullName() : stored.author));
    }
    // Needed although the fields are connected to refresh: setting a text equal to the present one
    // emits no signal, and loadDefaults may have set an icon without any text changing.
    refresh();
}

// A cancelled panel or an unreadable file keeps the current icon. With no project open the chosen
// icon lasts as long as the dialog, since there is no key to store it under.
void ExportAppView::chooseIcon() {
    const QString file = chooseIconFile(this);
    if (file.isEmpty()) return;
    const QImage image = readIcon(file);
    if (image.isNull()) return;
    customIcon_ = image;
    // The path is stored, not the image, so later changes to the file show up in the next dialog.
    // It is made absolute so that it does not depend on the working directory.
    if (!appState.project().projectURL().isEmpty())
        appState.settings().userDefaults()->setValue(iconKey(appState.project().projectURL()),
                                                     QFileInfo(file).absoluteFilePath());
    refresh();
}

void ExportAppView::resetIcon() {
    customIcon_.reset();
    // Without removing the key, the next dialog for this project would load the icon again.
    if (!appState.project().projectURL().isEmpty())
        appState.settings().userDefaults()->remove(iconKey(appState.project().projectURL()));
    refresh();
}

// Derives the whole display from the current state, so it can be called at any time and
// repeatedly. Whoever changes customIcon_ or isExporting_ must call it afterwards.
void ExportAppView::refresh() {
    if (!exportButton) return; // still being built
    preview->setPixmap(roundedPreview(previewImage(), devicePixelRatioF()));
    previewName->setText(appName().isEmpty() ? QStringLiteral("My App") : appName());
    previewVersion->setText(QStringLiteral("Version ") + version());
    resetButton->setVisible(customIcon_.has_value());
    exportButton->setEnabled(!appName().isEmpty() && !isExporting_);
}

void ExportAppView::startExport() {
    // The disabled button already enforces this for clicks; the check also covers a call that
    // comes another way.
    if (appName().isEmpty() || isExporting_) return;
    const QString projectURL = appState.project().projectURL();
    if (projectURL.isEmpty()) return;
    // The values are stored before the destination is asked for, so they stay even when it is cancelled.
    ProjectConfig config = appState.project().projectConfig();
    // The configuration is a copy of the project's, of which just the export settings are
    // replaced; its other values go back unchanged.
    config.tolvarine.exportSettings = {appName().toStdString(), version().toStdString(),
                                       author().toStdString()};
    appState.project().setProjectConfig(config);
    // Reload took the file's values in place of the user's, which the fields now show: nothing is
    // exported with values the user dropped, nor unseen ones.
    if (appState.saveProjectConfig() == ProjectFileSave::reloaded) return;
    // The package holds what the user sees: unsaved edits are written first, as a run does.
    savedBeforeExport = 0;
    // Counted before saveAllTabs, while the tabs still carry their modified marks. Tabs without a
    // file are left out: with three modified tabs, one of them untitled, the console line reports
    // 2.
    for (const EditorTab& tab : appState.openTabs())
        if (tab.isModified && !tab.fileURL.isEmpty()) ++savedBeforeExport;
    if (!appState.saveAllTabs()) {
        failExport(QStringLiteral("The modified files could not be saved; nothing was exported"));
        return;
    }
    // Raised before the panel is scheduled, so a second click in between starts nothing.
    isExporting_ = true;
    errorLabel->clear();
    errorLabel->hide();
    refresh();
    // The panel opens after the click has been handled. The project's path is captured by value,
    // and the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this, projectURL] { presentSavePanel(projectURL); });
}

void ExportAppView::presentSavePanel(const QString& projectURL) {
    // The folder of the last package may have been deleted or be on a volume no longer mounted;
    // the home folder then takes its place.
    QString startFolder = appState.settings().userDefaults()->value(folderKey(projectURL)).toString();
    if (startFolder.isEmpty() || !QFileInfo(startFolder).isDir()) startFolder = QDir::homePath();
    const QString chosen = chooseDestination(this, TAppExporter::packageFileName(appName()), startFolder);
    // Where the suffix changes nothing, the panel has already asked about an existing file and no
    // second question follows. If "Demo" becomes "Demo.tApp", the panel checked the shorter name,
    // so the longer one is checked here.
    const QString destination = chosen.isEmpty() ? chosen : TAppExporter::withPackageSuffix(chosen);
    // The extension added after the panel looked: a file of the longer name is not replaced unasked.
    const bool refused = !destination.isEmpty() && destination != chosen && QFileInfo::exists(destination) &&
                         !mayReplace(this, destination);
    // Cancelling is not a failure: the dialog becomes usable again without an error message, and
    // exportEnded is not emitted.
    if (destination.isEmpty() || refused) {
        isExporting_ = false;
        refresh();
        return;
    }
    // Copied here, on the GUI thread: the export never reads the dialog.
    TAppExporter::ExportValues values{projectURL,
                                      destination,
                                      appName(),
                                      version(),
                                      author(),
                                      customIcon_,
                                      appState.settings().packagePassphrase()};
    // Dialog and application state may be destroyed while the worker runs. The guarded pointers
    // then turn null, and they are tested just in the posted call, on the GUI thread.
    QPointer<ExportAppView> self(this);
    QPointer<AppState> state(&appState);
    Revealer revealPackage = reveal;
    FileIconSetter iconSetter = setFileIcon;
    // Said in the console too: without a file manager the user still learns where the package went.
    QString line = QStringLiteral("App exported to ") + QDir::toNativeSeparators(destination);
    if (savedBeforeExport > 0)
        line += savedBeforeExport == 1
                    ? QStringLiteral(" (1 modified file was saved first)")
                    : QStringLiteral(" (%1 modified files were saved first)").arg(savedBeforeExport);
    // The worker owns copies of all it needs. iconSetter is handed to the exporter on this pool
    // thread, so a replacement for it must not touch widgets.
    QThreadPool::globalInstance()->start([values = std::move(values), self, state, line, revealPackage,
                                          iconSetter] {
        std::optional<TAppExporter::ExportError> error = TAppExporter::exportApp(values, iconSetter);
        // From here on an empty text stands for success, so each export error needs a description
        // that is not empty.
        const QString text = error ? QString::fromStdString(error->description()) : QString();
        const QString path = values.destination;
        // Posted to the application object, not to the dialog, so that it is delivered even after
        // the dialog is gone.
        QMetaObject::invokeMethod(
            qApp,
            [self, state, line, text, path, revealPackage] {
                // The package is shown and named also when the dialog was closed meanwhile; the dialog
                // hears of the outcome only while it exists.
                if (text.isEmpty()) {
                    revealPackage(path);
                    if (state) {
                        state->program().appendConsoleLine(line);
                        state->settings().userDefaults()->setValue(folderKey(state->project().projectURL()),
                                                                   QFileInfo(path).absolutePath());
                    }
                }
                if (!self) return;
                if (text.isEmpty())
                    self->finishExport();
                else
                    self->failExport(text);
            },
            Qt::QueuedConnection);
    });
}

void ExportAppView::finishExport() {
    isExporting_ = false;
    refresh();
    // An empty string tells listeners that the export succeeded; it is emitted before the dialog
    // closes.
    Q_EMIT exportEnded(QString());
    accept();
}

// Serves both a failed save, before isExporting_ was raised, and a failed export. The dialog stays
// open with its values, so the user can try again.
void ExportAppView::failExport(const QString& error) {
    isExporting_ = false;
    errorLabel->setText(error);
    errorLabel->show();
    refresh();
    // The message wraps within the fixed width, so the dialog has to grow in height to show all of
    // it.
    adjustSize();
    Q_EMIT exportEnded(error);
}

} // namespace tolvarine
