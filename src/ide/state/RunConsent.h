#pragma once
// What a window hands the programs it runs from the user's settings: the answer whether they may reach
// personal data (asked once, kept for the user) and the mail account. The IDE's project window and the
// runtime window of a package share these, so a program reaches the same things in both.

#include "language/tree/RunHost.h"

#include <QString>
#include <atomic>
#include <functional>

class QObject;

namespace tolvarine {

class AppSettings;
class StatePrompts;

// Run thread. A stored answer holds; else the user is asked once through `prompts` on the thread of
// `context` (the GUI thread), and a given answer is kept in `settings`. A stop ends the wait as denied
// and withdraws the question. `saveFailed` (GUI thread) hears the reason when the answer could not be
// saved.
bool askPersonalDataConsent(QObject* context, StatePrompts& prompts, AppSettings& settings,
                            PersonalData which, const std::atomic<bool>& stop, const QString& projectName,
                            std::function<void(const QString& reason)> saveFailed);

// The account as it stands in the settings now, the passwords deciphered (on the calling thread).
MailAccount settingsMailAccount(const AppSettings& settings);

} // namespace tolvarine
