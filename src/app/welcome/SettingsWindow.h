#pragma once
// The per-user settings window: the assistant's API key and model ("AI" tab) and the SMTP and IMAP
// accounts with the mail refresh interval ("Email" tab). It edits a private copy of the settings that is
// loaded from `AppSettings` each time the window is shown; only Save writes them back and stores the
// file.
//
// Interface for the app shell: `new SettingsWindow(AppSettings::shared())`, shown by the application
// menu's "Settings..." item (Ctrl+,). Nothing else is needed; the window is a fixed 480 x 420.
//
// Secrets are shown in plain text only inside the window and leave it through the settings' secret
// codec; a secret the user did not touch keeps its stored value (so one that cannot be deciphered is not
// wiped). A port must be a whole number from 1 to 65535: Save refuses anything else and names the
// field. "Saved" shows only when the file was written; a failed write shows its reason instead.

#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;
class QTimer;

namespace tolvarine {

class AppSettings;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(AppSettings& settings, QWidget* parent = nullptr);

    // Reads the shared values into the fields (runs every time the window is shown).
    void loadSettings();
    // Checks the ports, writes every field back and saves the file; true when it was written.
    bool saveSettings();

    // The port text as a port number 1...65535, or nothing.
    static std::optional<int> readPort(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A scrolling page of cards over its save bar.
    QWidget* tabPage(QWidget*& content, QVBoxLayout*& stack);
    QWidget* buildAiTab();
    QWidget* buildEmailTab();
    QWidget* saveBar(QWidget* parent);
    QWidget* secretRow(const QString& caption, QLineEdit*& field, const QString& placeholder,
                       QWidget* parent);
    void showBadge(bool ok, const QString& text);

    AppSettings& settings;
    QTabWidget* tabs = nullptr;
    QLineEdit* apiKey = nullptr;
    QComboBox* apiModel = nullptr;
    QLineEdit* smtpHost = nullptr;
    QLineEdit* smtpPort = nullptr;
    QLineEdit* smtpUser = nullptr;
    QLineEdit* smtpPassword = nullptr;
    QLineEdit* emailFrom = nullptr;
    QLineEdit* imapHost = nullptr;
    QLineEdit* imapPort = nullptr;
    QLineEdit* imapUser = nullptr;
    QLineEdit* imapPassword = nullptr;
    QComboBox* refreshInterval = nullptr;
    // One badge per tab's save bar; both show the same state.
    QList<QLabel*> badges;
    // What the secret fields showed when loaded, to tell an edited secret from an untouched one.
    QString shownApiKey, shownSmtpPassword, shownImapPassword;
};

} // namespace tolvarine
