/*
 * Lets a test script what a running program gets from its host: the overrides forward to public
 * members that the test fills in beforehand. They are read at each call, so a change made between
 * two calls takes effect at the next.
 */
#pragma once
// A run host for tests: each service answers as the test says (nothing set: the headless answer).

#include "language/tree/RunHost.h"
#include "language/values/MainThread.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tolvarine {

class TestRunHost : public RunHost {
public:
    std::function<std::optional<std::string>(const std::string& prompt)> answerLine;
    std::function<std::optional<std::string>(const FilePanelRequest& request)> answerPanel;
    std::function<void(int status)> onExit;
    // Not owned: whoever sets it keeps it alive while a run may use it. QueuedMainThread points it
    // at itself.
    MainThreadDispatcher* dispatcher = nullptr;
    std::map<RunSetting, std::string> settings;

    std::optional<std::string> askForLine(const std::string& prompt) override {
        return answerLine ? answerLine(prompt) : std::nullopt;
    }
    std::optional<std::string> chooseFile(const FilePanelRequest& request) override {
        return answerPanel ? answerPanel(request) : std::nullopt;
    }
    void programExit(int status) override {
        if (onExit) onExit(status);
    }
    MainThreadDispatcher* mainThread() override { return dispatcher; }
    std::optional<std::string> setting(RunSetting which) const override {
        // Uses find because operator[] would insert the missing key, which a const method cannot
        // do.
        auto found = settings.find(which);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    }
};

} // namespace tolvarine
