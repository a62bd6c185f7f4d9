/*
 * Registers this object with at most one model of each kind, leaving the old before joining the
 * new.
 */
#include "ide/state/FormModelSignals.h"

namespace tolvarine {

FormModelSignals::FormModelSignals(QObject* parent) : QObject(parent) {}

FormModelSignals::~FormModelSignals() {
    // The typed null picks the overload; a model that outlives this object must not keep it as
    // listener.
    watch(std::shared_ptr<FormStyleSheet>());
    watch(std::shared_ptr<FormDefinition>());
    watch(std::shared_ptr<FormControl>());
}

void FormModelSignals::watch(std::shared_ptr<FormStyleSheet> sheet) {
    if (sheet_) sheet_->removeListener(this);
    sheet_ = std::move(sheet);
    if (sheet_) sheet_->addListener(this);
}

void FormModelSignals::watch(std::shared_ptr<FormDefinition> form) {
    if (form_) form_->removeListener(this);
    form_ = std::move(form);
    if (form_) form_->addListener(this);
}

void FormModelSignals::watch(std::shared_ptr<FormControl> control) {
    // Comes before the move, which may free the old control.
    if (control_) control_->removeListener(this);
    control_ = std::move(control);
    if (control_) control_->addListener(this);
}

} // namespace tolvarine
