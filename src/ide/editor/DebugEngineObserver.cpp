/*
 * Registers with a debugger engine and its variable inspector as a listener and passes each
 * announcement on as a Qt signal without data, so receivers read the engine again.
 */
#include "ide/editor/DebugEngineObserver.h"

namespace tolvarine {

DebugEngineObserver::DebugEngineObserver(DebugEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine) {
    engine_.addListener(this);
    engine_.variableInspector().addListener(this);
}

DebugEngineObserver::~DebugEngineObserver() {
    // Both registrations are undone here, so the engine must outlive this object.
    engine_.removeListener(this);
    engine_.variableInspector().removeListener(this);
}

void DebugEngineObserver::debugEngineChanged(const DebugEngine&, unsigned changes) {
    // The changes are bits, so one call can emit several signals, in this order.
    if (changes & DebugEngine::stateChanged) emit stateChanged();
    if (changes & DebugEngine::breakpointsChanged) emit breakpointsChanged();
    if (changes & DebugEngine::callStackChanged) emit callStackChanged();
    if (changes & DebugEngine::positionChanged) emit positionChanged();
    if (changes & DebugEngine::debuggingChanged) emit debuggingChanged();
}

void DebugEngineObserver::variablesChanged(const VariableInspector&) {
    emit variableListChanged();
}

} // namespace tolvarine
