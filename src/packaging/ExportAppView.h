#pragma once
// The IDE's dialog for exporting the open project as one ".tApp" package: app name, version, author and
// an optional icon (remembered for the project's next export). "Export..." stores the three texts in the
// project file, saves the modified tabs, asks where to write (proposing a safe "<name>.tApp" of at most
// 255 bytes, in the folder the project's last package went to), runs the
// export on the thread pool and, when it succeeds, says where the package went in the console, shows
// it in the file manager and closes.
// The panels, the file manager and the file icon are seams, so tests drive the dialog without a desktop.

#include "packaging/ExportJob.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvarine {

class AppState;

class ExportAppView : public QDialog {
    Q_OBJECT
public:
    // The destination for a proposed file name, the panel opened in `startFolder`; empty when the user
    // cancelled.
    using DestinationChooser =
        std::function<QString(QWidget* parent, const QString& proposedName, const QString& startFolder)>;
    // Whether an existing file may be replaced by the package (the panel asked for another name).
    using ReplaceQuestion = std::function<bool(QWidget* parent, const QString& path)>;
    // An image file the user picked; empty when cancelled.
    using IconFileChooser = std::function<QString(QWidget* parent)>;
    using Revealer = std::function<void(const QString& path)>;

    explicit ExportAppView(AppState& appState, QWidget* parent = nullptr);

    void setDestinationChooser(DestinationChooser chooser) { chooseDestination = std::move(chooser); }
    void setReplaceQuestion(ReplaceQuestion question) { mayReplace = std::move(question); }
    void setIconFileChooser(IconFileChooser chooser) { chooseIconFile = std::move(chooser); }
    void setRevealer(Revealer revealer) { reveal = std::move(revealer); }
    void setFileIconSetter(FileIconSetter setter) { setFileIcon = std::move(setter); }

    QString appName() const;
    QString version() const;
    QString author() const;
    const std::optional<QImage>& customIcon() const { return customIcon_; }
    bool isExporting() const { return isExporting_; }
    // The last failure's text; empty when none is shown.
    QString errorMessage() const;
    // The preview's image: the custom icon, or the default one for the name ("App" while it is empty).
    QImage previewImage() const;

    // Fills the fields from the project's export settings, or from the folder and the user.
    void loadDefaults();
    // The texts alone (the icon stays): the project's export settings, or the defaults. After a Reload of
    // the project file too.
    void showStoredTexts();
    void chooseIcon();
    void resetIcon();
    void startExport();

Q_SIGNALS:
    // An export ended: empty text on success.
    void exportEnded(const QString& error);

private:
    void refresh();
    void presentSavePanel(const QString& projectURL);
    void finishExport();
    void failExport(const QString& error);

    AppState& appState;
    std::optional<QImage> customIcon_;
    bool isExporting_ = false;
    // Tabs written by the export's save, for its console line.
    int savedBeforeExport = 0;
    DestinationChooser chooseDestination;
    ReplaceQuestion mayReplace;
    IconFileChooser chooseIconFile;
    Revealer reveal;
    FileIconSetter setFileIcon;

    QLabel* preview = nullptr;
    QLabel* previewName = nullptr;
    QLabel* previewVersion = nullptr;
    QPushButton* resetButton = nullptr;
    QLineEdit* nameField = nullptr;
    QLineEdit* versionField = nullptr;
    QLineEdit* authorField = nullptr;
    QLabel* errorLabel = nullptr;
    QPushButton* exportButton = nullptr;
};

} // namespace tolvarine
