#pragma once
// Where the module plugin (tolvarine-modules.so) and the libraries beside it are, and loading one of those
// libraries. Below the modules, which load their large libraries on first use, and the headless host's
// plugin loader (src/stdlib/lazy), which finds the plugin itself here.

#include <filesystem>
#include <string>

namespace tolvarine {

// The module plugin's file: TOLVARINE_MODULE_PLUGIN when that is set, else its place relative to the
// executable (the relative place the build and the install share).
std::filesystem::path modulePluginPath();

// A library that stands beside the module plugin (the same folder in the build and the install) and holds
// code whose own libraries are large, for the modules to load on first use: its exported `entryName`,
// nullptr when it cannot be loaded (then `error` says which file and why). Each file is loaded once.
void* pluginLibraryEntry(const char* fileName, const char* entryName, std::string* error);

} // namespace tolvarine
