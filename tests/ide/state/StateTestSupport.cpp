/*
 * Drives a real AppState without a user: the window's questions get preset answers, and each one
 * is noted in `asked` before it is answered. Window puts settings, prompts and the standard
 * modules into the options, lets the test adjust them, and only then makes the state. A test then
 * writes a project folder, opens it through the state and may run it to its end. The state works
 * with plain pointers to the settings and prompts, so both have to outlive it.
 */
#include "StateTestSupport.h"

#include "stdlib/StandardModules.h"

#include <QCoreApplication>
#include <clocale>
#include <gtest/gtest.h>

namespace tolvarine::testing {

bool ScriptedPrompts::openNewerProject(const QString& message, const QString& informative) {
    asked << message + QLatin1Char('|') + informative;
    return openNewer;
}

bool ScriptedPrompts::importProjectAccounts(const QString& projectName, const QStringList& details) {
    asked << QStringLiteral("import ") + projectName + QLatin1Char('|') + details.join(QLatin1Char(';'));
    return importAccounts;
}

StatePrompts::SaveChoice ScriptedPrompts::askSaveChanges(const QString& fileName) {
    asked << QStringLiteral("save? ") + fileName;
    // Each answer is used once. With one choice scripted, the second question gets cancel, so an
    // unplanned question does not count as consent.
    if (saveChoices.empty()) return SaveChoice::cancel;
    SaveChoice choice = saveChoices.front();
    saveChoices.pop_front();
    return choice;
}

StatePrompts::ChangedFileChoice ScriptedPrompts::askChangedOnDisk(const QString& fileName) {
    asked << QStringLiteral("changed? ") + fileName;
    if (changedFileChoices.empty()) return ChangedFileChoice::cancel;
    ChangedFileChoice choice = changedFileChoices.front();
    changedFileChoices.pop_front();
    return choice;
}

bool ScriptedPrompts::confirmDelete(const QString& name, bool) {
    asked << QStringLiteral("delete? ") + name;
    return confirmDeletes;
}

void ScriptedPrompts::alert(const QString& message, const QString&) {
    asked << QStringLiteral("alert ") + message;
}

std::optional<QString> ScriptedPrompts::chooseSaveLocation(const QString& proposedName,
                                                           const QString& startFolder) {
    lastStartFolder = startFolder;
    asked << QStringLiteral("save panel ") + proposedName;
    return saveLocation;
}

std::function<void()> ScriptedPrompts::askPersonalDataAccess(const QString& projectName, PersonalData which,
                                                             std::function<void(std::optional<bool>)> answered) {
    asked << QStringLiteral("personal data %1 of %2")
                 .arg(QString::fromLatin1(personalDataSettingKey(which).data()), projectName);
    // Tests whether an answer is set, not its value: a preset false is delivered too. The callback
    // runs before this function returns, so the caller does not yet hold the function that
    // withdraws the question.
    if (personalDataAnswer) answered(*personalDataAnswer);
    return [this] { personalDataWithdrawn = true; };
}

bool ScriptedPrompts::confirmPermanentDelete(const QString& name, bool, const QString&) {
    asked << QStringLiteral("delete permanently? ") + name;
    return confirmPermanentDeletes;
}

std::optional<QString> ScriptedPrompts::chooseFileToOpen(const QString& startFolder) {
    lastStartFolder = startFolder;
    asked << QStringLiteral("open panel");
    return std::nullopt;
}

Window::Window(const std::function<void(AppStateOptions&)>& adjust) {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
    AppStateOptions options;
    options.settings = settings.get();
    options.prompts = &prompts;
    options.registerModules = registerStandardModules;
    // Runs last so that a test can replace the values set above. Calling an empty std::function
    // would throw.
    if (adjust) adjust(options);
    state = std::make_unique<AppState>(std::move(options));
}

QString Window::makeProject(const QString& name, const std::vector<std::pair<QString, QString>>& files) {
    const QString folder = dir.filePath(name + QStringLiteral(".tolvarine"));
    EXPECT_TRUE(writeFiles(folder, files)) << folder.toStdString();
    return folder;
}

QString Window::runToEnd(bool debug) {
    if (debug)
        state->program().runDebug(false);
    else
        state->program().run();
    // A run that does not end in time fails the test but still returns the console so far.
    EXPECT_TRUE(waitUntil([&] { return !state->program().isRunning(); }));
    return state->program().consoleOutput();
}

} // namespace tolvarine::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Every per-user file of the tests (settings, user defaults, the trash) lives in one temporary home.
    tolvarine::testing::usePrivateHome();
    QCoreApplication app(argc, argv);
    // Has to follow the QCoreApplication, whose constructor takes over the system's locale on
    // Unix; a decimal comma could otherwise reach C number functions.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
