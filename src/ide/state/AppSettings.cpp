/*
 * Keeps the user's own settings in memory behind a mutex and moves them to and from one JSON file.
 * One field list in the header, expanded by macros, drives the known keys, load() and save(), so a
 * field added there reaches all three. load() assigns through the setters, which lock and signal;
 * a file it cannot use sets `unreadable`, and save() then insists on a kept copy before it
 * replaces that file. Setters change memory only, so a caller must save() to keep a change;
 * importFromProject() does so itself. The panel folder goes separately, straight into an INI file.
 */
#include "ide/state/AppSettings.h"

#include "ide/state/FileStore.h"
#include "ide/state/JsonFields.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QStandardPaths>
#include <sys/stat.h>
#include <utility>

namespace tolvarine {

namespace {

using json_fields::Json;

constexpr const char* kSettingsFileName = "AppSettings.json";
// Written only when it differs from the default, so a usual file holds exactly the fourteen fields.
constexpr const char* kPassphraseKey = SecretCodec::kPassphraseKey.data();
constexpr const char* kPackagePassphraseKey = "packagePassphrase";

// The keys this version reads; a later one's others are written back as they came.
bool isSettingsKey(std::string_view key) {
// Stringizes the field name, so an accessor's name is also its key in the file: renaming a field
// makes the old key an unknown one.
#define TOLVARINE_APP_SETTINGS_KEY(group, type, name, setter, fallback) #name,
    static constexpr std::string_view kKeys[] = {TOLVARINE_APP_SETTINGS_FIELDS(TOLVARINE_APP_SETTINGS_KEY)};
#undef TOLVARINE_APP_SETTINGS_KEY
    // Both passphrase keys must count as known. Otherwise load() would put their text into
    // `otherKeys`, and save() would hand it back even while the default is in force.
    return key == kPassphraseKey || key == kPackagePassphraseKey ||
           std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

QString defaultPackagePassphrase() {
    return QString::fromLatin1(kDefaultPackagePassphrase.data(), qsizetype(kDefaultPackagePassphrase.size()));
}

} // namespace

QString AppSettings::applicationSupportFolder() {
    // The generic location carries no organisation or application name, so the folder stays the
    // same whatever the running program is called.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tolvarine IDE");
}

AppSettings& AppSettings::shared() {
    static AppSettings* instance = new AppSettings(applicationSupportFolder()); // lives to the end
    return *instance;
}

// Reads nothing from disk: the listed fields start from their fallbacks in the class, and stored
// values arrive only with load().
AppSettings::AppSettings(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)),
      passphrase(QString::fromLatin1(SecretCodec::kDefaultPassphrase.data(),
                                     static_cast<qsizetype>(SecretCodec::kDefaultPassphrase.size()))),
      codec(std::make_shared<SecretCodec>()), packagePassphrase_(defaultPackagePassphrase()) {}

QString AppSettings::settingsFile() const {
    return folder_ + QLatin1Char('/') + QLatin1String(kSettingsFileName);
}

void AppSettings::load() {
    const QString path = settingsFile();
    unreadable = false;
    unreadableCopy.clear();
    otherKeys.clear();
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as present
    // and is not mistaken for a first start.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return; // no file yet: the defaults
    QString error;
    const std::optional<QByteArray> bytes = readRegularFile(path, &error);
    Json object;
    if (bytes) {
        // Depth is measured on the raw bytes, so text nested past the limit is turned away before
        // a tree is built from it.
        if (!json_fields::nestsWithin({bytes->constData(), std::size_t(bytes->size())},
                                      json_fields::kDeepestNesting))
            error = QStringLiteral("The file is nested too deeply.");
        else
            object = Json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
        // Parsing without exceptions marks bad syntax as discarded, while `[1, 2]` or `42` parses
        // well and is refused as no object. The test for an empty error keeps the nesting message,
        // since `object` is still null in that case.
        if (error.isEmpty() && (object.is_discarded() || !object.is_object()))
            error = QStringLiteral("The file is not a JSON object.");
    }
    if (!error.isEmpty()) {
        // Whatever the file held (an API key, mail accounts) stays in the copy when the settings are saved.
        unreadable = true;
        // Must come before the message is built, because this call sets the `unreadableCopy` named
        // there.
        const QString copyError = keepUnreadableCopy(bytes, error);
        const QString kept = copyError.isEmpty() ? QStringLiteral(" It was kept as %1.").arg(unreadableCopy)
                                                 : QStringLiteral(" No copy could be kept: %1").arg(copyError);
        // Ends in a newline of its own because the window adds it with appendConsole(), not as a
        // line.
        loadProblem = QStringLiteral("[ERROR] Could not read settings file %1: %2%3\n").arg(path, error, kept);
        return;
    }
// Going through the setter means a group's signal is sent only for a value that differs: with 587
// held, a file's 2525 sends smtpChanged and 587 sends nothing. Signals go out field by field, so a
// listener can see a group half loaded.
#define TOLVARINE_APP_SETTINGS_LOAD(group, type, name, setter, fallback)                                     \
    {                                                                                                        \
        type value{};                                                                                        \
        json_fields::read(object, #name, value, fallback);                                                   \
        setter(std::move(value));                                                                            \
    }
    TOLVARINE_APP_SETTINGS_FIELDS(TOLVARINE_APP_SETTINGS_LOAD)
#undef TOLVARINE_APP_SETTINGS_LOAD
    otherKeys = otherJsonKeys(object, isSettingsKey);
    QString stored;
    json_fields::read(object, kPassphraseKey, stored, QString());
    // An absent or empty key leaves the passphrase already held, unlike the fields above, which go
    // back to their fallbacks.
    if (!stored.isEmpty()) setSecretPassphrase(stored);
    QString package;
    json_fields::read(object, kPackagePassphraseKey, package, QString());
    if (!package.isEmpty()) setPackagePassphrase(package);
}

QString AppSettings::takeLoadProblem() {
    return std::exchange(loadProblem, QString());
}

// An empty result means success. After a failure `unreadableCopy` stays empty, which is how save()
// knows that it has to try again.
QString AppSettings::keepUnreadableCopy(const std::optional<QByteArray>& bytes, const QString& readError) {
    unreadableCopy.clear();
    if (!bytes) return readError;
    // The copy may hold the same secrets as the settings file, so it gets the same private mode.
    const KeptCopy kept = keepCopyBeside(settingsFile(), *bytes, 0600);
    if (!kept.ok()) return kept.error;
    unreadableCopy = kept.path;
    return {};
}

std::optional<QString> AppSettings::unreadableFileCopy() const {
    if (!unreadable) return std::nullopt;
    return unreadableCopy;
}

QString AppSettings::save() {
    if (unreadable && unreadableCopy.isEmpty()) {
        // Never written over before its bytes are kept: a file that could not be copied then may be now.
        const QString path = settingsFile();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            // Clearing the flag also keeps the signal at the end from being sent, as no file was
            // replaced.
            unreadable = false; // gone meanwhile: nothing is written over
        } else {
            QString readError;
            const std::optional<QByteArray> bytes = readRegularFile(path, &readError);
            const QString copyError = keepUnreadableCopy(bytes, readError);
            if (!copyError.isEmpty())
                return QStringLiteral("The settings file %1 could not be read and no copy of it can be kept (%2), "
                                      "so it is not written over.")
                    .arg(path, copyError);
        }
    }
    QDir().mkpath(folder_);
    Json object = Json::object();
#define TOLVARINE_APP_SETTINGS_SAVE(group, type, name, setter, fallback)                                     \
    object[#name] = json_fields::write(name());
    TOLVARINE_APP_SETTINGS_FIELDS(TOLVARINE_APP_SETTINGS_SAVE)
#undef TOLVARINE_APP_SETTINGS_SAVE
    if (passphrase != QLatin1String(SecretCodec::kDefaultPassphrase.data(),
                                    static_cast<qsizetype>(SecretCodec::kDefaultPassphrase.size())))
        object[kPassphraseKey] = passphrase.toStdString();
    if (packagePassphrase_ != defaultPackagePassphrase()) object[kPackagePassphraseKey] = packagePassphrase_.toStdString();
    writeOtherJsonKeys(object, otherKeys);
    const QString error =
        writeFileAtomically(settingsFile(), QByteArray::fromStdString(object.dump(2)) + '\n', 0600).error;
    // The flag is touched only after a successful write, so a failed save leaves the state for the
    // next attempt. Flag and path are both cleared before the listeners run, so one that asks
    // unreadableFileCopy() gets nothing.
    if (error.isEmpty() && std::exchange(unreadable, false))
        Q_EMIT unreadableFileReplaced(std::exchange(unreadableCopy, QString()));
    return error;
}

QStringList AppSettings::groupsToImport(const ProjectSettings& project) const {
    QStringList groups;
    if (apiKey().isEmpty() && !project.apiKey.empty()) groups << QStringLiteral("assistant");
    // The host alone decides for the whole group. With no host here but a user name typed in, the
    // group still counts as empty and an import replaces that name; a project with a user name but
    // no host offers nothing.
    if (smtpHost().isEmpty() && !project.smtpHost.empty()) groups << QStringLiteral("smtp");
    if (imapHost().isEmpty() && !project.imapHost.empty()) groups << QStringLiteral("imap");
    return groups;
}

QString AppSettings::importFromProject(const ProjectSettings& project) {
    // Settled before the first setter runs: once apiKey is filled, asking again would no longer
    // name "assistant" and its model would be left behind.
    const QStringList groups = groupsToImport(project);
    auto text = [](const std::string& value) { return QString::fromStdString(value); };
    if (groups.contains(QStringLiteral("assistant"))) {
        setApiKey(text(project.apiKey));
        setApiModel(text(project.apiModel));
    }
    // Each setter that changes a value sends smtpChanged, up to five times here, and at the first
    // one the host is new while the password is still the old one.
    if (groups.contains(QStringLiteral("smtp"))) {
        setSmtpHost(text(project.smtpHost));
        setSmtpPort(project.smtpPort);
        setSmtpUser(text(project.smtpUser));
        setSmtpPassword(text(project.smtpPassword));
        setEmailFrom(text(project.emailFrom));
    }
    if (groups.contains(QStringLiteral("imap"))) {
        setImapHost(text(project.imapHost));
        setImapPort(project.imapPort);
        setImapUser(text(project.imapUser));
        setImapPassword(text(project.imapPassword));
        setMailRefreshInterval(project.mailRefreshInterval);
    }
    return save();
}

// An empty text is ignored, so this cannot clear the passphrase. Stored secrets are not enciphered
// anew here.
void AppSettings::setSecretPassphrase(const QString& newPassphrase) {
    if (newPassphrase.isEmpty() || newPassphrase == passphrase) return;
    // Built before the lock is taken, so readers do not wait for it. Passphrase and codec are then
    // exchanged under one lock and stay a pair, while a caller still holding the old codec keeps
    // it alive through its shared pointer.
    auto newCodec = std::make_shared<SecretCodec>(newPassphrase.toStdString());
    std::lock_guard lock(mutex);
    passphrase = newPassphrase;
    codec = std::move(newCodec);
}

QString AppSettings::revealSecret(const QString& stored) const {
    // The lock is held only while the pointer is copied, so deciphering does not block the
    // setters.
    return QString::fromStdString(secretCodec()->decryptValue(stored.toStdString()));
}

QString AppSettings::secretToStore(const QString& stored, const QString& shown, const QString& edited) const {
    if (edited == shown) return stored;
    return QString::fromStdString(secretCodec()->encryptValue(edited.toStdString()));
}

std::optional<bool> AppSettings::personalDataAnswer(PersonalData which) const {
    QString stored;
    switch (which) {
    case PersonalData::calendar:
        stored = calendarAccess();
        break;
    case PersonalData::reminders:
        stored = remindersAccess();
        break;
    case PersonalData::contacts:
        stored = contactsAccess();
        break;
    }
    // Only the two exact texts count as answers; the empty fallback or a word edited by hand reads
    // as never asked.
    if (stored == QLatin1String(kPersonalDataAllowed.data(), qsizetype(kPersonalDataAllowed.size()))) return true;
    if (stored == QLatin1String(kPersonalDataDenied.data(), qsizetype(kPersonalDataDenied.size()))) return false;
    return std::nullopt;
}

void AppSettings::setPersonalDataAnswer(PersonalData which, bool allowed) {
    const std::string_view text = allowed ? kPersonalDataAllowed : kPersonalDataDenied;
    const QString value = QString::fromLatin1(text.data(), qsizetype(text.size()));
    switch (which) {
    case PersonalData::calendar:
        setCalendarAccess(value);
        break;
    case PersonalData::reminders:
        setRemindersAccess(value);
        break;
    case PersonalData::contacts:
        setContactsAccess(value);
        break;
    }
}

std::unique_ptr<QSettings> AppSettings::userDefaults() const {
    // Each call opens its own object, which the caller owns; QSettings writes pending changes when
    // it is destroyed, without save().
    return std::make_unique<QSettings>(folder_ + QStringLiteral("/UserDefaults.ini"), QSettings::IniFormat);
}

namespace {
const QString kProjectPanelFolderKey = QStringLiteral("projectPanelFolder");
}

QString AppSettings::projectPanelFolder() const {
    const QString last = userDefaults()->value(kProjectPanelFolderKey).toString();
    // A folder that is gone is passed over but not forgotten, so it is used again once it is back,
    // as with a drive that was unmounted.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

void AppSettings::rememberProjectPanelChoice(const QString& chosenPath) {
    if (chosenPath.isEmpty()) return;
    // Keeps the parent of the choice: "/work/Demo" stores "/work". The temporary settings object
    // ends with this statement, which writes the value out.
    userDefaults()->setValue(kProjectPanelFolderKey, QFileInfo(chosenPath).absolutePath());
}

std::string AppSettings::packagePassphrase() const {
    // The text is converted under the lock, so the caller gets a string of its own that a later
    // change does not touch.
    std::lock_guard lock(mutex);
    return packagePassphrase_.toStdString();
}

void AppSettings::setPackagePassphrase(const QString& value) {
    std::lock_guard lock(mutex);
    packagePassphrase_ = value;
}

} // namespace tolvarine
