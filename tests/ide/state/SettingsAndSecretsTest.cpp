// Per-user settings and the secret-value codec.

#include "StateTestSupport.h"
#include "platform/Hex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tolvarine::testing {
namespace {

// Members are built in declaration order: `folder` needs `dir`, and `settings` needs `folder`, so
// the three must stay in this order. The temporary folder is removed when the fixture goes away.
struct SettingsFolder : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Tolvarine IDE"));
    AppSettings settings{folder};
    void write(const QString& text) { EXPECT_TRUE(writeText(settings.settingsFile(), text)); }
};

TEST_F(SettingsFolder, LoadTakesEachGoodKeyAndDefaultsForTheRest) {
    settings.load(); // no file
    EXPECT_EQ(settings.apiModel(), QString::fromLatin1(kDefaultApiModel));
    EXPECT_EQ(settings.smtpPort(), 587);
    EXPECT_EQ(settings.imapPort(), 993);

    // The port "25" is text and not a number, so it is refused by itself: smtpPort stays at 587
    // while the good smtpHost and imapPort of the same file are taken.
    write(
        QStringLiteral(R"({"smtpHost": "mail.example.org", "smtpPort": "25", "imapPort": 143, "extra": 1})"));
    settings.load();
    EXPECT_EQ(settings.smtpHost(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(settings.smtpPort(), 587);
    EXPECT_EQ(settings.imapPort(), 143);

    // An array is valid JSON but not an object. The load then changes nothing, so the host from
    // the earlier load is still there rather than an empty default.
    write(QStringLiteral("[1, 2]"));
    settings.load();
    EXPECT_EQ(settings.smtpHost(), QStringLiteral("mail.example.org"));
}

TEST_F(SettingsFolder, KeysALaterVersionWroteAreWrittenBackBesideTheKnownOnes) {
    write(QStringLiteral(R"({"futureKey": {"x": 1}, "theme2": "dark", "smtpHost": "mail.example.org",)"
                         R"( "list": [1, "a", null]})"));
    settings.load();
    // Unknown keys are no load problem. They are carried along silently, which is also why no .bak
    // copy is expected further down.
    EXPECT_TRUE(settings.takeLoadProblem().isEmpty());
    settings.setImapHost(QStringLiteral("imap.example.org"));
    ASSERT_TRUE(settings.save().isEmpty());
    // The saved text is parsed before comparing, so this test depends on the values and not on
    // spacing or key order.
    const auto saved = nlohmann::json::parse(readText(settings.settingsFile()).toStdString());
    EXPECT_EQ(saved["futureKey"], nlohmann::json::parse(R"({"x": 1})"));
    EXPECT_EQ(saved["theme2"], "dark");
    EXPECT_EQ(saved["list"], nlohmann::json::parse(R"([1, "a", null])"));
    EXPECT_EQ(saved["smtpHost"], "mail.example.org");
    EXPECT_EQ(saved["imapHost"], "imap.example.org");
    EXPECT_FALSE(QFile::exists(settings.settingsFile() + QStringLiteral(".bak")));
    // They stay through the next load and save too, and a file without them leaves none behind.
    AppSettings again(folder);
    again.load();
    ASSERT_TRUE(again.save().isEmpty());
    EXPECT_EQ(nlohmann::json::parse(readText(settings.settingsFile()).toStdString())["theme2"], "dark");
    // The carried keys belong to the file last loaded. Loading a file without theme2 into the same
    // object has to drop the old one, or the next save would bring it back.
    write(QStringLiteral(R"({"smtpHost": "other"})"));
    again.load();
    ASSERT_TRUE(again.save().isEmpty());
    EXPECT_FALSE(nlohmann::json::parse(readText(settings.settingsFile()).toStdString()).contains("theme2"));
}

TEST_F(SettingsFolder, AnUnreadableFileIsKeptAsBakAndNamedBeforeAnythingIsWritten) {
    // The brackets balance, so the text is well-formed JSON and can fail only for its depth: 300
    // arrays inside one object.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated", R"({"apiKey": "enc:abc", "smtpHost": "mail.exam)", "The file is not a JSON object."},
        {"not an object", "[1, 2]", "The file is not a JSON object."},
        {"too deep", QByteArray::fromStdString("{\"x\": " + deep + "}"), "The file is nested too deeply."},
    };
    // Each unreadable file gets a copy of its own: an older copy the user may not have seen stays.
    const QString copies[] = {QStringLiteral(".bak"), QStringLiteral(".bak.1"), QStringLiteral(".bak.2")};
    // The rounds share one folder, so the copies pile up: round 0 makes .bak, round 1 .bak.1 and
    // round 2 .bak.2. The order of `cases` and `copies` must therefore match.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        // QFile does not create missing folders, and nothing has been saved here before the first
        // round.
        QDir().mkpath(folder);
        QFile file(settings.settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        AppSettings fresh(folder);
        fresh.load();
        const QString problem = fresh.takeLoadProblem();
        EXPECT_TRUE(problem.startsWith(QStringLiteral("[ERROR] Could not read settings file ")));
        EXPECT_TRUE(problem.contains(QString::fromLatin1(c.reason))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("AppSettings.json") + copies[i] + QLatin1Char('.')))
            << problem.toStdString();
        // Taking the problem also clears it, so a second caller does not report the same failure
        // again.
        EXPECT_TRUE(fresh.takeLoadProblem().isEmpty()) << "named once";
        // The same bytes read again are already kept: no second copy.
        AppSettings twice(folder);
        twice.load();
        // The second reader compares bytes with the copies already there and gives back the path
        // of the matching one instead of taking the next free name.
        EXPECT_EQ(twice.unreadableFileCopy(), std::optional<QString>(settings.settingsFile() + copies[i]));
        // Accepting a project's accounts writes the settings; the old bytes stay in the copy.
        ProjectSettings project;
        project.smtpHost = "smtp.p";
        // The import saves without a separate call to save(), replacing the unreadable bytes in
        // the settings file. From here on they exist only in the copy.
        fresh.importFromProject(project);
        // Earlier copies are checked again in each round, so a later failure that reused the name
        // .bak would show up here.
        for (std::size_t earlier = 0; earlier <= i; ++earlier) {
            QFile kept(settings.settingsFile() + copies[earlier]);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), cases[earlier].bytes);
        }
        // The first window shows the line.
        fresh.load();
        AppStateOptions options;
        // The state is given a plain pointer. `fresh` is declared before `state` and so is
        // destroyed after it.
        options.settings = &fresh;
        AppState state(std::move(options));
        EXPECT_TRUE(state.program().consoleOutput().isEmpty())
            << "the file written by the import reads again";
    }
    // A window opened after a failed read names it in its console.
    QFile file(settings.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{");
    file.close();
    // A new object is needed: the load has to meet the broken file and leave its problem untaken,
    // so that the AppState made below can print it.
    AppSettings broken(folder);
    broken.load();
    AppStateOptions options;
    options.settings = &broken;
    AppState state(std::move(options));
    EXPECT_TRUE(
        state.program().consoleOutput().startsWith(QStringLiteral("[ERROR] Could not read settings file ")));
}

TEST_F(SettingsFolder, SaveWritesTwelveSortedKeysPrivateToTheUser) {
    settings.setImapHost(QStringLiteral("imap.example.org"));
    EXPECT_TRUE(settings.save().isEmpty());
    QFile file(settings.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    auto object = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    // The whole list is compared, so a new setting that is saved by default has to be added here.
    // The two passphrase keys are missing because they are written only when they differ from
    // their defaults.
    EXPECT_EQ(keys, (std::vector<std::string>{"apiCertificates", "apiEndpoint", "apiKey", "apiModel",
                                              "calendarAccess", "contactsAccess", "emailFrom", "imapHost",
                                              "imapPassword", "imapPort", "imapUser", "mailRefreshInterval",
                                              "remindersAccess", "smtpHost", "smtpPassword", "smtpPort",
                                              "smtpUser"}));
    // The parsed object sorts its keys by itself, so the list above says nothing about the order
    // in the file. Searching the raw text does.
    EXPECT_LT(text.find("\"apiKey\""), text.find("\"smtpUser\""));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(settings.settingsFile()).constData(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each group is taken whole or not at all. SMTP is empty here and is filled, IMAP already has a
// host and keeps it, and the assistant's model is skipped because the project has no key to go
// with it.
TEST_F(SettingsFolder, ImportFillsOnlyEmptyGroups) {
    ProjectSettings project;
    project.smtpHost = "smtp.p";
    project.smtpUser = "pu";
    project.imapHost = "imap.p";
    project.apiModel = "other-model"; // no key: the assistant group is not copied
    settings.setImapHost(QStringLiteral("mine"));
    // Asking which groups would be imported changes nothing; the import below still finds SMTP
    // empty.
    EXPECT_EQ(settings.groupsToImport(project), QStringList{QStringLiteral("smtp")});
    settings.importFromProject(project);
    EXPECT_EQ(settings.smtpUser(), QStringLiteral("pu"));
    EXPECT_EQ(settings.imapHost(), QStringLiteral("mine"));
    EXPECT_EQ(settings.apiModel(), QString::fromLatin1(kDefaultApiModel));
    EXPECT_TRUE(QFile::exists(settings.settingsFile()));
}

TEST_F(SettingsFolder, ThePassphraseIsASettingThatStaysOutOfTheUsualFile) {
    // Sealed under the default passphrase, so it has to happen before the passphrase is changed.
    const std::string sealed = settings.secretCodec()->encryptValue("pw");
    settings.setSecretPassphrase(QStringLiteral("another passphrase"));
    // secretCodec() follows the new passphrase at once. A value sealed under the old one gives the
    // empty text, not an error.
    EXPECT_EQ(settings.secretCodec()->decryptValue(sealed), "");
    settings.save();
    AppSettings reread(folder);
    reread.load();
    // One object seals and the other opens, which works only if the passphrase was saved and
    // loaded again.
    EXPECT_EQ(reread.secretCodec()->decryptValue(settings.secretCodec()->encryptValue("x")), "x");
    // Settings that still have the default passphrase, in a folder of their own, leave the key out
    // of the file.
    AppSettings usual(dir.filePath(QStringLiteral("other")));
    usual.save();
    EXPECT_FALSE(readText(usual.settingsFile()).contains(QStringLiteral("secretPassphrase")));
}

TEST_F(SettingsFolder, ThePackagePassphraseIsASettingWithTheSharedDefault) {
    EXPECT_EQ(settings.packagePassphrase(), std::string(kDefaultPackagePassphrase));
    settings.save();
    // The default is not written. The key appears in the file only after a passphrase of one's own
    // is set, as the reread below shows.
    EXPECT_FALSE(readText(settings.settingsFile()).contains(QStringLiteral("packagePassphrase")));
    settings.setPackagePassphrase(QStringLiteral("Our-Own-Package-Phrase!!"));
    settings.save();
    AppSettings reread(folder);
    reread.load();
    EXPECT_EQ(reread.packagePassphrase(), "Our-Own-Package-Phrase!!");
    // The secret values keep their own passphrase.
    EXPECT_EQ(reread.secretCodec()->decryptValue(SecretCodec().encryptValue("x")), "x");
}

TEST_F(SettingsFolder, ASecretThatCannotBeReadIsNeverStoredBackAsEmpty) {
    const QString foreign = QString::fromStdString(SecretCodec("another passphrase").encryptValue("pw"));
    const QString shown = settings.revealSecret(foreign);
    EXPECT_TRUE(shown.isEmpty());
    // The arguments are the stored value, the text shown for it and the text after editing. Shown
    // and edited are equal here, both empty, so the stored value comes back untouched and can
    // still be opened with its own passphrase.
    EXPECT_EQ(settings.secretToStore(foreign, shown, shown), foreign);
    // The edited text differs from the shown one, so it is sealed anew under the passphrase of
    // these settings and replaces the foreign value.
    const QString changed = settings.secretToStore(foreign, shown, QStringLiteral("new"));
    EXPECT_TRUE(changed.startsWith(QStringLiteral("ENC:")));
    EXPECT_EQ(settings.revealSecret(changed), QStringLiteral("new"));
    // Text without the ENC: prefix passes through as it is, so a value typed into the file by hand
    // works.
    EXPECT_EQ(settings.revealSecret(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(SecretValues, RoundTripAndEveryFailureGivesTheEmptyText) {
    SecretCodec codec;
    EXPECT_EQ(codec.encryptValue(""), "");
    const std::string a = codec.encryptValue("geheim ✓");
    // Sealing the same text twice gives different results, so stored values cannot be compared to
    // find out whether a secret changed.
    const std::string b = codec.encryptValue("geheim ✓");
    EXPECT_NE(a, b);
    // The text is 10 bytes long, as the check mark takes three in UTF-8. With 28 bytes added that
    // is 38, or 76 hex digits, and the four characters of the prefix make 80.
    EXPECT_EQ(a.size(), 4 + 2 * (std::string("geheim ✓").size() + 28));
    EXPECT_EQ(codec.decryptValue(a), "geheim ✓");
    EXPECT_EQ(codec.decryptValue(codec.encryptValue(a)), a); // enciphered twice, opened once

    std::string upper = a;
    // The prefix is left out of the change because it is matched exactly; only the hex digits may
    // be in either case.
    std::transform(upper.begin() + 4, upper.end(), upper.begin() + 4, ::toupper);
    std::string evenJunk = a;
    // Position 10 is six digits after the prefix, between two pairs, and the junk there is
    // skipped. Position 11 below splits a pair, and the value no longer opens.
    evenJunk.insert(10, "zz");
    std::string oddJunk = a;
    oddJunk.insert(11, "zz");
    std::string flipped = a;
    // Picks a digit that is sure to differ from the one in place. One changed digit spoils the
    // whole value rather than giving a damaged text.
    flipped[20] = flipped[20] == '0' ? '1' : '0';
    struct Case {
        std::string stored;
        std::string plain;
    };
    // A lower-case enc: is not the prefix and counts as plain text. 27 bytes are one fewer than
    // the 28 added to even an empty text, and a single extra digit leaves a pair incomplete.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"enc:abcd", "enc:abcd"},
        {"ENC:", ""},
        {"ENC:" + hexString(Bytes(27, 1)), ""},
        {upper, "geheim ✓"},
        {evenJunk, "geheim ✓"},
        {oddJunk, ""},
        {a + "7", ""},
        {flipped, ""},
        {SecretCodec("another passphrase").encryptValue("x"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.decryptValue(c.stored), c.plain) << c.stored;
    EXPECT_EQ(SecretCodec::kDefaultPassphrase.size(), 31u);
}

} // namespace
} // namespace tolvarine::testing
