#pragma once
// The settings that belong to the user rather than to a project: the assistant's key and model and the
// mail accounts, stored as "AppSettings.json" (mode 0600) in the per-user folder "Tolvarine IDE". Secret
// fields hold their stored form ("ENC:..."); users decode them just before use with `secretCodec()`. The
// folder also keeps the user defaults (recent searches, answered questions).

#include "ide/state/PackagePassphrase.h"
#include "ide/state/ProjectConfig.h"
#include "language/tree/RunHost.h"
#include "platform/JsonOtherKeys.h"
#include "platform/SecretCodec.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvarine {

// The provider's public Messages address; plain HTTP is accepted for this machine only (a local test
// service).
inline constexpr const char* kDefaultApiEndpoint = "https://api.anthropic.com";

// X(group, type, field, setter, default), in the file's field order.
#define TOLVARINE_APP_SETTINGS_FIELDS(X)                                                                     \
    X(assistant, QString, apiKey, setApiKey, QString())                                                      \
    X(assistant, QString, apiModel, setApiModel, QString::fromLatin1(kDefaultApiModel))                      \
    X(assistant, QString, apiEndpoint, setApiEndpoint, QString::fromLatin1(kDefaultApiEndpoint))             \
    /* An extra trusted-certificate file for the endpoint; empty: the system's certificates only. */         \
    X(assistant, QString, apiCertificates, setApiCertificates, QString())                                    \
    X(smtp, QString, smtpHost, setSmtpHost, QString())                                                       \
    X(smtp, std::int64_t, smtpPort, setSmtpPort, 587)                                                        \
    X(smtp, QString, smtpUser, setSmtpUser, QString())                                                       \
    X(smtp, QString, smtpPassword, setSmtpPassword, QString())                                               \
    X(smtp, QString, emailFrom, setEmailFrom, QString())                                                     \
    X(imap, QString, imapHost, setImapHost, QString())                                                       \
    X(imap, std::int64_t, imapPort, setImapPort, 993)                                                        \
    X(imap, QString, imapUser, setImapUser, QString())                                                       \
    X(imap, QString, imapPassword, setImapPassword, QString())                                               \
    X(imap, std::int64_t, mailRefreshInterval, setMailRefreshInterval, 0)                                    \
    X(privacy, QString, calendarAccess, setCalendarAccess, QString())                                        \
    X(privacy, QString, remindersAccess, setRemindersAccess, QString())                                      \
    X(privacy, QString, contactsAccess, setContactsAccess, QString())

class AppSettings : public QObject {
    Q_OBJECT
public:
    // The folder "Tolvarine IDE" under the user's data folder; not created here.
    static QString applicationSupportFolder();
    // The one instance of the IDE, for the folder above; made with the defaults on first use.
    static AppSettings& shared();

    // Settings kept in `folder` (tests point it at a temporary folder).
    explicit AppSettings(QString folder, QObject* parent = nullptr);

