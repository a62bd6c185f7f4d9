/*
 * Line edits that report a value once it is committed and differs from `initial`, the value last
 * received or reported. `editingFinished` leads to the subclass's `commit`, which checks the text,
 * updates `initial` and calls `onChange`. Number and name fields can refuse a text; the base class
 * then shows the reason as a tooltip and a red outline and leaves `initial` alone, so Escape can
 * restore it. `setInitialValue` brings the model's value back in.
 */
#include "ide/inspector/InspectorFields.h"

#include "forms/model/ControlNames.h"
#include "ui/HistoryKeys.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <charconv>
#include <cmath>

namespace tolvarine {

// Accepts an optional sign and ASCII digits, nothing else: "+12" gives 12, while "12.5", " 5" and
// "+-5" give nothing.
std::optional<std::int64_t> parseWholeNumber(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const char* digits = begin;
    if (digits < end && (*digits == '+' || *digits == '-')) ++digits;
    // Refuses an empty text and a lone sign. It also makes sure there is a first character for
    // `*begin` to read below.
    if (digits == end) return std::nullopt;
    for (const char* p = digits; p < end; ++p)
        if (*p < '0' || *p > '9') return std::nullopt;
    // from_chars takes a "-" but no "+".
    const char* from = *begin == '+' ? begin + 1 : begin;
    std::int64_t value = 0;
    const auto [at, error] = std::from_chars(from, end, value);
    // A number beyond 64 bits, such as 9223372036854775808, ends here with a range error.
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

// Drops the fraction towards zero: 7.9 gives 7 and -7.9 gives -7. NaN and values out of range are
// handled first, because casting them to an integer is undefined.
std::int64_t wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    // As a double this constant is 2^63, one more than INT64_MAX, so `>=` catches the first value
    // that does not fit.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return std::int64_t(std::trunc(value));
}

InspectorFieldBase::InspectorFieldBase(QWidget* parent) : QLineEdit(parent) {
    setFont(theme::monospacedFont(11));
    setPlaceholderText(QString());
    setMinimumWidth(40);
    // The panel stands on the base colour: in the dark appearance a field takes the window's to show.
    theme::liftFromCard(*this);
    // `commit` is virtual; the lambda calls it when the signal comes, after the subclass is built.
    // Enter and a later loss of focus can both emit the signal, so `commit` must bear being run
    // twice.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

// The same reason again returns early, so `refusalChanged` is emitted on a real change. An empty
// reason in that signal means the refusal is over.
void InspectorFieldBase::refuse(const QString& reason) {
    if (reason == refusalText) return;
    refusalText = reason;
    setToolTip(reason);
    update();
    Q_EMIT refusalChanged(reason);
}

void InspectorFieldBase::clearRefusal() {
    if (refusalText.isEmpty()) return;
    refusalText.clear();
    setToolTip(QString());
    update();
    Q_EMIT refusalChanged(QString());
}

void InspectorFieldBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        revert();
        clearRefusal();
        // Accepting the event keeps Escape from going on to a parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool InspectorFieldBase::event(QEvent* event) {
    // The line edit claims Undo and Redo even with nothing of its own to take back; the window's
    // shortcuts then never hear them.
    if (leavesHistoryKeyToWindow(*this, event)) return false;
    return QLineEdit::event(event);
}

// Run after a commit, so that Undo no longer steps through typing already reported. `setText`
// moves the caret to the end, hence the saved position.
void InspectorFieldBase::forgetTyping() {
    if (!isUndoAvailable() && !isRedoAvailable()) return;
    const int caret = cursorPosition();
    const QString typed = text();
    // Setting the text empties the line edit's own history.
    setText(typed);
    setCursorPosition(caret);
}

void InspectorFieldBase::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (refusalText.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::named(NamedColor::red, palette()), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The inset of 0.75 is half the pen's width, which keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
}

// ---- text

InspectorTextField::InspectorTextField(const QString& initialValue, Change change, QWidget* parent)
    : InspectorFieldBase(parent), initial(initialValue), onChange(std::move(change)) {
    setText(initial);
    setCursorPosition(0);
}

// The text is replaced when it differs from `value`, even if `initial` does not. The caret is kept
// but limited to the new length: from 8 it moves to 5 in a text of five characters.
void InspectorTextField::setInitialValue(const QString& value) {
    if (value == initial && text() == value) return;
    initial = value;
    const int caret = cursorPosition();
    setText(value);
    setCursorPosition(std::min<int>(caret, int(value.size())));
}

void InspectorTextField::revert() {
    setText(initial);
}

void InspectorTextField::commit() {
    if (text() == initial) return;
    // Reported once: until the model's value arrives the field takes its text as the value shown.
    initial = text();
    forgetTyping();
    if (onChange) onChange(initial);
}

// ---- number

InspectorNumberField::InspectorNumberField(std::int64_t initialValue, Change change, QWidget* parent)
    : InspectorFieldBase(parent), initial(initialValue), onChange(std::move(change)) {
    setText(QString::number(initial));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void InspectorNumberField::setInitialValue(std::int64_t value) {
    const QString shown = QString::number(value);
    if (value == initial && text() == shown) return;
    clearRefusal();
    initial = value;
    setText(shown);
}

void InspectorNumberField::revert() {
    setText(QString::number(initial));
}

// A refused text returns before `initial` changes. Both limits are inclusive: with a minimum of 1
// and no maximum, 0 is refused with "At least 1".
void InspectorNumberField::commit() {
    const auto number = parseWholeNumber(text());
    if (!number) {
        refuse(text().trimmed().isEmpty() ? QStringLiteral("A number is needed") : QStringLiteral("Whole numbers only"));
        return;
    }
    if (*number < minimum || *number > maximum) {
        if (maximum == INT64_MAX)
            refuse(QStringLiteral("At least %1").arg(minimum));
        else if (minimum == INT64_MIN)
            refuse(QStringLiteral("At most %1").arg(maximum));
        else
            refuse(QStringLiteral("From %1 to %2").arg(minimum).arg(maximum));
        return;
    }
    clearRefusal();
    if (*number == initial) {
        // Another spelling of the same number, such as "007" for 7, is put back to its plain form
        // without a report.
        setText(QString::number(initial));
        return;
    }
    // Set before the callback, so a second `commit` finds nothing new to report.
    initial = *number;
    forgetTyping();
    if (onChange) onChange(*number);
}

// ---- name

InspectorNameField::InspectorNameField(const QString& initialValue, FormControlList list, Uuid id,
                                       Change change, QWidget* parent)
    : InspectorFieldBase(parent), initial(initialValue), controls(std::move(list)), controlId(id),
      onChange(std::move(change)) {
    setText(initial);
    setCursorPosition(0);
}

void InspectorNameField::setInitialValue(const QString& value) {
    if (value == initial && text() == value) return;
    clearRefusal();
    initial = value;
    setText(value);
}

void InspectorNameField::revert() {
    setText(initial);
}

// The controls, this control's own id and the window's variable name go into the check, and the
// problem it returns is shown as the refusal.
void InspectorNameField::commit() {
    const std::string typed = text().toStdString();
    if (const auto problem = controlNameProblem(typed, controls, controlId, windowVariable.toStdString())) {
        refuse(QString::fromStdString(*problem));
        return;
    }
    clearRefusal();
    const auto accepted = acceptedControlName(typed, controls, controlId);
    if (!accepted) return;
    const QString name = QString::fromStdString(*accepted);
    // The accepted name is compared, not the typed text; if it equals the present name, the field
    // is reset and nothing is renamed.
    if (name == initial) {
        setText(initial);
        return;
    }
    initial = name;
    forgetTyping();
    if (onChange) onChange(name);
}

} // namespace tolvarine
