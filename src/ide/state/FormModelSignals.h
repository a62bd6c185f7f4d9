#pragma once
// Qt signals for the form model's own listener lists (a style sheet, a designed window, a control), so
// the views connect to the model like to any other: one object per watched model, which it keeps alive
// while it watches.

#include "forms/model/FormModel.h"
#include "forms/model/FormStyleSheet.h"

#include <QObject>
#include <memory>

namespace tolvarine {

class FormModelSignals : public QObject,
                         private FormStyleSheet::Listener,
                         private FormDefinition::Listener,
                         private FormControl::Listener {
    Q_OBJECT
public:
    explicit FormModelSignals(QObject* parent = nullptr);
    ~FormModelSignals() override;

    // Each stops watching the object of its kind watched before; null watches none.
    void watch(std::shared_ptr<FormStyleSheet> sheet);
    void watch(std::shared_ptr<FormDefinition> form);
    void watch(std::shared_ptr<FormControl> control);

Q_SIGNALS:
    void stylesChanged();
    void formChanged(tolvarine::FormDefinitionField field);
    void controlChanged(tolvarine::FormControlField field);

private:
    void userStylesChanged(FormStyleSheet&) override { Q_EMIT stylesChanged(); }
    void formDefinitionChanged(FormDefinition&, FormDefinitionField field) override {
        Q_EMIT formChanged(field);
    }
    void formControlChanged(FormControl&, FormControlField field) override { Q_EMIT controlChanged(field); }

    std::shared_ptr<FormStyleSheet> sheet_;
    std::shared_ptr<FormDefinition> form_;
    std::shared_ptr<FormControl> control_;
};

} // namespace tolvarine
