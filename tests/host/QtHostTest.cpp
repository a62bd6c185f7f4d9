// The Qt host glue: dialogs shown on the GUI thread while a run thread waits for the answer, and the
// process set-up around the application object.
#include "host/QtProcessSetup.h"
#include "host/QtRunHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvarine {
namespace {

namespace fs = std::filesystem;

// Checks a run host's dialogs and settings, then the environment variables set before Qt starts.
// The dialog tests swap the usual roles: the question is asked on a helper thread while the test's
// own thread processes events, finds the modal dialog by polling and fills it in, so the asking
// call returns what a user would have given. The second fixture needs no application object; it
// points the process at a temporary folder, calls the set-up repeatedly and puts the environment
// back. Both fixtures put the process id in folder names, so that test processes running side by
// side do not meet.
class QtRunHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to argc and argv, which therefore have to
        // live as long as it does.
        static int argc = 1;
        static char name[] = "host_tests";
        static char* argv[] = {name, nullptr};
        // Kept to the process's end: destroyed among the static objects, it would outlive its platform.
        static QApplication* const application = makeQtApplication<QApplication>(argc, argv).release();
        (void)application;
    }

    // Runs `ask` on a thread of its own, as a program run does, while this thread is the GUI thread;
    // `answer` handles the modal dialog once it shows.
    std::optional<std::string> askAndAnswer(const std::function<std::optional<std::string>()>& ask,
                                            const std::function<void(QWidget& dialog)>& answer) {
        // Plain, not atomic: the helper thread writes it before it ends and this thread reads it
        // after the join, which orders the two.
        std::optional<std::string> result;
        std::atomic<bool> done{false};
        // Touched on this thread only, since the timer's handler runs inside processEvents below.
        bool answered = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (answered || !dialog) return;
            // Set before the call: the dialog can still be the active one at a later tick, or
            // events can run inside `answer`, and it must not be answered twice.
            answered = true;
            answer(*dialog);
        });
        poll.start();
        std::thread run([&] {
            result = ask();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Nothing shows and no timer fires unless events are processed here. The time limit is
        // looked at between two calls, not during one.
        while (!done && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        run.join();
        // Tells a cancelled dialog from one that never came up, as both can leave the result
        // without a value.
        EXPECT_TRUE(answered) << "no dialog showed";
        return result;
    }

    // Compares the whole text, so a caption with a mnemonic, such as "&OK", would not match "OK".
    // Gives null when there is no such button.
    static QPushButton* button(QWidget& dialog, const QString& text) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    // A new one for each test, as GoogleTest builds the fixture anew, so settings do not carry
    // over.
    QtRunHost host;
};

TEST_F(QtRunHostTest, TheInputDialogGivesTheTypedLineForOkAndNothingForCancel) {
    std::optional<std::string> line = askAndAnswer([&] { return host.askForLine("Your name?"); },
                                                   [](QWidget& d) {
                                                       EXPECT_EQ(d.windowTitle(), "Tolvarine");
                                                       bool promptShown = false;
                                                       // One label with exactly this text is enough; other
                                                       // labels in the dialog do no harm.
                                                       for (QLabel* label : d.findChildren<QLabel*>())
                                                           promptShown |= label->text() == "Your name?";
                                                       EXPECT_TRUE(promptShown);
                                                       auto* field = d.findChild<QLineEdit*>("input");
                                                       ASSERT_NE(field, nullptr);
                                                       EXPECT_EQ(field->placeholderText(), "Input...");
                                                       EXPECT_TRUE(field->text().isEmpty());
                                                       // A letter outside ASCII shows that the answer comes
                                                       // back as UTF-8: three letters, four bytes.
                                                       field->setText(QString::fromUtf8("Zoë"));
                                                       ASSERT_NE(button(d, "OK"), nullptr);
                                                       button(d, "OK")->click();
                                                   });
    EXPECT_EQ(line, "Zoë");

    line = askAndAnswer([&] { return host.askForLine("Again?"); },
                        [](QWidget& d) {
                            // Text is typed first so that Cancel has something to drop: the answer
                            // has to be no value, not the typed line and not an empty one.
                            d.findChild<QLineEdit*>("input")->setText("typed, then cancelled");
                            button(d, "Cancel")->click();
                        });
    EXPECT_EQ(line, std::nullopt);
}

TEST_F(QtRunHostTest, FilePanelsAreFileDialogsOfTheRequestedKind) {
    const fs::path folder = fs::temp_directory_path() / ("tolvarine-panels-" + std::to_string(getpid()));
    fs::create_directories(folder);
    FilePanelRequest save{FilePanelRequest::Kind::saveFile, "Save File", "report.txt"};
    std::optional<std::string> chosen = askAndAnswer(
        [&] { return host.chooseFile(save); },
        [&](QWidget& d) {
            auto* dialog = qobject_cast<QFileDialog*>(&d);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Save File");
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            dialog->setDirectory(QString::fromStdString(folder.string()));
            // The test writes no report.txt, so accepting raises no question about replacing a
            // file.
            dialog->selectFile(QString::fromStdString((folder / "report.txt").string()));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, reached through its public base
        });
    EXPECT_EQ(chosen, (folder / "report.txt").string());

    FilePanelRequest choose{FilePanelRequest::Kind::chooseFolder, "Choose Folder", ""};
    chosen = askAndAnswer([&] { return host.chooseFile(choose); },
                          [](QWidget& d) {
                              auto* dialog = qobject_cast<QFileDialog*>(&d);
                              ASSERT_NE(dialog, nullptr);
                              // The mode is what sets a folder panel apart from one that picks
                              // files.
                              EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
                              dialog->reject();
                          });
    EXPECT_EQ(chosen, std::nullopt);
    fs::remove_all(folder);
}

TEST_F(QtRunHostTest, SettingsAnswerUntilTheyAreReset) {
    EXPECT_EQ(host.settingOr(RunSetting::translationService, "default"), "default");
    host.setSetting(RunSetting::translationService, "http://127.0.0.1:1");
    EXPECT_EQ(host.setting(RunSetting::translationService), "http://127.0.0.1:1");
    EXPECT_EQ(host.setting(RunSetting::hardwareProcRoot), std::nullopt);
    // Passing no value removes the entry, so the next query finds nothing, just like a setting
    // that was never given.
    host.setSetting(RunSetting::translationService, std::nullopt);
    EXPECT_EQ(host.setting(RunSetting::translationService), std::nullopt);
}

// The private runtime folder, under a temporary folder of the test's own.
class QtProcessSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into strings, because the pointer from getenv may not survive the setenv and
        // unsetenv calls below. An unset variable leaves the optional empty.
        if (const char* given = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = given;
        if (const char* given = std::getenv("TMPDIR")) savedTemp = given;
        // Worked out before TMPDIR changes, so the folder lies in the real temporary folder and
        // not inside itself.
        temp = fs::temp_directory_path() / ("tolvarine-setup-" + std::to_string(getpid()));
        // Process ids come round again, so a folder left by an earlier process could bear this
        // name.
        fs::remove_all(temp);
        fs::create_directories(temp);
        setenv("TMPDIR", temp.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        // The variables go back first, so TMPDIR does not name a folder that is already deleted.
        restore("TMPDIR", savedTemp);
        restore("XDG_RUNTIME_DIR", savedRuntime);
        fs::remove_all(temp);
    }
    // A variable that was not set is unset again, which is not the same as setting it to an empty
    // text.
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    static std::string runtimeFolder() {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value ? value : "";
    }
    // Uses lstat, so a link to a folder counts as a link and fails. The mode has to be exactly
    // 0700: 0755 fails, and so does a folder of another user.
    static bool isPrivate(const std::string& path) {
        struct stat facts {};
        return lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == geteuid() &&
               (facts.st_mode & 0777) == 0700;
    }

    fs::path temp;
    std::optional<std::string> savedRuntime, savedTemp;
};

TEST_F(QtProcessSetupTest, AMissingRuntimeFolderIsMadePrivateAndAGivenOneIsKept) {
    // The name expected under the redirected TMPDIR: for user id 1000 it ends in
    // tolvarine-runtime-1000.
    const std::string fixed = (temp / ("tolvarine-runtime-" + std::to_string(geteuid()))).string();
    prepareQtProcess();
    EXPECT_EQ(runtimeFolder(), fixed);
    EXPECT_TRUE(isPrivate(fixed));

    // Made too open by someone: closed again and used.
    chmod(fixed.c_str(), 0755);
    // The call before left the variable set, and a set variable is kept, so without this the next
    // call would not get to the folder at all.
    unsetenv("XDG_RUNTIME_DIR");
    prepareQtProcess();
    EXPECT_EQ(runtimeFolder(), fixed);
    EXPECT_TRUE(isPrivate(fixed));

    // A link planted under the name is not followed: a fresh folder of our own instead.
    fs::remove(fixed);
    // The link leads to a real folder of the same user, so a check that followed links would see a
    // directory with the right owner.
    fs::create_directory_symlink(temp, fixed);
    unsetenv("XDG_RUNTIME_DIR");
    prepareQtProcess();
    EXPECT_NE(runtimeFolder(), fixed);
    // Directly under the test's folder, so TearDown removes it along with the rest.
    EXPECT_EQ(fs::path(runtimeFolder()).parent_path(), temp);
    EXPECT_TRUE(isPrivate(runtimeFolder()));

    // The test does not make this folder; only the variable's text is compared.
    setenv("XDG_RUNTIME_DIR", "/somewhere/given", 1);
    prepareQtProcess();
    EXPECT_EQ(runtimeFolder(), "/somewhere/given");
}

} // namespace
} // namespace tolvarine
