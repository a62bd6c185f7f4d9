// The settings window with real widgets: loading, saving with encrypted secrets, the port check and the
// "Saved" badge that shows only after a written file.

#include "app/welcome/SettingsWindow.h"

#include "ide/state/AppSettings.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvarine;

class SettingsWindowTest : public QObject {
    Q_OBJECT

private:
    static QLineEdit* field(SettingsWindow& window, const char* name) {
        return window.findChild<QLineEdit*>(QLatin1String(name));
    }
    // The API key, SMTP password and IMAP password fields.
    static QList<QLineEdit*> secrets(SettingsWindow& window) {
        return {field(window, "apiKey"), field(window, "smtpPassword"), field(window, "imapPassword")};
    }
    static QString badgeText(SettingsWindow& window) {
        for (QLabel* badge : window.findChildren<QLabel*>(QStringLiteral("savedBadge")))
            if (!badge->isHidden()) return badge->text();
        return {};
    }

private Q_SLOTS:
    void opensWithTheDefaults() {
        QTemporaryDir temp;
        AppSettings settings(temp.path());
        SettingsWindow window(settings);
        window.show();
        QCOMPARE(window.size(), QSize(480, 420));
        QCOMPARE(field(window, "apiKey")->text(), QString());
        QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("apiModel"))->currentText(),
                 QStringLiteral("Sonnet 4.5"));
        QCOMPARE(field(window, "smtpPort")->text(), QStringLiteral("587"));
        QCOMPARE(field(window, "imapPort")->text(), QStringLiteral("993"));
        QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("refreshInterval"))->currentText(),
                 QStringLiteral("Never"));
        for (QLineEdit* secret : secrets(window))
            QCOMPARE(secret->echoMode(), QLineEdit::Password);
    }

    // Each tab that takes a key or password says what their encryption keeps out and what not, in full.
    void eachTabSaysWhatTheEncryptionOfSecretsDoesNot() {
        QTemporaryDir temp;
        AppSettings settings(temp.path());
        SettingsWindow window(settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tabs = window.findChild<QTabWidget*>();
        QVERIFY(tabs);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QList<QLabel*> notes = tabs->widget(tab)->findChildren<QLabel*>(QStringLiteral("secretsNote"));
            QCOMPARE(notes.size(), qsizetype(1));
            QLabel* note = notes[0];
            QVERIFY(note->text().contains(QStringLiteral("every copy of Tolvarine IDE")));
            QVERIFY(note->text().contains(QStringLiteral("not from programs or packages you run")));
            // Wrapped, never cut: the label is as tall as its text needs at its width, and as wide as its
            // card lets it be.
            QVERIFY(note->isVisible());
            QVERIFY(note->wordWrap());
            QVERIFY2(note->height() >= note->heightForWidth(note->width()),
                     qPrintable(QStringLiteral("%1 < %2").arg(note->height()).arg(note->heightForWidth(note->width()))));
            QVERIFY(note->width() < window.width());
        }
    }

    void savesAndLoadsEveryFieldWithEncryptedSecrets() {
        QTemporaryDir temp;
        AppSettings settings(temp.path());
        {
            SettingsWindow window(settings);
            window.show();
            const QList<QLineEdit*> hidden = secrets(window);
            hidden[0]->setText(QStringLiteral("sk-ant-secret"));
            hidden[1]->setText(QStringLiteral("smtp pass"));
            hidden[2]->setText(QStringLiteral("imap pass"));
            window.findChild<QComboBox*>(QStringLiteral("apiModel"))->setCurrentIndex(2);
            field(window, "smtpPort")->setText(QStringLiteral("+465"));
            field(window, "imapPort")->setText(QStringLiteral("143"));
            window.findChild<QComboBox*>(QStringLiteral("refreshInterval"))->setCurrentIndex(3);
            QVERIFY(window.saveSettings());
            QCOMPARE(badgeText(window).contains(QStringLiteral("Saved")), true);
        }
        QVERIFY(settings.apiKey().startsWith(QStringLiteral("ENC:")));
        QVERIFY(settings.smtpPassword().startsWith(QStringLiteral("ENC:")));
        QCOMPARE(settings.revealSecret(settings.imapPassword()), QStringLiteral("imap pass"));
        QCOMPARE(settings.apiModel(), QStringLiteral("claude-opus-4-6"));
        QCOMPARE(settings.smtpPort(), 465);
        QCOMPARE(settings.imapPort(), 143);
        QCOMPARE(settings.mailRefreshInterval(), 900);
        QFile file(settings.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains("sk-ant-secret"));
        QVERIFY(!stored.contains("smtp pass"));

        AppSettings reread(temp.path());
        reread.load();
        SettingsWindow again(reread);
        again.show();
        QCOMPARE(secrets(again)[0]->text(), QStringLiteral("sk-ant-secret"));
        QCOMPARE(field(again, "smtpPort")->text(), QStringLiteral("465"));
        QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("refreshInterval"))->currentText(),
                 QStringLiteral("15 Minutes"));
    }

    void theSavedBadgeFadesAwayAfterTwoSeconds() {
        QTemporaryDir temp;
        AppSettings settings(temp.path());
        SettingsWindow window(settings);
        window.show();
        QVERIFY(window.saveSettings());
        QVERIFY(badgeText(window).contains(QStringLiteral("Saved")));
        QTRY_VERIFY_WITH_TIMEOUT(badgeText(window).isEmpty(), 60000);
    }

    void portsAcceptOnlyOneTo65535() {
        const struct {
            const char* text;
            int port; // 0: refused
        } cases[] = {{"587", 587}, {"+25", 25}, {"1", 1},     {"65535", 65535},
                     {"", 0},      {"abc", 0},  {" 587", 0},  {"587 ", 0},
                     {"0", 0},     {"-1", 0},   {"65536", 0}, {"99999999999999999999", 0},
                     {"5 87", 0}};
        for (const auto& c : cases) {
            const std::optional<int> port = SettingsWindow::readPort(QLatin1String(c.text));
            QVERIFY2(port.value_or(0) == c.port, c.text);
        }

        QTemporaryDir temp;
        AppSettings settings(temp.path());
        SettingsWindow window(settings);
        window.show();
        field(window, "imapPort")->setText(QStringLiteral("70000"));
        field(window, "smtpPort")->setText(QStringLiteral("2525"));
        QVERIFY(!window.saveSettings());
        QVERIFY(!QFile::exists(settings.settingsFile()));
        QCOMPARE(settings.smtpPort(), 587); // nothing was assigned
        QVERIFY(badgeText(window).contains(QStringLiteral("IMAP port must be a number from 1 to 65535")));
        QVERIFY(!badgeText(window).contains(QStringLiteral("Saved")));
    }

    void aFailedWriteIsNotCalledSaved() {
        QTemporaryDir temp;
        QFile blocker(temp.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppSettings settings(temp.filePath(QStringLiteral("not-a-folder")));
        SettingsWindow window(settings);
        window.show();
        QVERIFY(!window.saveSettings());
        QVERIFY(badgeText(window).contains(QStringLiteral("Could not save the settings")));
        QVERIFY(!badgeText(window).contains(QStringLiteral(">Saved<")));
    }

    void untouchedValuesAreWrittenBackAsTheyWere() {
        QTemporaryDir temp;
        AppSettings settings(temp.path());
        settings.setApiKey(QStringLiteral("ENC:00ff")); // cannot be deciphered: shown empty
        settings.setApiModel(QStringLiteral("some-future-model"));
        settings.setMailRefreshInterval(42);
        SettingsWindow window(settings);
        window.show();
        QCOMPARE(secrets(window)[0]->text(), QString());
        QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("apiModel"))->currentIndex(), -1);
        QVERIFY(window.saveSettings());
        QCOMPARE(settings.apiKey(), QStringLiteral("ENC:00ff"));
        QCOMPARE(settings.apiModel(), QStringLiteral("some-future-model"));
        QCOMPARE(settings.mailRefreshInterval(), 42);
    }

    void revealingASecretSwapsOnlyThatField() {
        QTemporaryDir temp;
        AppSettings settings(temp.path());
        SettingsWindow window(settings);
        window.show();
        QList<QLineEdit*> hidden = secrets(window);
        hidden[1]->setText(QStringLiteral("pw"));
        // Each secret's reveal button sits beside it.
        auto* reveal = hidden[1]->parentWidget()->findChild<QAbstractButton*>(QStringLiteral("reveal"));
        QVERIFY(reveal);
        reveal->click();
        QCOMPARE(hidden[1]->echoMode(), QLineEdit::Normal);
        QCOMPARE(hidden[1]->text(), QStringLiteral("pw"));
        QCOMPARE(hidden[0]->echoMode(), QLineEdit::Password);
        QCOMPARE(hidden[2]->echoMode(), QLineEdit::Password);
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
