#pragma once
// Shared by the Qt-based tests: waiting on the event loop, small text files and a private home for every
// per-user file. Free of any test framework, so GoogleTest and Qt Test suites both link it.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tolvarine::testing {

// Runs the event loop until `done` holds or the time is up; the final value of `done`.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 30000);
// Lets the event loop handle what is pending now: the layout and painting of what was just shown.
void settle();

// Writes `text` as UTF-8, making the folders on the way; false, with a message on the log, where the
// file cannot be written.
bool writeText(const QString& path, const QString& text);
// The file's text, or "<missing>" where it cannot be read.
QString readText(const QString& path);
// Makes `folder` with the given files (relative path -> text; a path ending in "/" makes an empty
// folder); false where a file cannot be written.
bool writeFiles(const QString& folder, const std::vector<std::pair<QString, QString>>& files);

// A console with the run's elapsed seconds ("(0.012s)") as "(T)": they vary, everything else is exact.
QString withoutElapsedTime(QString console);

// Before the application is made: home, data, config and cache in one temporary folder that lasts as
// long as the test program, Qt's standard paths in test mode, and an empty desktop trash.
void usePrivateHome();

} // namespace tolvarine::testing
