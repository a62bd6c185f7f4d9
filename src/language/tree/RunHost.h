#pragma once
// What a host offers the program it runs: the services that need a person or a window (an input dialog,
// file panels), the way System.Exit ends things, the GUI thread, and the settings a module reads. A host
// (the test host, the IDE's project window, the runtime window, the assistant's checker) hands one to the
// run pipeline with its request; modules reach it through the running interpreter, never through a
// global, so two runs in one process never see each other's host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

class MainThreadDispatcher;

// The modal panels in which the user picks a file to open, a place to save or a folder.
struct FilePanelRequest {
    enum class Kind { openFile, saveFile, chooseFolder };
    Kind kind = Kind::openFile;
    // "Choose File", "Save File" or "Choose Folder".
    std::string title;
    // Save panels: the file name proposed to the user (may be empty).
    std::string proposedName;
};

// The user's personal data that a program can ask to reach.
enum class PersonalData { calendar, reminders, contacts };

// The user's answer for one kind is kept in the per-user settings file under this key
// ("calendarAccess", "remindersAccess", "contactsAccess"), as one of the two texts below; a missing or
// empty value means the user has not been asked yet.
std::string_view personalDataSettingKey(PersonalData which);
inline constexpr std::string_view kPersonalDataAllowed = "allowed";
inline constexpr std::string_view kPersonalDataDenied = "denied";

// The user's mail account from the IDE's settings, as the Email module sends and reads with it: the
// passwords in plain form (they never leave the module but for the server), the ports as stored.
struct MailAccount {
    std::string smtpHost;
    std::int64_t smtpPort = 587;
    std::string smtpUser;
    std::string smtpPassword;
    std::string from;
    std::string imapHost;
    std::int64_t imapPort = 993;
    std::string imapUser;
    std::string imapPassword;
};

// The names of the settings modules read through `RunHost::setting`. One list, so that a host and the
// modules cannot disagree on a spelling.
#define TOLVARINE_RUN_SETTINGS(X)                                                                            \
    X(translationService)  /* base address of the translation web service */                                 \
    X(hardwareProcRoot)    /* where the kernel's /proc facts are read (tests point it at a fixture) */       \
    X(hardwareSysRoot)     /* where the kernel's /sys facts are read */                                      \
    X(trustedCertificates) /* an extra trusted-certificate file for HTTPS */                                 \
    X(aiOpenAIBase)        /* base addresses of the web AI providers */                                      \
    X(aiAnthropicBase)                                                                                       \
    X(aiGeminiBase)                                                                                          \
    X(locationSource) /* where positions come from */                                                        \
    X(calendarFolder) /* the local calendar and reminder store */                                            \
    X(contactsFolder) /* the local contact store */                                                          \
    X(formStyles)     /* the text of the style file whose named styles form controls take */                 \
    X(storageFolder)  /* where the Storage module keeps its file (default: the program's folder) */

enum class RunSetting {
#define TOLVARINE_RUN_SETTING_ENUM(name) name,
    TOLVARINE_RUN_SETTINGS(TOLVARINE_RUN_SETTING_ENUM)
#undef TOLVARINE_RUN_SETTING_ENUM
};

class RunHost {
public:
    virtual ~RunHost() = default;

    // The input dialog Console.ReadLine falls back on when the run has no console input handler. Called
    // on the run thread; the host reaches its main thread itself. Nothing means cancelled (ReadLine then
    // answers the empty text).
    virtual std::optional<std::string> askForLine(const std::string& prompt) {
        (void)prompt;
        return std::nullopt;
    }

    // Shows a file panel and waits for the user, on the run thread. Nothing means cancelled, which is the
    // headless answer, so a program run without a window never waits for one.
    virtual std::optional<std::string> chooseFile(const FilePanelRequest& request) {
        (void)request;
        return std::nullopt;
    }

    // System.Exit was called with `status`, on the run thread. The default ends the run only (it stops as
    // if the user had stopped it, and the status is kept in the run's state for the host's report): an
    // Exit must never close the IDE's unsaved editors. A runtime window or the test host may end its
    // process here; it need not return.
    virtual void programExit(int status) { (void)status; }

    // The GUI thread of this host, or nullptr when it has none (every block then runs directly on the
    // calling thread).
    virtual MainThreadDispatcher* mainThread() { return nullptr; }

    // A setting's value, or nothing for its default.
    virtual std::optional<std::string> setting(RunSetting which) const {
        (void)which;
        return std::nullopt;
    }

    // A copy of the user's mail account as it stands now, read afresh at every call (on the run thread);
    // nothing when the host has none.
    virtual std::optional<MailAccount> mailAccount() const { return std::nullopt; }

    // Whether the user lets programs reach this personal data. A host with a window asks the user the
    // first time and keeps the answer for the user; without an answer access is not granted. Called on
    // the run thread at every use.
    virtual bool personalDataAccess(PersonalData which) {
        (void)which;
        return false;
    }

    // The setting's value, or `fallback` when the host leaves it at its default.
    std::string settingOr(RunSetting which, std::string_view fallback) const {
        std::optional<std::string> value = setting(which);
        return value ? std::move(*value) : std::string(fallback);
    }
};

// The host of runs whose host gave none: every service answers its headless default.
RunHost& headlessRunHost();

} // namespace tolvarine
