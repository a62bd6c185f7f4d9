/*
 * Runs each background task on a thread of its own and turns its outcome into a completion event
 * for the window. The window is held weakly, so a task neither keeps it alive nor posts to one
 * that is gone. A raised stop flag suppresses the event, and teardown raises it before it waits
 * for the workers.
 */
#include "forms/runtime/FormBackgroundTasks.h"

#include <algorithm>
#include <utility>

namespace tolvarine {

FormEvent backgroundCompletion(const std::string& key, FormValue value) {
    FormEvent event;
    event.controlName = key;
    event.eventType = "BackgroundComplete";
    event.value = std::move(value);
    event.controlType = "Background";
    return event;
}

void FormBackgroundTasksSlot::start(DetachedFunction work, std::shared_ptr<std::atomic<bool>> stopFlag,
                                    std::weak_ptr<FormWindowState> window, std::string key) {
    // Finished workers are joined here, so that a program starting many tasks keeps no dead threads.
    std::erase_if(workers, [](Worker& worker) {
        // The flag is set as the body's last act, so this join waits only for a thread that is
        // about to end, not for running work.
        if (!worker.finished->load()) return false;
        worker.thread->join();
        return true;
    });
    // Teardown raises only the flag kept last, so the tasks of one slot must share one flag.
    stop = stopFlag;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto body = [work = std::move(work), stopFlag = std::move(stopFlag), window = std::move(window),
                 key = std::move(key), finished] {
        // Everything here is the worker's own: its parse of the source, its interpreter and its values.
        std::optional<FormValue> result;
        try {
            runDetached(work, stopFlag,
                        [&](const TolvarineValue& value) { result = FormValue::fromScript(value); });
        } catch (const TolvarineError& error) {
            if (error.kind() != TolvarineError::Kind::debugStopSignal && !stopFlag->load())
                result = FormValue::text("[ERROR] " + error.errorDescription());
        } catch (const std::exception& error) {
            if (!stopFlag->load()) result = FormValue::text(std::string("[ERROR] ") + error.what());
        }
        // Checked again because a stop may arrive after the result was made.
        if (result && !stopFlag->load())
            if (auto state = window.lock()) state->post(backgroundCompletion(key, std::move(*result)));
        finished->store(true);
    };
    workers.push_back(Worker{finished, std::make_unique<RunThread>(std::move(body))});
}

void FormBackgroundTasksSlot::tearDown() {
    if (workers.empty()) return;
    if (stop) stop->store(true);
    for (Worker& worker : workers)
        worker.thread->join();
    workers.clear();
}

} // namespace tolvarine