    const QString& folder() const { return folder_; }
    QString settingsFile() const;

#define TOLVARINE_APP_SETTINGS_ACCESSORS(group, type, name, setter, fallback)                                \
    type name() const {                                                                                      \
        std::lock_guard lock(mutex);                                                                         \
        return name##_;                                                                                      \
    }                                                                                                        \
    void setter(type value) {                                                                                \
        {                                                                                                    \
            std::lock_guard lock(mutex);                                                                     \
            if (name##_ == value) return;                                                                    \
            name##_ = std::move(value);                                                                      \
        }                                                                                                    \
        Q_EMIT group##Changed();                                                                             \
    }
    TOLVARINE_APP_SETTINGS_FIELDS(TOLVARINE_APP_SETTINGS_ACCESSORS)
#undef TOLVARINE_APP_SETTINGS_ACCESSORS

    // Reads the file; a missing file keeps the values, a bad key takes its default, and keys this version
    // does not know are kept for the next save. A file that exists but cannot be read as settings keeps
    // the values too, is copied to "AppSettings.json.bak" (or a numbered copy beside it, when that holds
    // another file's bytes) before anything can overwrite it, and leaves a console line for the first
    // window (`takeLoadProblem`).
    void load();
    // The "[ERROR] " line of the last load, once; empty when it went well.
    QString takeLoadProblem();
    // While the file on disk is one the last load could not read and no save has replaced it: where its
    // copy went, or the empty text when no copy could be kept. Nothing otherwise.
    std::optional<QString> unreadableFileCopy() const;
    // Writes every key, sorted (the ones this version does not know as they were read), atomically and private to the user; the reason when it fails. A file that
    // could not be read is written over only once its copy is kept (else this fails and it stays), and
    // then unreadableFileReplaced names the copy.
    QString save();
    // Which account groups of a project would fill empty groups here ("assistant", "smtp", "imap").
    QStringList groupsToImport(const ProjectSettings& project) const;
    // Copies those groups unchanged, then saves; the save's error.
    QString importFromProject(const ProjectSettings& project);

    // The codec of the secret fields, under the passphrase setting (its default unless changed).
    std::shared_ptr<const SecretCodec> secretCodec() const {
        std::lock_guard lock(mutex);
        return codec;
    }
    // The plain text of a stored secret for the settings window; empty when it cannot be deciphered.
    QString revealSecret(const QString& stored) const;
    // What the settings window stores for a secret it showed as `shown` and the user left as `edited`: an
    // untouched field keeps the stored value, so a secret that could not be deciphered (shown empty) is
    // never written back as empty over the value on disk.
    QString secretToStore(const QString& stored, const QString& shown, const QString& edited) const;
    // Changing it makes values stored under the old one unreadable; never logged.
    void setSecretPassphrase(const QString& passphrase);
    // The passphrase exported packages are sealed and opened under: kDefaultPackagePassphrase unless the
    // file holds "packagePassphrase" (then only packages made under that text open). Never logged.
    std::string packagePassphrase() const;
    void setPackagePassphrase(const QString& passphrase);

    // The user's answer whether programs may reach this personal data: nothing while never asked.
    std::optional<bool> personalDataAnswer(PersonalData which) const;
    void setPersonalDataAnswer(PersonalData which, bool allowed);

    // The user defaults (recent searches and such), kept beside the settings file.
    std::unique_ptr<QSettings> userDefaults() const;
    // Where the New Project and Open Project panels start: the folder last used there while it exists,
    // else the home folder.
    QString projectPanelFolder() const;
    // The project the user chose in such a panel: its folder is where the next one starts.
    void rememberProjectPanelChoice(const QString& chosenPath);

Q_SIGNALS:
    void assistantChanged();
    void smtpChanged();
    void imapChanged();
    void privacyChanged();
    // A save wrote over the file the last load could not read; what it held is in `copy`.
    void unreadableFileReplaced(const QString& copy);

private:
    // Copies the bytes of the file that could not be read beside it; the reason when no copy was kept.
    QString keepUnreadableCopy(const std::optional<QByteArray>& bytes, const QString& readError);

    QString folder_;
    QString loadProblem;
    // The keys of the file that this version does not know, written back with the known ones.
    JsonOtherKeys otherKeys;
    bool unreadable = false;
    QString unreadableCopy;
    // The run thread's Email module reads the mail fields while the main thread may assign them.
    mutable std::mutex mutex;
#define TOLVARINE_APP_SETTINGS_MEMBER(group, type, name, setter, fallback) type name##_ = fallback;
    TOLVARINE_APP_SETTINGS_FIELDS(TOLVARINE_APP_SETTINGS_MEMBER)
#undef TOLVARINE_APP_SETTINGS_MEMBER
    QString passphrase;
    std::shared_ptr<const SecretCodec> codec;
    QString packagePassphrase_;
};

} // namespace tolvarine
