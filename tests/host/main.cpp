// The headless test host: tolvarine-host FILE, or tolvarine-host --dump-bytecode FILE
// Runs FILE through the run pipeline with FILE's folder as the import base. Every text the program
// outputs is written to standard output followed by a line end, exactly as the console receives it
// (markers included); input requests are answered with lines from standard input (the empty text at
// its end). A failed run then prints "[ERROR] [<file name>] <error text>" and the call stack below it.
// Exit status: 0 finished, 1 failed, 3 stopped (SIGINT or SIGTERM stop the run before its next
// statement), or the status the program gave System.Exit, which ends the run at once.
// The program runs on its own thread. The host starts without Qt: a program that uses only the modules
// bound at start never loads a Qt library. When a module first needs the GUI thread (a module of the
// module plugin, the clipboard, screens, pictures, form windows), the main thread loads the plugin, makes
// the Qt application (on the offscreen platform unless QT_QPA_PLATFORM says otherwise) and runs its event
// loop until the run ends, as the IDE's does. Widgets are made on a real display (QT_QPA_PLATFORM=xcb:
// form windows as a user sees them) or when TOLVARINE_HOST_WIDGETS=1; the form runtime's own lines (the
// GetControl warning, the copy of a failing handler's line) go to standard error.
// With --dump-bytecode the host runs nothing: it prints the bytecode a plain run would make of FILE (its
// top level, then each Sub, Function and method body), one instruction a line, and exits with 0, or with
// 1 after the error where FILE cannot be read or parsed.

#include "language/bytecode/Bytecode.h"
#include "language/run/RunPipeline.h"
#include "language/syntax/Parser.h"
#include "language/tree/RunHost.h"
#include "platform/SecretCodec.h"
#include "platform/UserSettingsFile.h"
#include "platform/Version.h"
#include "platform/WholeFile.h"
#include "stdlib/lazy/LazyModules.h"
#include "stdlib/lazy/ModulePlugin.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::atomic<bool>* stopFlagForSignals = nullptr;

extern "C" void requestStop(int) {
    if (stopFlagForSignals) stopFlagForSignals->store(true);
}

// Output in large writes: a program may print hundreds of thousands of lines.
class OutputBuffer {
public:
    void line(const std::string& text) {
        buffer.append(text);
        buffer.push_back('\n');
        if (buffer.size() >= 1 << 16) flush();
    }
    void flush() {
        if (!buffer.empty()) std::fwrite(buffer.data(), 1, buffer.size(), stdout);
        buffer.clear();
        std::fflush(stdout);
    }

private:
    std::string buffer;
};

// The GUI thread, made on demand: the run thread asks for it, the main thread makes the Qt application
// and runs its loop until the run ends.
class OnDemandGui {
public:
    OnDemandGui(int& argc, char** argv) : argc(argc), argv(argv) {}

    // Run thread (or the main thread once the loop runs): the dispatcher, made first when needed;
    // nullptr when the plugin cannot be loaded.
    tolvarine::MainThreadDispatcher* dispatcher() {
        std::unique_lock lock(mutex);
        if (!session && !failed) {
            wanted = true;
            changed.notify_all();
            changed.wait(lock, [&] { return session || failed; });
        }
        return session ? session->dispatcher() : nullptr;
    }

    // Run thread, at the run's end: ends the loop when there is one.
    void runEnded() {
        tolvarine::GuiSession* running;
        {
            std::lock_guard lock(mutex);
            ended = true;
            running = session;
        }
        changed.notify_all();
        if (running) running->quit();
    }

    // Main thread: waits for the run's end, making the application and running its loop when the run
    // asks for the GUI thread first. The session made, if any: its queued events are delivered once the
    // run's thread has ended.
    tolvarine::GuiSession* serve() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ended || wanted; });
        if (ended) return nullptr;
        lock.unlock();
        // Widgets (form windows, dialogs, the media windows that wait until closed) on a real display, or
        // offscreen when TOLVARINE_HOST_WIDGETS=1 asks for them (the form tables); otherwise a GUI-only
        // application, in which those windows count as not shown and nothing waits for a person.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const char* widgetsWanted = std::getenv("TOLVARINE_HOST_WIDGETS");
        const bool widgets = std::string(platform ? platform : "") != "offscreen" ||
                             std::string(widgetsWanted ? widgetsWanted : "") == "1";
        const tolvarine::ModulePluginApi* plugin = tolvarine::loadModulePlugin(nullptr);
        tolvarine::GuiSession* made = plugin ? plugin->makeGuiSession(argc, argv, widgets) : nullptr;
        lock.lock();
        session = made;
        failed = !made;
        const bool endedAlready = ended;
        lock.unlock();
        changed.notify_all();
        if (made && !endedAlready) made->exec();
        return made;
    }

private:
    int& argc;
    char** argv;
    std::mutex mutex;
    std::condition_variable changed;
    bool wanted = false;
    bool ended = false;
    bool failed = false;
    tolvarine::GuiSession* session = nullptr;
};

