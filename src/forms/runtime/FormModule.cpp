// Show runs on the run thread only. Widgets are built, read and changed on the GUI thread; the run thread
// hands plain data over and waits for the GUI thread only while a window is built or its values are read.
// The GUI thread never waits for the run thread.
#include "forms/runtime/FormModule.h"

#include "forms/runtime/FormBackgroundTasks.h"
#include "forms/runtime/FormDialogs.h"
#include "forms/runtime/FormNativeWindow.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRunSlots.h"
#include "language/tree/RunHost.h"
#include "language/values/MainThread.h"
#include "platform/Uuid.h"
#include "stdlib/core/DateAndTimeModule.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/core/PictureHandle.h"

#include <QApplication>
#include <chrono>
#include <iostream>

namespace tolvarine {

namespace {

// How often a waiting Show looks at the run's stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

// An arity of -1 goes with the functions whose arguments are optional, so each of them has to cope
// with missing ones itself.
const ModuleFunction kFormFunctions[] = {
    {"InputBox", -1, formInputBox}, // Form.InputBox([prompt [, title [, initial]]])
    {"MsgBox", -1, formMsgBox},     // Form.MsgBox([message [, title [, buttons]]])
    {"Alert", -1, formAlert},       // Form.Alert([message [, title]])
    {"Confirm", -1, formConfirm},   // Form.Confirm([message [, title]])
    {"Ask", -1, formAsk},           // Form.Ask([question [, buttons [, title]]])
};

// The id is the address of the script object, so it names a window only while that object lives.
// The registry entry holds a reference to the object, which keeps the address from being reused as
// long as the window is registered.
FormWindowId idOf(const TolvarineInstance& window) {
    return reinterpret_cast<FormWindowId>(&window);
}

// The cast gives null both when there is no application object and when the application is one
// without widgets; Show then answers with an empty dictionary instead of building anything.
bool hasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The dispatcher is filled in on first use. It may still be null afterwards when the host has
// none, which is why Show tests it before building a window.
FormWindowsSlot& windowsSlot(Interpreter& in) {
    FormWindowsSlot& slot = in.runState().slot<FormWindowsSlot>();
    if (!slot.mainThread) slot.mainThread = in.host().mainThread();
    return slot;
}

// A line of the runtime's own for the process's error stream (not the console).
void processLine(const std::string& line) {
    // std::endl flushes, so the line is out even if the process ends right after it.
    std::cerr << line << std::endl;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

std::string structuralErrorText(const TolvarineError& e) {
    using Kind = TolvarineError::Kind;
    const std::string line = "line: " + std::to_string(e.line());
    switch (e.kind()) {
    case Kind::runtimeError:
        return "runtimeError(" + quoted(e.message()) + ", " + line + ")";
    case Kind::typeError:
        return "typeError(" + quoted(e.message()) + ", " + line + ")";
    case Kind::undefinedVariable:
        return "undefinedVariable(" + quoted(e.message()) + ", " + line + ")";
    case Kind::undefinedFunction:
        return "undefinedFunction(" + quoted(e.message()) + ", " + line + ")";
    case Kind::argumentError:
        return "argumentError(" + quoted(e.message()) + ", " + line + ")";
    case Kind::divisionByZero:
        return "divisionByZero(" + line + ")";
    case Kind::indexOutOfBounds:
        return "indexOutOfBounds(index: " + std::to_string(e.index()) +
               ", count: " + std::to_string(e.count()) + ", " + line + ")";
    case Kind::propertyError:
        return "propertyError(" + quoted(e.message()) + ", " + line + ")";
    case Kind::parseError:
        return "parseError(" + quoted(e.message()) + ", " + line + ")";
    // A file error is written with its message alone, without a line.
    case Kind::fileError:
        return "fileError(" + quoted(e.message()) + ")";
    // A thrown text is quoted like a message, while another value appears by its description
    // without quotes, so the text "5" and the number 5 can be told apart in the log.
    case Kind::throwError:
        return "throwError(" +
               (e.value().isText() ? quoted(e.value().textValue()) : e.value().description()) + ", " + line +
               ")";
    case Kind::breakSignal:
        return "breakSignal";
    case Kind::continueSignal:
        return "continueSignal";
    case Kind::debugStopSignal:
        return "debugStopSignal";
    }
    // Reached only for a kind that the switch does not list.
    return e.errorDescription();
}

// ---- Slots --------------------------------------------------------------------------------------------

void FormWindowsSlot::closeAll() {
    // Used when the run stops, so no OnClose handler runs and no values are collected. Each state
    // is marked closed before its destruction is posted, and the posted lambda holds its own
    // reference, so the state outlives the clearing of the registry below. The final wake lets a
    // loop waiting on the hub look at the registry again.
    for (auto& [id, entry] : windows) {
        entry.state->markClosed();
        std::shared_ptr<FormWindowState> state = entry.state;
        postToMain(mainThread, [state] { destroyFormWindow(*state); });
    }
    windows.clear();
    tableValues.clear();
    hub->wake();
}

// A name without a timer is ignored. The service is told before the entry goes, because the entry
// holds the only id by which it can be told.
void FormTimersSlot::cancel(FormWindowId window, const std::string& name) {
    auto found = timers.find({window, name});
    if (found == timers.end()) return;
    service.cancel(found->second.id);
    timers.erase(found);
}

void FormTimersSlot::cancelWindow(FormWindowId window) {
    // Keys are pairs of window and timer name, so the first half selects the window. erase returns
    // the next iterator, and only the other branch advances by hand.
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->first.first == window) {
            service.cancel(it->second.id);
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
}

// Lets the timer post again. A tick is dropped while an earlier one still waits in the hub. With a
// 10 ms interval and a handler that takes 50 ms, the first tick during the handler is queued and
// the following ones are dropped, so one event waits and not five.
void FormTimersSlot::taken(FormWindowId window, const std::string& name) {
    auto found = timers.find({window, name});
    if (found != timers.end()) found->second.pending->store(false);
}

// The service shuts down before the entries with its timer ids are dropped.
void FormTimersSlot::tearDown() {
    service.shutdown();
    timers.clear();
}

namespace {

// ---- Handlers -----------------------------------------------------------------------------------------

const TolvarineValue* callableProperty(const TolvarineInstance& object, const std::string& key) {
    // The result points into the object's own properties and holds only until that property is
    // replaced or erased. Code that runs script with it copies the value first.
    const TolvarineValue* v = object.properties.find(key);
    return v && v->isCallable() ? v : nullptr;
}

// Null stands for both a missing list and a property that is no longer an array, so a program that
// overwrites "controls" ends up with a window without controls here.
const std::vector<TolvarineValue>* controlsOf(const TolvarineInstance& window) {
    const TolvarineValue* controls = window.properties.find("controls");
    return controls && controls->isArray() ? &controls->arrayItems() : nullptr;
}

// Decides how a nested Show behaves: a window with one of these handlers is left to the loop
// already running, one without them is shown modally. Only the listed keys on top-level controls
// and on the window count; timers, toolbar items and context menu entries do not.
bool formHasAnyHandler(const TolvarineInstance& window) {
    static const char* const kControlHandlers[] = {
        "_OnClick",  "_OnChange", "_OnDoubleClick", "_OnFocus",     "_OnBlur",      "_OnRightClick",
        "_OnSelect", "_OnPaint",  "_OnMouseMove",   "_OnMouseDown", "_OnMouseDrag", "_OnMouseUp"};
    const TolvarineValue* controls = window.properties.find("controls");
    // A "controls" property that is not an array answers false at once, before the window's own
    // handlers are looked at.
    if (controls && !controls->isArray()) return false;
    if (controls)
        for (const TolvarineValue& control : controls->arrayItems()) {
            if (!control.isObject()) continue;
            for (const char* key : kControlHandlers)
                if (callableProperty(control.instance(), key)) return true;
        }
    for (const char* key : {"_OnClose", "_OnLoad", "_OnResize"})
        if (callableProperty(window, key)) return true;
    return false;
}

// Values collected on the GUI thread, as script values (run thread). Tables that did not change since
// they were last handed over are handed over as the same value.
void mergeValues(FormWindowsSlot& slot, FormWindowId id, const std::vector<FormCollectedValue>& values,
                 Dictionary& into) {
    // Runs on plain data and creates the script values here, on the run thread. Names already
    // present in the target are set anew.
    for (const FormCollectedValue& v : values) {
        if (!v.rows) {
            into.set(v.name, v.value.toScript());
            continue;
        }
        // The cache is keyed by window and control name and compares the row pointer, not the
        // cells: a new row table is converted again even if its text is the same. On first use the
        // cached pointer is null and so differs.
        auto& cached = slot.tableValues[{id, v.name}];
        if (cached.first != v.rows) {
            std::vector<TolvarineValue> rows;
            rows.reserve(v.rows->size());
            // Cells arrive as text and stay text; a cell showing 12 becomes the text "12", not a
            // number.
            for (const auto& row : *v.rows) {
                std::vector<TolvarineValue> cells;
                cells.reserve(row.size());
                for (const std::string& cell : row)
                    cells.push_back(TolvarineValue::makeText(cell));
                rows.push_back(TolvarineValue::makeArray(std::move(cells)));
            }
            cached = {v.rows, TolvarineValue::makeArray(std::move(rows))};
        }
        into.set(v.name, cached.second);
    }
}

std::vector<FormCollectedValue> collectOnMain(FormWindowsSlot& slot,
                                              const std::shared_ptr<FormWindowState>& state) {
    std::vector<FormCollectedValue> values;
    // Capturing by reference works because the call returns only after the GUI thread has run the
    // lambda, so the local vector is still there.
    runOnMainAndWait(slot.mainThread, [&] { values = state->collectControlValues(); });
    return values;
}

// Made afresh for each Show or Close. What must last is kept in the slot, so nested Shows share
// one registry and one hub; each loop is told by its `own` id which window it must return values
// for.
class FormRun {
public:
    FormRun(Interpreter& in) : in(in), slot(windowsSlot(in)) {}

    TolvarineValue show(TolvarineInstance& window);
    void close(TolvarineInstance& window);
    // Closes a registered window: its timers and tasks stop, its values are kept for Show, its OnClose
    // runs (while it is still registered), then it leaves the registry and its widgets go.
    void closeWindow(FormWindowId id, bool runOnClose);

private:
    Dictionary runningLoop(FormWindowId own);
    Dictionary modalLoop(FormWindowId own);
    void dispatch(const HubEvent& hubEvent, Dictionary& result, FormWindowId own);
    // `values`: the window's control values when the caller has them already (a closing window).
    void callHandler(const TolvarineValue& handler, const FormEvent& event, FormWindowsSlot::Entry& entry,
                     const std::vector<FormCollectedValue>* values = nullptr);
    void defaultButtonAction(const HubEvent& hubEvent, const TolvarineInstance& window, Dictionary& result,
                             FormWindowId own);
    std::optional<std::string> buttonAction(const TolvarineInstance& window, const std::string& name);
    [[noreturn]] void stopRun();
    void checkStop() {
        if (in.stopRequested()) stopRun();
    }

    Interpreter& in;
    FormWindowsSlot& slot;
};

// Ends all windows before throwing. The flag is cleared here as well, since modalLoop can reach
// this deep inside a handler. The stop signal then passes through callHandler, which does not
// report it as a failing handler.
void FormRun::stopRun() {
    slot.closeAll();
    slot.isRunning = false;
    throw TolvarineError::debugStopSignal();
}

// Turns the script object into plain values that the GUI thread can use without touching anything
// of the interpreter. It must run on the run thread, as it reads script properties.
FormWindowSpec makeSpec(Interpreter& in, const TolvarineInstance& window) {
    FormWindowSpec spec;
    // The run's named text styles, read once from the text its host hands over.
    FormWindowsSlot& slot = windowsSlot(in);
    // The pointer is set even if the sheet turns out to hold no styles, so the text is parsed at
    // most once per slot, and windows share the same constant sheet.
    if (!slot.styles)
        slot.styles = std::make_shared<const FormStyleSheet>(
            styleSheetFromText(in.host().settingOr(RunSetting::formStyles, "")));
    spec.styles = slot.styles;
    // A temporary object takes the window's properties without "controls", because the controls
    // travel as their own list in the spec.
    InstanceRef plain = TolvarineInstance::make("FormWindow");
    for (const auto& [key, value] : window.properties)
        if (key != "controls") plain->properties.set(key, value);
    spec.window = FormValue::fromScript(TolvarineValue::makeObject(plain));
    // Entries that are not objects are left out, so positions in the spec may differ from those in
    // the script's array.
    if (const std::vector<TolvarineValue>* controls = controlsOf(window))
        for (const TolvarineValue& control : *controls)
            if (control.isObject()) spec.controls.push_back(FormValue::fromScript(control));
    // Picture paths are the program's: relative ones resolve against its folder.
    auto resolve = [&](FormValue& record) {
        // Touches only Canvas and ImageView records with a path that is not empty. The record
        // belongs to the spec, so the program still sees the path as it wrote it.
        const FormValue* type = record.find("Type");
        const FormValue* path = record.find("Path");
        if (type && (type->description() == "Canvas" || type->description() == "ImageView") && path &&
            !path->description().empty())
            record.set("Path", FormValue::text(resolveProgramPath(in, path->description()).string()));
    };
    for (FormValue& record : spec.controls) {
        resolve(record);
        // Controls inside tabs are not in the top-level list; they sit in their tab control's
        // record and need a pass of their own.
        if (FormValue* children = record.findMutable("_tabChildren"); children && children->isArray())
            for (FormValue& child : children->mutableItems())
                resolve(child);
    }
    return spec;
}

TolvarineValue FormRun::show(TolvarineInstance& window) {
    const FormWindowId id = idOf(window);
    // Showing a window that is already registered does nothing, and neither does Show without
    // widgets, without a dispatcher or on the main thread itself. The last case would have the
    // main thread wait for itself. The caller receives an empty dictionary instead of an error.
    if (slot.windows.count(id) || !hasWidgets() || !slot.mainThread || slot.mainThread->isMainThread())
        return TolvarineValue::makeDictionary();
    FormWindowSpec spec = makeSpec(in, window);
    std::shared_ptr<FormWindowState> state;
    // Waits for the build because the spec and the result are captured by reference. A null state
    // means that no window was built, and nothing is registered then.
    runOnMainAndWait(slot.mainThread, [&] { state = buildNativeWindow(spec, id, slot.hub); });
    if (!state) return TolvarineValue::makeDictionary();
    // Registered before it is shown, since dispatch drops events of windows it does not find, and
    // showing may already raise some. Values kept from an earlier showing of the same object are
    // dropped with it.
    slot.windows[id] = FormWindowsSlot::Entry{state, InstanceRef(&window)};
    slot.closedValues.erase(id);
    postToMain(slot.mainThread, [state] { showFormWindow(state); });
    // A running loop further up the stack means this Show was called from a handler. If the new
    // window has handlers, Show returns an empty value at once and that outer loop serves it.
    // Without handlers, such as a dialog with a plain OK button, it blocks in modalLoop and
    // returns what was entered.
    if (slot.isRunning) {
        if (formHasAnyHandler(window)) return {};
        return TolvarineValue::makeDictionary(modalLoop(id));
    }
    return TolvarineValue::makeDictionary(runningLoop(id));
}

// The loop ends when no window at all is registered, not when its own closes. If window A opens B
// and the user closes A first, the loop goes on for B and returns A's kept values after B has
// closed.
Dictionary FormRun::runningLoop(FormWindowId own) {
    slot.isRunning = true;
    Dictionary result;
    try {
        while (!slot.windows.empty()) {
            checkStop();
            // A false result means the 20 ms passed without anything to take. Going round again
            // checks the stop flag and the registry, so a stop is noticed even if no event ever
            // comes.
            if (!slot.hub->wait(kStopPoll)) continue;
            while (std::optional<HubEvent> event = slot.hub->take()) {
                dispatch(*event, result, own);
                // Checked after each event too, so a full queue does not hold up a stop.
                checkStop();
            }
        }
    } catch (...) {
        // Without this reset a later Show would take itself for a nested one and have no loop to
        // serve its window.
        slot.isRunning = false;
        throw;
    }
    slot.isRunning = false;
    // closeWindow left these values behind when the window closed. They are added to a result that
    // may already hold the clicked button, then dropped from the slot.
    if (auto found = slot.closedValues.find(own); found != slot.closedValues.end()) {
        Dictionary values;
        mergeValues(slot, own, found->second, values);
        for (const auto& [key, value] : values)
            result.set(key, value);
        slot.closedValues.erase(found);
    }
    return result;
}

// Serves one window while the outer loop is held up in a handler. No script handler is called
// here: a button click or the user's close ends the loop, and the window closes without OnClose.
Dictionary FormRun::modalLoop(FormWindowId own) {
    Dictionary result;
    std::vector<HubEvent> setAside;
    bool done = false;
    auto closedValuesInto = [&] {
        if (auto found = slot.closedValues.find(own); found != slot.closedValues.end()) {
            mergeValues(slot, own, found->second, result);
            slot.closedValues.erase(found);
        }
    };
    while (!done) {
        if (in.stopRequested()) {
            // The events set aside go back to the hub before stopRun throws, because the repost
            // after the loop would not be reached.
            for (HubEvent& e : setAside)
                slot.hub->repost(std::move(e));
            stopRun();
        }
        // If the window has left the registry in some other way, there is nothing left to wait
        // for.
        if (!slot.windows.count(own)) break;
        if (!slot.hub->wait(kStopPoll)) continue;
        while (std::optional<HubEvent> event = slot.hub->take()) {
            if (event->windowId != own) {
                // Kept in a list rather than reposted at once: a reposted event would come
                // straight back from take and this inner loop would not end.
                setAside.push_back(std::move(*event));
                continue;
            }
            // Looked up anew for each event, because an earlier one in the same batch may have
            // closed the window. Its remaining events are then dropped, while those of other
            // windows are still set aside.
            auto entry = slot.windows.find(own);
            if (entry == slot.windows.end()) continue;
            const FormEvent& e = event->event;
            if (e.eventType == "Click") {
                std::optional<std::string> action = buttonAction(*entry->second.window, e.controlName);
                // No action means the click did not come from a top-level Button; as with
                // "NoAction", the window stays open.
                if (!action || *action == "NoAction") continue;
                // Recorded before the close; the control values are merged into the same
                // dictionary afterwards.
                result.set("_clickedButton", e.value.toScript());
                closeWindow(own, false);
                closedValuesInto();
                done = true;
            } else if (e.eventType == "Close" && e.controlName == "_window") {
                closeWindow(own, false);
                closedValuesInto();
                done = true;
            }
        }
    }
    // Handed back in the order they were taken, so the outer loop sees the other windows' events
    // in sequence.
    for (HubEvent& e : setAside)
        slot.hub->repost(std::move(e));
    return result;
}

// Searches top-level controls only and requires both the name and the type Button. An empty result
// means no such button; a button without "_ButtonAction" counts as "CloseWindow".
std::optional<std::string> FormRun::buttonAction(const TolvarineInstance& window, const std::string& name) {
    if (const std::vector<TolvarineValue>* controls = controlsOf(window))
        for (const TolvarineValue& control : *controls) {
            if (!control.isObject()) continue;
            const TolvarineInstance& c = control.instance();
            const TolvarineValue* n = c.properties.find("Name");
            const TolvarineValue* t = c.properties.find("Type");
            if (!n || n->description() != name || !t || t->description() != "Button") continue;
            const TolvarineValue* action = c.properties.find("_ButtonAction");
            return action ? action->description() : std::string("CloseWindow");
        }
    return std::nullopt;
}

// What a click does when no handler was found. Any action other than "NoAction" closes the window,
// and OnClose runs. The click is recorded only for the window the loop returns values for, so a
// button in a second window does not show up in the first one's result.
void FormRun::defaultButtonAction(const HubEvent& hubEvent, const TolvarineInstance& window,
                                  Dictionary& result, FormWindowId own) {
    std::optional<std::string> action = buttonAction(window, hubEvent.event.controlName);
    if (!action || *action == "NoAction") return;
    if (hubEvent.windowId == own) result.set("_clickedButton", hubEvent.event.value.toScript());
    closeWindow(hubEvent.windowId, true);
}

void FormRun::callHandler(const TolvarineValue& handler, const FormEvent& event,
                          FormWindowsSlot::Entry& entry, const std::vector<FormCollectedValue>* given) {
    // The handler may close the window and drop the entry: keep what the call needs.
    std::shared_ptr<FormWindowState> state = entry.state;
    InstanceRef window = entry.window;
    // Without values from the caller this costs a round trip to the GUI thread for each handler
    // call, so that the handler sees the controls as they are now. A closing window passes the
    // values it has just collected.
    std::vector<FormCollectedValue> values = given ? *given : collectOnMain(slot, state);
    InstanceRef sender = TolvarineInstance::make("FormSender");
    sender->properties.set("Name", TolvarineValue::makeText(event.controlName));
    sender->properties.set("Type", TolvarineValue::makeText(event.controlType));
    TolvarineValue value = event.value.toScript();
    sender->properties.set("Value", value);
    // Merged last, so handlers can read controls by name from the sender. A control named Name,
    // Type or Value takes the place of the sender property set above.
    mergeValues(slot, state->windowId, values, sender->properties);
    InstanceRef formEvent = TolvarineInstance::make("FormEvent");
    formEvent->properties.set("Event", TolvarineValue::makeText(event.eventType));
    formEvent->properties.set("Control", TolvarineValue::makeText(event.controlName));
    formEvent->properties.set("Value", value);
    formEvent->properties.set("Window", TolvarineValue::makeObject(window));
    // Position and tab properties exist only on events that carry them; other events leave them
    // out instead of giving zeros.
    if (event.localX) formEvent->properties.set("X", TolvarineValue::makeDouble(*event.localX));
    if (event.localY) formEvent->properties.set("Y", TolvarineValue::makeDouble(*event.localY));
    if (event.tabIndex) formEvent->properties.set("TabIndex", TolvarineValue::makeInteger(*event.tabIndex));
    if (event.tabName) formEvent->properties.set("TabName", TolvarineValue::makeText(*event.tabName));
    const TolvarineValue arguments[] = {TolvarineValue::makeObject(sender),
                                        TolvarineValue::makeObject(formEvent)};
    try {
        // Only script errors are caught here. They are logged and the loop goes on, so one failing
        // handler does not end the program; other exceptions pass through.
        in.call(handler, arguments);
    } catch (const TolvarineError& error) {
        // A stop ends the run; it is never reported as a failing handler.
        if (error.kind() == TolvarineError::Kind::debugStopSignal || in.stopRequested()) throw;
        // Reads like: [ERROR] Callback Click/ok: divisionByZero(line: 12).
        std::string line = "[ERROR] Callback " + event.eventType + "/" + event.controlName + ": " +
                           structuralErrorText(error);
        processLine(line);
        // The output callback may be unset, and calling it then would fail.
        if (in.output) in.output(line);
    }
}

// Finds the script code for one event. The places are tried in a fixed order: the control's own
// handler, the window's, the timer's, a background completion, a toolbar item, a context menu
// entry. Each is tried only if nothing was found before it, and a click that finds none falls back
// to the button's action. Events of windows no longer registered are dropped.
void FormRun::dispatch(const HubEvent& hubEvent, Dictionary& result, FormWindowId own) {
    auto found = slot.windows.find(hubEvent.windowId);
    if (found == slot.windows.end()) return;
    FormWindowsSlot::Entry& entry = found->second;
    const FormEvent& e = hubEvent.event;
    // Left to closeWindow, which finds and runs OnClose itself at the right moment in the closing
    // sequence.
    if (e.eventType == "Close" && e.controlName == "_window") {
        closeWindow(hubEvent.windowId, true);
        return;
    }
    // Events that were still queued when the window was marked closed are dropped, even if its
    // entry is still there because OnClose is running.
    if (!entry.state->isOpen()) return;
    TolvarineInstance& window = *entry.window;
    const TolvarineValue* handler = nullptr;
    TolvarineValue held; // a completion is taken off the window before it runs
    if (const std::vector<TolvarineValue>* controls = controlsOf(window))
        for (const TolvarineValue& control : *controls) {
            if (!control.isObject()) continue;
            const TolvarineValue* name = control.instance().properties.find("Name");
            if (!name || name->description() != e.controlName) continue;
            // A matching name without a handler does not end the search, so a later control of the
            // same name can still supply one. The key is put together from the event type: Click
            // looks for "_OnClick".
            if ((handler = callableProperty(control.instance(), "_On" + e.eventType))) break;
        }
    // These events may also belong to the window. The hidden name written by the property setter
    // comes first, then the plain one: Resize tries "_OnResize", then "OnResize".
    if (!handler && (e.eventType == "Close" || e.eventType == "Load" || e.eventType == "Resize")) {
        handler = callableProperty(window, "_On" + e.eventType);
        if (!handler) handler = callableProperty(window, "On" + e.eventType);
    }
    if (!handler && e.eventType == "Timer") {
        // Done before the handler runs, so a tick that falls due during the handler can be queued.
        // existingSlot is used so that an event does not create a timer slot where there was none.
        if (auto* timers = in.runState().existingSlot<FormTimersSlot>())
            timers->taken(hubEvent.windowId, e.controlName);
        handler = callableProperty(window, "_Timer_" + e.controlName);
    }
    if (!handler && e.eventType == "BackgroundComplete") {
        // For a completion the event's control name is the property key made up in
        // runInBackground. The property is erased before the call, so a completion runs once, and
        // the copy in `held` keeps the function alive.
        if (const TolvarineValue* completion = callableProperty(window, e.controlName)) {
            held = *completion;
            window.properties.erase(e.controlName);
            handler = &held;
        }
    }
    if (!handler && (e.controlType == "ToolbarItem" || e.controlType == "ToolbarSearch"))
        if (const std::vector<TolvarineValue>* controls = controlsOf(window))
            for (const TolvarineValue& control : *controls) {
                if (!control.isObject()) continue;
                const TolvarineValue* type = control.instance().properties.find("Type");
                const TolvarineValue* items = control.instance().properties.find("Items");
                if (!type || type->description() != "Toolbar" || !items || !items->isArray()) continue;
                // Toolbar items are records inside the toolbar control, not controls of their own,
                // so the first search cannot find them. A search field reports through
                // "_OnChange", an ordinary item through "_OnClick".
                for (const TolvarineValue& item : items->arrayItems()) {
                    if (!item.isObject()) continue;
                    const TolvarineValue* name = item.instance().properties.find("Name");
                    if (!name || name->description() != e.controlName) continue;
                    if (const TolvarineValue* h = callableProperty(
                            item.instance(), e.controlType == "ToolbarSearch" ? "_OnChange" : "_OnClick")) {
                        held = *h;
                        handler = &held;
                        break;
                    }
                }
            }
    if (!handler && e.eventType == "ContextMenu")
        if (const std::vector<TolvarineValue>* controls = controlsOf(window))
            for (const TolvarineValue& control : *controls) {
                if (!control.isObject()) continue;
                const TolvarineValue* name = control.instance().properties.find("Name");
                if (!name || name->description() != e.controlName) continue;
                // The key is built from the chosen entry: an event value "Copy" looks for
                // "_ContextMenuItem_Copy". The first control with the name decides, whether it has
                // that entry or not.
                handler = callableProperty(control.instance(), "_ContextMenuItem_" + e.value.description());
                break;
            }
    // A handler replaces the default action, so a button with its own OnClick closes the window
    // only if the handler does so.
    if (handler) {
        TolvarineValue call = *handler; // the handler may replace the property it came from
        callHandler(call, e, entry);
        return;
    }
    if (e.eventType == "Click") defaultButtonAction(hubEvent, window, result, own);
}

// The order matters: mark closed, stop timers, collect values, run OnClose, then unregister and
// destroy. The widgets must last until the values are read, and the entry until OnClose has
// returned.
void FormRun::closeWindow(FormWindowId id, bool runOnClose) {
    auto found = slot.windows.find(id);
    if (found == slot.windows.end() || found->second.closing) return;
    // Guards against a second closing of the same window from within its own OnClose handler,
    // which runs while the entry still exists.
    found->second.closing = true;
    std::shared_ptr<FormWindowState> state = found->second.state;
    // From here on timer ticks do nothing, writes through GetControl objects are ignored and
    // queued events are dropped.
    state->markClosed();
    if (auto* timers = in.runState().existingSlot<FormTimersSlot>()) timers->cancelWindow(id);
    // Kept apart from the entry, because the loop that returns these values reads them after the
    // entry is gone.
    slot.closedValues[id] = collectOnMain(slot, state);
    if (runOnClose) {
        InstanceRef window = found->second.window;
        const TolvarineValue* handler = callableProperty(*window, "_OnClose");
        if (!handler) handler = callableProperty(*window, "OnClose");
        if (handler) {
            // A Close event is put together here, so the handler gets the same kind of arguments
            // whether the user or a default button closed the window.
            FormEvent event;
            event.controlName = "_window";
            event.eventType = "Close";
            event.controlType = "Window";
            TolvarineValue call = *handler;
            try {
                callHandler(call, event, found->second, &slot.closedValues[id]);
            } catch (...) {
                // Reached on a stop, among others. The window must still go before the exception
                // travels on. Erasing by id does no harm if a stop has already emptied the
                // registry.
                slot.windows.erase(id);
                postToMain(slot.mainThread, [state] { destroyFormWindow(*state); });
                slot.hub->wake();
                throw;
            }
        }
    }
    // Completions still waiting go with their window: a reshown window starts without them.
    if (InstanceRef window = found->second.window) {
        // The keys are gathered first because erasing from the properties while walking through
        // them would upset the iteration.
        std::vector<std::string> keys;
        for (const auto& [key, value] : window->properties)
            if (key.rfind("_BgCallback_", 0) == 0) keys.push_back(key);
        for (const std::string& key : keys)
            window->properties.erase(key);
    }
    slot.windows.erase(id);
    // The converted tables of this window are dropped, since they could otherwise be taken for
    // those of a later showing.
    for (auto it = slot.tableValues.begin(); it != slot.tableValues.end();)
        it = it->first.first == id ? slot.tableValues.erase(it) : std::next(it);
    // Not waited for; the lambda's reference keeps the state alive until the GUI thread gets to
    // it.
    postToMain(slot.mainThread, [state] { destroyFormWindow(*state); });
    // A loop waiting on the hub must look again, as this may have been the last window.
    slot.hub->wake();
}

// Does nothing for a window that is not shown or is already closing, so Close may be called more
// than once, also from within OnClose.
void FormRun::close(TolvarineInstance& window) {
    auto found = slot.windows.find(idOf(window));
    if (found == slot.windows.end() || !found->second.state->isOpen()) return;
    // The program closes its own window: no "Close" event, so OnClose runs only for the user's close.
    closeWindow(idOf(window), false);
}

// ---- Live controls ------------------------------------------------------------------------------------

TolvarineValue getControl(Interpreter& in, TolvarineInstance& window, const std::string& name) {
    // Returns an object with the control's values as of this call; it does not follow what the
    // user types later. Assignments to it are passed on to the live control by its setter.
    FormWindowsSlot& slot = windowsSlot(in);
    auto found = slot.windows.find(idOf(window));
    if (found == slot.windows.end()) {
        // Goes to the error stream only, not to the program's console, and the caller gets an
        // empty value.
        processLine("[WARN] GetControl(\"" + name + "\") called before Show() \u2014 window not yet built");
        return {};
    }
    std::shared_ptr<FormWindowState> state = found->second.state;
    std::string type = "Unknown";
    bool known = false;
    FormControlSnapshot snapshot;
    // The type map and the widgets are read on the GUI thread in one visit, so type and values
    // belong together. `known` keeps a missing name apart from a control whose type happens to
    // read "Unknown".
    runOnMainAndWait(slot.mainThread, [&] {
        if (auto t = state->controlTypes.find(name); t != state->controlTypes.end()) {
            type = t->second;
            known = true;
        }
        snapshot = state->readControlSnapshot(name, type);
    });
    if (!known) {
        // The stand-in keeps a program running, but a pupil whose control was renamed or deleted gets a
        // hint of why an If takes its Else: once per name and run, not at every event.
        const TolvarineValue* title = window.properties.find("Title");
        const std::string titleText = title ? title->description() : std::string();
        // emplace reports true only for a new pair, so the warning is written once. The pair is
        // title and name, which means two windows with the same title share one warning.
        if (slot.missingControlsWarned.emplace(titleText, name).second && in.output)
            in.output("[WARN] The window \"" + titleText + "\" has no control \"" + name + "\"");
    }
    InstanceRef control = TolvarineInstance::make("FormControl");
    control->properties.set("Name", TolvarineValue::makeText(name));
    control->properties.set("Type", TolvarineValue::makeText(type));
    control->properties.set("Text", TolvarineValue::makeText(snapshot.text));
    control->properties.set("Enabled", TolvarineValue::makeBoolean(snapshot.enabled));
    control->properties.set("Visible", TolvarineValue::makeBoolean(snapshot.visible));
    // The numeric value is the starting point; on/off controls and date pickers replace it further
    // down.
    control->properties.set("Value", TolvarineValue::makeDouble(snapshot.value));
    control->properties.set("SelectedRow", TolvarineValue::makeInteger(snapshot.selectedRow));
    // For a tab control the snapshot's value is the tab index: 2.0 becomes SelectedTab 2.
    if (type == "TabControl")
        control->properties.set("SelectedTab", TolvarineValue::makeInteger(std::int64_t(snapshot.value)));
    if (snapshot.on) {
        control->properties.set("Value", TolvarineValue::makeBoolean(*snapshot.on));
        // A CheckBox gets "Checked", other controls with an on/off state get "Selected"; both also
        // have it as a Boolean in "Value".
        control->properties.set(type == "CheckBox" ? "Checked" : "Selected",
                                TolvarineValue::makeBoolean(*snapshot.on));
    }
    if (type == "DatePicker" && snapshot.date)
        control->properties.set("Value", makeDateObject(*snapshot.date));
    MainThreadDispatcher* mainThread = slot.mainThread;
    Interpreter* interpreter = &in;
    // The setter holds the window state itself and not the registry entry, so a program may keep
    // the object after the window has closed; assignments then have no effect.
    control->propertySetter = [state, name, type, mainThread, interpreter](const std::string& property,
                                                                           const TolvarineValue& value) {
        if (!state->isOpen()) return;
        FormWindowState::PendingWrite write;
        write.name = name;
        write.type = type;
        // Property names are matched without regard to case: "Text" and "TEXT" both become "text".
        // The cast is needed because tolower is undefined for negative char values.
        for (char c : property)
            write.property.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        write.value = FormValue::fromScript(value);
        // A picture is copied here, on the run thread: the GUI thread only ever sees the copy.
        if (write.property == "image")
            if (PictureHandleRef picture = pictureHandleOfValue(*interpreter, value))
                write.image = picture->snapshot();
        // The run thread does not wait for the write. A flush is posted only when queueWrite asks
        // for one, not for each assignment.
        if (state->queueWrite(std::move(write))) postToMain(mainThread, [state] { state->flushWrites(); });
    };
    return TolvarineValue::makeObject(std::move(control));
}

// ---- Timers and background tasks -------------------------------------------------------------------------

void setTimer(Interpreter& in, TolvarineInstance& window, Arguments args) {
    const std::string name = args[0].description();
    std::optional<std::int64_t> interval = args[1].asInteger();
    // A bad interval or a value that cannot be called is ignored without an error. Since this
    // comes before the cancel below, such a call leaves an existing timer of that name running.
    if (!interval || *interval <= 0 || !args[2].isCallable()) return;
    FormWindowsSlot& slot = windowsSlot(in);
    auto found = slot.windows.find(idOf(window));
    // Timers need a shown window, because their ticks are delivered as events of that window.
    if (found == slot.windows.end() || !found->second.state->isOpen()) return;
    FormTimersSlot& timers = in.runState().slot<FormTimersSlot>();
    const FormWindowId id = idOf(window);
    // A name stands for one timer per window: setting it again replaces the old timer and its
    // handler.
    timers.cancel(id, name);
    window.properties.set("_Timer_" + name, args[2]);
    auto pending = std::make_shared<std::atomic<bool>>(false);
    // Held weakly, so a running timer does not keep the state of a closed window alive.
    std::weak_ptr<FormWindowState> weak = found->second.state;
    std::uint64_t timerId = timers.service.start(std::chrono::milliseconds(*interval), [weak, name, pending] {
        auto state = weak.lock();
        // The exchange comes last, so the flag is set only for an open window. If it was already
        // true, the earlier tick has not been taken yet and this one is dropped.
        if (!state || !state->isOpen() || pending->exchange(true)) return;
        FormEvent event;
        event.controlName = name;
        event.eventType = "Timer";
        event.value = FormValue::text(name);
        event.controlType = "Timer";
        state->post(std::move(event));
    });
    // The timer may already have ticked, but its event is dispatched on this same thread and so
    // cannot be handled before the entry is stored.
    timers.timers[{id, name}] = FormTimersSlot::Timer{timerId, pending};
}

void clearTimer(Interpreter& in, TolvarineInstance& window, const std::string& name) {
    FormWindowsSlot& slot = windowsSlot(in);
    if (!slot.windows.count(idOf(window))) return;
    if (auto* timers = in.runState().existingSlot<FormTimersSlot>()) timers->cancel(idOf(window), name);
    // A tick that is already queued then finds no handler under this key and passes without
    // effect.
    window.properties.erase("_Timer_" + name);
}

void runInBackground(Interpreter& in, TolvarineInstance& window, Arguments args);

// ---- The window object ------------------------------------------------------------------------------------

TolvarineValue makeWindow(Arguments args, Interpreter&) {
    // Title, width and height are required; with fewer arguments the result is an empty value and
    // no window.
    if (args.size() < 3) return {};
    InstanceRef window = TolvarineInstance::make("FormWindow");
    auto& p = window->properties;
    p.set("Title", TolvarineValue::makeText(args[0].description()));
    // A size that is not a number falls back to 400 by 300 instead of failing.
    p.set("Width", TolvarineValue::makeDouble(args[1].asDouble().value_or(400.0)));
    p.set("Height", TolvarineValue::makeDouble(args[2].asDouble().value_or(300.0)));
    p.set("WindowType", TolvarineValue::makeText(args.size() >= 4 ? args[3].description() : "Standard"));
    p.set("Resizable", TolvarineValue::makeBoolean(true));
    p.set("Minimizable", TolvarineValue::makeBoolean(true));
    p.set("Maximizable", TolvarineValue::makeBoolean(true));
    p.set("CloseButton", TolvarineValue::makeBoolean(true));
    p.set("Opacity", TolvarineValue::makeDouble(1.0));
    p.set("AlwaysOnTop", TolvarineValue::makeBoolean(false));
    p.set("Movable", TolvarineValue::makeBoolean(true));
    p.set("controls", TolvarineValue::makeArray());

    // The window's methods share this link with a raw pointer instead of holding the window. A
    // counted reference inside the window's own methods would be a cycle and keep it alive for
    // good.
    auto link = std::make_shared<FormWindowLink>(FormWindowLink{window.get()});
    addControlBuilders(*window, link);
    // Wraps each method so that one kept by the program after its window is gone returns an empty
    // value instead of using a dead object.
    auto method = [&](const char* key, std::int64_t arity, auto body) {
        window->addMethod(key, key, arity, [link, body](Arguments a, Interpreter& in) -> TolvarineValue {
            if (!link->window) return {};
            return body(*link->window, a, in);
        });
    };
    method("Show", 0, [](TolvarineInstance& w, Arguments, Interpreter& in) { return FormRun(in).show(w); });
    method("Close", 0, [](TolvarineInstance& w, Arguments, Interpreter& in) {
        FormRun(in).close(w);
        return TolvarineValue();
    });
    method("SetTimer", 3, [](TolvarineInstance& w, Arguments a, Interpreter& in) {
        setTimer(in, w, a);
        return TolvarineValue();
    });
    method("ClearTimer", 1, [](TolvarineInstance& w, Arguments a, Interpreter& in) {
        clearTimer(in, w, a[0].description());
        return TolvarineValue();
    });
    method("GetControl", 1, [](TolvarineInstance& w, Arguments a, Interpreter& in) {
        return getControl(in, w, a[0].description());
    });
    method("RunInBackground", 2, [](TolvarineInstance& w, Arguments a, Interpreter& in) {
        runInBackground(in, w, a);
        return TolvarineValue();
    });
    // The setter copies the three window handlers to their hidden names; its end blanks the link.
    struct Blank {
        std::shared_ptr<FormWindowLink> link;
        ~Blank() {
            if (link) link->window = nullptr;
        }
    };
    auto blank = std::make_shared<Blank>();
    // Set after construction, because a temporary Blank holding the link would blank it on its own
    // destruction.
    blank->link = link;
    // Copies of the setter share one Blank, so the link is cleared only when the last of them
    // goes.
    window->propertySetter = [blank](const std::string& name, const TolvarineValue& value) {
        // OnClose is also stored as "_OnClose", the name under which formHasAnyHandler, dispatch
        // and closeWindow look first.
        if (name == "OnLoad" || name == "OnClose" || name == "OnResize")
            if (TolvarineInstance* w = blank->link->window) w->properties.set("_" + name, value);
    };
    return TolvarineValue::makeObject(std::move(window));
}

void runInBackground(Interpreter& in, TolvarineInstance& window, Arguments args) {
    if (!args[0].isCallable() || !args[1].isCallable()) return;
    FormWindowsSlot& slot = windowsSlot(in);
    auto found = slot.windows.find(idOf(window));
    // The completion arrives as an event of the window, so work is accepted only while it is open.
    if (found == slot.windows.end() || !found->second.state->isOpen()) return;
    // A fresh key for each task lets several run at once without mixing up their completions. The
    // prefix is the one closeWindow looks for when it drops those still waiting.
    const std::string key = "_BgCallback_" + Uuid::make().text();
    // Stored before the work starts, so the completion can be found however quickly the work ends.
    window.properties.set(key, args[1]);
    // The work runs in a fresh interpreter of its own (no globals, no modules) that shares the run's stop
    // flag, on a worker thread, from its own parse of the declaring file; its result comes back through the
    // hub as a plain copy, like every event.
    if (std::optional<DetachedFunction> work = detachFunction(in, args[0])) {
        in.runState().slot<FormBackgroundTasksSlot>().start(std::move(*work), in.stopFlag(),
                                                            found->second.state, key);
        return;
    }
    // A built-in or a method has no declaration to parse apart from the program, and the program's syntax
    // nodes and values must not be used by a second thread while it runs; running it here would block the
    // window. It is refused, as failing work is: the completion receives the error.
    found->second.state->post(backgroundCompletion(
        key, FormValue::text("[ERROR] Background work must be a Sub or Function of the program, not a "
                             "built-in function or a method")));
}

} // namespace

void registerFormModule(Interpreter& interpreter) {
    InstanceRef module = makeModuleObject("Form", kFormFunctions);
    // The window type is optional, so the argument count is left open and makeWindow checks the
    // minimum itself.
    module->addMethod("Window", "Form.Window", -1, makeWindow);
    bindModule(interpreter, "Form", module);
}

} // namespace tolvarine
