#pragma once
// Qt signals for the changes a window's debugger engine announces, so the debugger views can connect
// to them like to any other model.

#include "language/debugger/DebugEngine.h"

#include <QObject>

namespace tolvarine {

class DebugEngineObserver : public QObject,
                            private DebugEngine::Listener,
                            private VariableInspector::Listener {
    Q_OBJECT
public:
    explicit DebugEngineObserver(DebugEngine& engine, QObject* parent = nullptr);
    ~DebugEngineObserver() override;
    DebugEngine& engine() const { return engine_; }

Q_SIGNALS:
    void stateChanged();
    void breakpointsChanged();
    void callStackChanged();
    void positionChanged();
    void debuggingChanged();
    void variableListChanged();

private:
    void debugEngineChanged(const DebugEngine& engine, unsigned changes) override;
    void variablesChanged(const VariableInspector& inspector) override;

    DebugEngine& engine_;
};

} // namespace tolvarine