// The host's services: file panels count as cancelled, as before the host had widgets (a table run never
// waits for a person); form windows and their dialogs are the programs' own and do show. Input comes from
// standard input through the request; System.Exit's status becomes the host's own. Personal data is
// reached only where the user's settings file holds an "allowed" from the IDE: this host never asks. The
// mail account is the one of the user's settings file, its secrets opened as the IDE opens them; an extra
// trusted-certificate file (a test server's) may be named in TOLVARINE_TRUSTED_CERTIFICATES.
class TestRunHost final : public tolvarine::RunHost {
public:
    explicit TestRunHost(OnDemandGui& gui) : gui(gui) {}
    tolvarine::MainThreadDispatcher* mainThread() override { return gui.dispatcher(); }
    bool personalDataAccess(tolvarine::PersonalData which) override {
        return tolvarine::storedUserSetting(tolvarine::personalDataSettingKey(which)) ==
               std::string(tolvarine::kPersonalDataAllowed);
    }
    std::optional<std::string> setting(tolvarine::RunSetting which) const override {
        const char* certificates = std::getenv("TOLVARINE_TRUSTED_CERTIFICATES");
        if (which == tolvarine::RunSetting::trustedCertificates && certificates && *certificates)
            return std::string(certificates);
        return std::nullopt;
    }
    std::optional<tolvarine::MailAccount> mailAccount() const override {
        const auto stored = tolvarine::storedUserSettings();
        auto text = [&](std::string_view key) {
            auto found = stored.find(key);
            return found == stored.end() ? std::string() : found->second;
        };
        auto number = [&](std::string_view key, std::int64_t fallback) {
            auto found = stored.find(key);
            if (found == stored.end()) return fallback;
            std::int64_t value = fallback;
            std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
            return value;
        };
        const std::string passphrase = text(tolvarine::SecretCodec::kPassphraseKey);
        const tolvarine::SecretCodec codec(passphrase.empty() ? tolvarine::SecretCodec::kDefaultPassphrase
                                                              : std::string_view(passphrase));
        tolvarine::MailAccount account;
        account.smtpHost = text("smtpHost");
        account.smtpPort = number("smtpPort", account.smtpPort);
        account.smtpUser = text("smtpUser");
        account.smtpPassword = codec.decryptValue(text("smtpPassword"));
        account.from = text("emailFrom");
        account.imapHost = text("imapHost");
        account.imapPort = number("imapPort", account.imapPort);
        account.imapUser = text("imapUser");
        account.imapPassword = codec.decryptValue(text("imapPassword"));
        return account;
    }

private:
    OnDemandGui& gui;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "tolvarine-host " << tolvarine::kVersion << '\n';
        return 0;
    }
    const bool dumpBytecode = argc == 3 && std::strcmp(argv[1], "--dump-bytecode") == 0;
    if (argc != 2 && !dumpBytecode) {
        std::cerr << "usage: tolvarine-host [--dump-bytecode] FILE\n";
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[argc - 1]);
    const std::string fileName = path.filename().string();
    OutputBuffer out;

    int error = 0;
    std::optional<std::string> source = tolvarine::readWholeFile(path, &error);
    if (!source) {
        out.line("[ERROR] [" + fileName + "] File Error: Cannot read file '" + path.string() + "'" +
                 (error ? std::string(": ") + std::strerror(error) : std::string()));
        out.flush();
        return 1;
    }
    if (dumpBytecode) {
        try {
            const tolvarine::StmtList program = tolvarine::Parser::parseSource(*source);
            std::cout << tolvarine::bytecode::disassembleProgram(program);
            return 0;
        } catch (const std::exception& e) {
            out.line("[ERROR] [" + fileName + "] " + e.what());
            out.flush();
            return 1;
        }
    }

    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    stopFlagForSignals = stopFlag.get();
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    tolvarine::RunRequest request;
    request.source = std::move(*source);
    request.fileName = fileName;
    request.importBase = path.parent_path();
    request.output = [&out](const std::string& text) { out.line(text); };
    request.input = [&out](const std::string&) {
        out.flush();
        std::string line;
        if (!std::getline(std::cin, line)) return std::string();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    request.registerModules = tolvarine::registerStandardModulesLazily;
    request.stopFlag = stopFlag;
    // This process ends with the run: its values are not freed one by one.
    request.processEndsWithRun = true;

    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1; // the application keeps a reference to it
    OnDemandGui gui(qtArgc, argv);
    TestRunHost host(gui);
    request.host = &host;

    tolvarine::RunOutcome outcome;
    {
        tolvarine::RunThread thread([&] {
            outcome = tolvarine::runProgram(request);
            gui.runEnded();
        });
        tolvarine::GuiSession* session = gui.serve();
        thread.join();
        if (session) session->finish();
    }

    int status = 0;
    if (outcome.status == tolvarine::RunOutcome::Status::failed) {
        out.line("[ERROR] [" + outcome.fileName + "] " + outcome.errorText);
        if (!outcome.callStack.empty()) out.line(outcome.callStack);
        status = 1;
    } else if (outcome.exitStatus) {
        status = *outcome.exitStatus;
    } else if (outcome.status == tolvarine::RunOutcome::Status::stopped) {
        status = 3;
    }
    out.flush();
    stopFlagForSignals = nullptr;
    return status;
}
