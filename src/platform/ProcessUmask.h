#pragma once
// The process's file creation mask, for the files that are made under a temporary name and given their
// final mode before they are renamed into place.

#include <sys/types.h>

namespace tolvarine {

// Read from the kernel's status of the process: setting the mask to read it back would for a moment give
// files made on other threads (background writers, a program's downloads) the wrong mode.
mode_t processUmask();

} // namespace tolvarine
