#pragma once
// The three one-line edit fields of the inspector. Each shows the model's value and reports an edit only
// when it is committed (Return or the loss of focus, through `editingFinished`) and differs from that
// value; bad input is thrown away without a message. A new value from the model replaces what the field
// shows. What is done with a reported value belongs to the row that made the field.

#include "forms/model/FormModel.h"

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <optional>

namespace tolvarine {

// A whole decimal number: an optional "+" or "-", then one or more digits 0-9 and nothing else, within
// the 64-bit signed range.
std::optional<std::int64_t> parseWholeNumber(const QString& text);

// A Double of the model as a whole number: the fraction dropped toward zero, and a value that is not
// finite or lies outside the 64-bit range held at the nearest end (0 for NaN), so no value stops the
// inspector.
std::int64_t wholeNumber(double value);

class InspectorFieldBase : public QLineEdit {
    Q_OBJECT
public:
    explicit InspectorFieldBase(QWidget* parent);
    // Commits as Return or the loss of focus do.
    virtual void commit() = 0;
    // Stops reporting: the field is about to go with the rows it stood in.
    virtual void detach() = 0;
};

class InspectorTextField : public InspectorFieldBase {
    Q_OBJECT
public:
    using Change = std::function<void(const QString&)>;
    InspectorTextField(const QString& initialValue, Change onChange, QWidget* parent = nullptr);

    const QString& initialValue() const { return initial; }
    // The model's value changed: the field shows it (what was typed and not committed is dropped).
    void setInitialValue(const QString& value);
    void commit() override;
    void detach() override { onChange = nullptr; }

private:
    QString initial;
    Change onChange;
};

class InspectorNumberField : public InspectorFieldBase {
    Q_OBJECT
public:
    using Change = std::function<void(std::int64_t)>;
    InspectorNumberField(std::int64_t initialValue, Change onChange, QWidget* parent = nullptr);

    std::int64_t initialValue() const { return initial; }
    void setInitialValue(std::int64_t value);
    // Numbers below `minimum` are bad input too (a position below 0, a size below 1).
    void setMinimum(std::int64_t value) { minimum = value; }
    void commit() override;
    void detach() override { onChange = nullptr; }

private:
    std::int64_t initial;
    std::int64_t minimum = INT64_MIN;
    Change onChange;
};

class InspectorNameField : public InspectorFieldBase {
    Q_OBJECT
public:
    using Change = std::function<void(const QString&)>;
    // `controls`: the form's controls, of which only the ids and names are read; `controlId`: the control
    // whose name this is.
    InspectorNameField(const QString& initialValue, FormControlList controls, Uuid controlId, Change onChange,
                       QWidget* parent = nullptr);

    const QString& initialValue() const { return initial; }
    void setInitialValue(const QString& value);
    void setControls(FormControlList value) { controls = std::move(value); }
    // Whether the red outline of a refused name shows (for one second after the refusal).
    bool isInvalid() const { return invalid; }
    void commit() override;
    void detach() override { onChange = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial;
    FormControlList controls;
    Uuid controlId;
    Change onChange;
    bool invalid = false;
};

} // namespace tolvarine
