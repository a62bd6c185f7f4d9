#pragma once
// The network module tests' run helper: a program run with the whole standard library on a run thread,
// under a host whose settings the test chooses (the loopback servers' certificate, the providers'
// addresses).

#include "Loopback.h"
#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tolvarine::testing {

// A host with settings of the test's choosing.
class SettingsHost : public RunHost {
public:
    std::map<RunSetting, std::string> settings;
    std::set<PersonalData> granted;
    bool personalDataAccess(PersonalData which) override { return granted.count(which) > 0; }
    std::optional<std::string> setting(RunSetting which) const override {
        auto found = settings.find(which);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    }
};

struct NetRun {
    RunOutcome outcome;
    std::string output;
    double seconds = 0;
    // From the stop to the run's end (when `stopWhen` stopped it).
    double secondsAfterStop = 0;
};

// Runs a program with the whole standard library on a run thread with `host`; optionally sets the stop
// flag once `stopWhen` holds (the program waits on the server: the server has its request, say), which
// is asked every few milliseconds for up to a minute, however slowly a loaded machine runs the program.
// `prepare` runs after the modules are registered (to put a scripted device into the run's state).
NetRun runProgramWith(const std::string& source, RunHost& host, std::function<bool()> stopWhen = nullptr,
                      std::optional<std::filesystem::path> folder = std::nullopt,
                      std::function<void(Interpreter&)> prepare = nullptr);

} // namespace tolvarine::testing
