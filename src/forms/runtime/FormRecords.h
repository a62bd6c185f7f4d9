#pragma once
// The control records of form windows: the Add<Kind> methods of a "FormWindow" object build one script
// object per control with every default filled in and list it in the window's "controls". Nothing native
// is made here; Show builds the window from these records.

#include "language/values/Value.h"

#include <memory>

namespace tolvarine {

// A window object's methods reach their window through this link, never through a counted reference
// (that would make a cycle the window could never leave); the link goes blank when the window ends.
struct FormWindowLink {
    TolvarineInstance* window = nullptr;
};

// Adds the builder methods (AddLabel ... AddLine, AddTabControl, AddToolbar) to a window object.
void addControlBuilders(TolvarineInstance& window, const std::shared_ptr<FormWindowLink>& link);

// Appends the record to the window's "controls" array (made when absent; nothing when it holds another
// kind of value).
void appendControlToWindow(const InstanceRef& control, TolvarineInstance& window);

} // namespace tolvarine
