#pragma once
// The three one-line edit fields of the inspector. Each shows the model's value and reports an edit only
// when it is committed (Return or the loss of focus, through `editingFinished`) and differs from that
// value. Undo and Redo take back typing not yet committed; with none, the keys go on to the window, whose
// Undo takes back the last commit. Bad input is refused with a one-line reason that the row shows beside the field; the field keeps
// what was typed until it is mended or Escape brings the model's value back. A new value from the model
// replaces what the field shows. What is done with a reported value belongs to the row that made the field.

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
    // Why the text last committed was refused; empty when it was not.
    const QString& refusal() const { return refusalText; }

Q_SIGNALS:
    // The reason of a refusal, or the empty text when the field holds no refused text any more.
    void refusalChanged(const QString& reason);

protected:
    void refuse(const QString& reason);
    void clearRefusal();
    // Escape: the model's value again.
    virtual void revert() = 0;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // A commit is an edit of the code: the typing that led to it is no longer the field's to take back.
    void forgetTyping();

private:
    QString refusalText;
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

protected:
    void revert() override;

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
    // Numbers below `minimum` or above `maximum` are bad input too (a position below 0, a size below 1,
    // either beyond what a screen shows).
    void setMinimum(std::int64_t value) { minimum = value; }
    void setMaximum(std::int64_t value) { maximum = value; }
    void commit() override;
    void detach() override { onChange = nullptr; }

protected:
    void revert() override;

private:
    std::int64_t initial;
    std::int64_t minimum = INT64_MIN;
    std::int64_t maximum = INT64_MAX;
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
    // The window's variable, which no control may be named.
    void setWindowVariable(const QString& value) { windowVariable = value; }
    // Whether the field holds a refused name (shown with a red outline and the reason).
    bool isInvalid() const { return !refusal().isEmpty(); }
    void commit() override;
    void detach() override { onChange = nullptr; }

protected:
    void revert() override;

private:
    QString initial;
    FormControlList controls;
    Uuid controlId;
    QString windowVariable;
    Change onChange;
};

// The largest position or size the inspector writes: what a screen can show.
inline constexpr std::int64_t kMaximumPoints = 10000;

} // namespace tolvarine
