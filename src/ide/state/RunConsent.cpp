/*
 * Gets a yes or no about personal data from the user for a run thread that has to wait for it, and
 * builds the mail account from the settings. The question is posted to the context's thread, while
 * the run thread sleeps on a condition variable until the answer or a stop arrives. Both sides
 * share ownership of the question, so a late answer still finds it alive after the run has given
 * up.
 */
#include "ide/state/RunConsent.h"

#include "ide/state/AppSettings.h"
#include "ide/state/StatePrompts.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvarine {

namespace {

// One question to the user about personal data, between the run thread that waits for the answer and
// the GUI thread that shows it.
struct ConsentQuestion {
    std::mutex mutex;
    std::condition_variable answeredSignal;
    bool answered = false;
    // Empty when the question ended without a choice: nothing is stored then and this run counts
    // as denied. That is why answered is a separate flag.
    std::optional<bool> answer;
    std::function<void()> withdraw; // GUI thread only
};

} // namespace

bool askPersonalDataConsent(QObject* context, StatePrompts& prompts, AppSettings& settings,
                            PersonalData which, const std::atomic<bool>& stop, const QString& projectName,
                            std::function<void(const QString& reason)> saveFailed) {
    if (std::optional<bool> stored = settings.personalDataAnswer(which)) return *stored;
    auto question = std::make_shared<ConsentQuestion>();
    // Must not be reached on the context's own thread: the wait below would keep this queued call
    // from running. The prompts and settings are captured by reference and have to outlive it.
    QMetaObject::invokeMethod(
        context,
        [&prompts, &settings, which, question, projectName, saveFailed = std::move(saveFailed)] {
            question->withdraw = prompts.askPersonalDataAccess(
                projectName, which, [&settings, which, question, saveFailed](std::optional<bool> answer) {
                    // Stored before the run thread is woken and outside the mutex, so saving does
                    // not hold up its check of stop. A failed save is reported, but the answer
                    // still counts for this run.
                    if (answer) {
                        settings.setPersonalDataAnswer(which, *answer);
                        const QString error = settings.save();
                        if (!error.isEmpty() && saveFailed) saveFailed(error);
                    }
                    std::lock_guard lock(question->mutex);
                    question->answered = true;
                    question->answer = answer;
                    question->answeredSignal.notify_all();
                });
        },
        Qt::QueuedConnection);
    std::unique_lock lock(question->mutex);
    while (!question->answered) {
        if (stop.load()) {
            lock.unlock();
            QMetaObject::invokeMethod(
                context,
                [question] {
                    if (question->withdraw) question->withdraw();
                },
                Qt::QueuedConnection);
            return false;
        }
        // Nothing signals the condition variable on a stop, so the wait wakes about every 20 ms to
        // look at the flag.
        question->answeredSignal.wait_for(lock, std::chrono::milliseconds(20));
    }
    return question->answer.value_or(false);
}

MailAccount settingsMailAccount(const AppSettings& settings) {
    // Each field is read under the settings' lock; the passwords are deciphered here.
    const std::shared_ptr<const SecretCodec> codec = settings.secretCodec();
    MailAccount account;
    account.smtpHost = settings.smtpHost().toStdString();
    account.smtpPort = settings.smtpPort();
    account.smtpUser = settings.smtpUser().toStdString();
    // The codec is held through a shared pointer, so it stays alive for both passwords.
    account.smtpPassword = codec->decryptValue(settings.smtpPassword().toStdString());
    account.from = settings.emailFrom().toStdString();
    account.imapHost = settings.imapHost().toStdString();
    account.imapPort = settings.imapPort();
    account.imapUser = settings.imapUser().toStdString();
    account.imapPassword = codec->decryptValue(settings.imapPassword().toStdString());
    return account;
}

} // namespace tolvarine
