#pragma once
// The application's version line, as the about window of the IDE and the about sheet of a runtime
// window show it.

#include <QString>

namespace tolvarine {

// "Version " + the application version ("1.0" when none is set) + " (" + the build ("1" when the
// application's "buildVersion" property holds no text) + ")". Read afresh on every call.
QString versionText();

} // namespace tolvarine
