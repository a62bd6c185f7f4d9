// Reading and writing the live controls of a shown window, and laying out pinned controls. GUI thread,
// but for queueWrite.
#include "forms/runtime/FormWindowState.h"

#include "forms/runtime/FormWidgets.h"
#include "stdlib/core/DateAndTimeModule.h"
#include "ui/Icons.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <cmath>

namespace tolvarine {

namespace {

// Gives seconds counted from the reference date, with milliseconds as the fraction. A calendar has
// no time of day, so it counts as the start of its selected day. The "value" branch of
// applyControlProperty is the inverse.
double dateSecondsOf(QWidget* picker) {
    QDateTime when;
    if (auto* edit = qobject_cast<QDateTimeEdit*>(picker))
        when = edit->dateTime();
    else if (auto* calendar = qobject_cast<QCalendarWidget*>(picker))
        when = calendar->selectedDate().startOfDay();
    return double(when.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds;
}

// Gives -1 when there is no table, no selection model or no selected row. selectedRows lists rows
// selected across all their columns, so a lone selected cell does not count.
int selectedRowOf(QTableView* table) {
    if (!table || !table->selectionModel()) return -1;
    QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

QFont pixelFont(const QFont& base, double size, bool bold) {
    QFont font = base;
    // Qt refuses a pixel size of zero or less, so the rounded size is held at 1 or more: 13.5
    // becomes 14, and 0.2 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(bold);
    return font;
}

// The palette is copied, changed and set again, since a widget does not let its own be edited in
// place. setColor without a group changes active, inactive and disabled alike, so the colour holds
// in all three states.
void setTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

// Walks the controls kind by kind and returns one entry per name. A control whose widget is gone
// or of another class is left out, because qobject_cast then gives null.
std::vector<FormCollectedValue> FormWindowState::collectControlValues() const {
    std::vector<FormCollectedValue> values;
    auto put = [&](const std::string& name, FormValue value,
                   std::shared_ptr<const FormTableRows> rows = nullptr) {
        // When two controls share a name, the later one wins but the entry keeps its first place:
        // a text field "a" followed by a check box "a" leaves one boolean entry where the text
        // stood.
        for (FormCollectedValue& existing : values)
            if (existing.name == name) {
                existing.value = std::move(value);
                existing.rows = std::move(rows);
                return;
            }
        values.push_back({name, std::move(value), std::move(rows)});
    };
    for (const auto& [name, w] : textFields)
        if (auto* field = qobject_cast<QLineEdit*>(w.data()))
            put(name, FormValue::text(field->text().toStdString()));
    for (const auto& [name, w] : checkBoxes)
        if (auto* box = qobject_cast<QAbstractButton*>(w.data()))
            put(name, FormValue::boolean(box->isChecked()));
    for (const auto& [name, w] : radioButtons)
        if (auto* radio = qobject_cast<QAbstractButton*>(w.data()))
            put(name, FormValue::boolean(radio->isChecked()));
    for (const auto& [name, w] : textAreas)
        if (auto* area = qobject_cast<QPlainTextEdit*>(w.data()))
            put(name, FormValue::text(area->toPlainText().toStdString()));
    for (const auto& [name, w] : comboBoxes)
        if (auto* combo = qobject_cast<QComboBox*>(w.data()))
            put(name, FormValue::text(combo->currentText().toStdString()));
    // The value is the index of the selected row, or -1 with nothing selected.
    for (const auto& [name, view, model] : listBoxes)
        if (view) put(name, FormValue::integer(selectedRowOf(view)));
    for (const auto& [name, w] : sliders)
        if (auto* slider = qobject_cast<FormDoubleSlider*>(w.data()))
            put(name, FormValue::real(slider->doubleValue()));
    for (const auto& [name, w] : datePickers)
        if (w) put(name, FormValue::date(dateSecondsOf(w)));
    // A table has an empty value and hands over its rows by shared pointer, without copying cells.
    // The model replaces its table on a change, so later edits do not reach the collected rows.
    // The model must exist wherever the view does.
    for (const auto& [name, view, model] : tableViews)
        if (view) put(name, {}, model->rows());
    return values;
}

// Finds the widget by name, then lets the type decide which fields are filled; the others keep
// their defaults. An unknown name or a widget already gone yields a default snapshot.
FormControlSnapshot FormWindowState::readControlSnapshot(const std::string& name,
                                                         const std::string& type) const {
    FormControlSnapshot snapshot;
    auto found = controlViews.find(name);
    QWidget* view = found == controlViews.end() ? nullptr : found->second.data();
    // isHidden tells whether the control itself was hidden. isVisible would also report false for
    // a control on a tab page that is not showing or in a window not yet shown.
    if (view) snapshot.visible = !view->isHidden();
    if (!view) return snapshot;
    if (type == "Label") {
        if (auto* label = qobject_cast<QLabel*>(view)) snapshot.text = label->text().toStdString();
        snapshot.enabled = view->isEnabled();
    } else if (type == "Button" || type == "CheckBox" || type == "RadioButton") {
        if (auto* button = qobject_cast<QAbstractButton*>(view)) {
            snapshot.text = button->text().toStdString();
            // A designed tick reads back as the program sees it in the values Show returns.
            if (type != "Button") snapshot.on = button->isChecked();
        }
        snapshot.enabled = view->isEnabled();
    } else if (type == "TextField") {
        if (auto* field = qobject_cast<QLineEdit*>(view)) snapshot.text = field->text().toStdString();
        snapshot.enabled = view->isEnabled();
    } else if (type == "TextArea") {
        // The editor is found through textAreas and not by casting the view registered under the
        // name.
        for (const auto& [n, w] : textAreas)
            if (n == name)
                if (auto* area = qobject_cast<QPlainTextEdit*>(w.data())) {
                    snapshot.text = area->toPlainText().toStdString();
                    // Read-only counts as disabled here because applyControlProperty disables a
                    // text area by making it read-only.
                    snapshot.enabled = !area->isReadOnly() && area->isEnabled();
                }
    } else if (type == "ComboBox") {
        if (auto* combo = qobject_cast<QComboBox*>(view)) snapshot.text = combo->currentText().toStdString();
        snapshot.enabled = view->isEnabled();
    } else if (type == "Slider") {
        if (auto* slider = qobject_cast<FormDoubleSlider*>(view)) snapshot.value = slider->doubleValue();
        snapshot.enabled = view->isEnabled();
    } else if (type == "ProgressBar") {
        // Reads the number as the program wrote it, since the bar's own value is clamped and
        // scaled. Before any write the property is absent and reads as 0.
        snapshot.value = view->property("formValue").toDouble();
        snapshot.enabled = view->isEnabled();
    } else if (type == "Table" || type == "ListBox") {
        for (const NamedTable& entry : type == "Table" ? tableViews : listBoxes)
            if (entry.name == name) snapshot.selectedRow = selectedRowOf(entry.view);
        snapshot.enabled = view->isEnabled();
    } else if (type == "TabControl") {
        // A tab control without pages has the index -1, which is reported as 0.
        if (auto* tabs = qobject_cast<QTabWidget*>(view)) snapshot.value = std::max(0, tabs->currentIndex());
        snapshot.enabled = view->isEnabled();
    } else if (type == "DatePicker") {
        snapshot.date = dateSecondsOf(view);
        snapshot.enabled = view->isEnabled();
    } else {
        snapshot.enabled = view->isEnabled();
    }
    return snapshot;
}

// The property selects a branch, and within it the type or the widget's class selects the setter.
// A property that matches no branch, or a control without a fitting widget, changes nothing.
void FormWindowState::applyControlProperty(const std::string& name, const std::string& type,
                                           const std::string& property, const FormValue& value,
                                           const QImage& image) {
    auto found = controlViews.find(name);
    QWidget* view = found == controlViews.end() ? nullptr : found->second.data();
    const QString text = QString::fromStdString(value.description());
    // Runs the action on the editor registered in textAreas under this name, and on none if it is
    // gone. The branches for text areas share it.
    auto eachTextArea = [&](auto&& action) {
        for (const auto& [n, w] : textAreas)
            if (n == name)
                if (auto* area = qobject_cast<QPlainTextEdit*>(w.data())) action(area);
    };
    if (property == "text") {
        // The type is tested besides the class because FormCanvasView is a QLabel too, and setting
        // a text on it would replace its picture.
        if (auto* label = qobject_cast<QLabel*>(view); label && type == "Label")
            label->setText(text);
        else if (auto* field = qobject_cast<QLineEdit*>(view); field && type == "TextField")
            field->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(view))
            button->setText(text);
        else if (type == "TextArea")
            eachTextArea([&](QPlainTextEdit* area) { area->setPlainText(text); });
        else if (auto* combo = qobject_cast<QComboBox*>(view)) {
            if (combo->isEditable())
                combo->setEditText(text);
            else {
                // A list that cannot be typed into shows its own items alone, so an unknown text
                // is added and then selected: with the items A and B, writing "C" adds index 2.
                // The search is exact and minds case.
                int index = combo->findText(text);
                if (index < 0) {
                    combo->addItem(text);
                    index = combo->count() - 1;
                }
                combo->setCurrentIndex(index);
            }
        }
    } else if (property == "enabled") {
        // Read-only still lets the user scroll, select and copy the text, which a disabled editor
        // would not.
        if (type == "TextArea")
            eachTextArea([&](QPlainTextEdit* area) { area->setReadOnly(!value.isTruthy()); });
        else if (view)
            view->setEnabled(value.isTruthy());
    } else if (property == "visible") {
        if (view) view->setVisible(!!value.isTruthy());
    } else if (property == "items") {
        // A value that is no array leaves the present items alone instead of emptying the control.
        if (!value.isArray()) return;
        if (auto* combo = qobject_cast<QComboBox*>(view)) {
            combo->clear();
            for (const FormValue& item : value.items())
                combo->addItem(QString::fromStdString(item.description()));
        } else if (type == "ListBox") {
            // A list box is a table of one column, so each item becomes a row with a single cell.
            FormTableRows rows;
            for (const FormValue& item : value.items())
                rows.push_back({item.description()});
            for (const NamedTable& entry : listBoxes)
                if (entry.name == name && entry.model) entry.model->setRows(rows);
        } else if (type == "Table") {
            for (const NamedTable& entry : tableViews) {
                if (entry.name != name || !entry.model) continue;
                FormTableRows rows;
                std::optional<std::vector<std::string>> header;
                bool first = true;
                for (const FormValue& element : value.items()) {
                    // With headers, the first element supplies titles and not a row: three inner
                    // arrays give one header and two rows. Without headers the same value gives
                    // three rows.
                    bool takeHeader = first && entry.model->hasHeaders();
                    // Cleared before the check for an array, so a first element that is no array
                    // still uses up the header's place and the titles stay as they were.
                    first = false;
                    if (!element.isArray()) continue;
                    std::vector<std::string> cells;
                    for (const FormValue& cell : element.items())
                        cells.push_back(cell.description());
                    if (takeHeader)
                        header = std::move(cells);
                    else
                        rows.push_back(std::move(cells));
                }
                // Titles past the table's last column are dropped by setHeaderTitle, and a short
                // header leaves the remaining titles unchanged.
                if (header)
                    for (std::size_t i = 0; i < header->size(); ++i)
                        entry.model->setHeaderTitle(int(i), (*header)[i]);
                entry.model->setRows(std::move(rows));
            }
        }
    } else if (property == "placeholder") {
        if (auto* field = qobject_cast<QLineEdit*>(view)) field->setPlaceholderText(text);
    } else if (property == "fontsize") {
        // A value that is no number falls back to 13 pixels.
        double size = value.asDouble().value_or(13.0);
        if (type == "TextArea")
            eachTextArea([&](QPlainTextEdit* area) { area->setFont(pixelFont(area->font(), size, false)); });
        else if (view && (qobject_cast<QLabel*>(view) || qobject_cast<QLineEdit*>(view)))
            view->setFont(pixelFont(view->font(), size, false));
    } else if (property == "fontbold") {
        if (view && (qobject_cast<QLabel*>(view) || qobject_cast<QLineEdit*>(view))) {
            // Starts from the present font, so the size and family survive the change of weight.
            QFont font = view->font();
            font.setBold(value.isTruthy());
            view->setFont(font);
        }
    } else if (property == "checked") {
        if (auto* box = qobject_cast<QCheckBox*>(view)) box->setChecked(value.isTruthy());
    } else if (property == "selected") {
        if (auto* button = qobject_cast<QAbstractButton*>(view)) {
            // Qt ignores setChecked on a button that is not checkable, and push buttons are not by
            // default.
            if (qobject_cast<QPushButton*>(button)) button->setCheckable(true);
            button->setChecked(value.isTruthy());
        }
    } else if (property == "icon") {
        // An icon name that is not known leaves the present icon in place. The icon is tinted with
        // the button's text colour as it is at this moment.
        if (auto* button = qobject_cast<QAbstractButton*>(view); button && icons::has(text))
            button->setIcon(icons::icon(text, button->palette().color(QPalette::ButtonText)));
    } else if (property == "image") {
        auto* canvas = qobject_cast<FormCanvasView*>(view);
        if (!canvas) return;
        QImage shown = image;
        // A picture passed along takes precedence; otherwise a text is taken as the name of a file
        // to load. If loading fails, the canvas keeps what it shows.
        if (shown.isNull() && value.isText()) shown.load(text);
        if (!shown.isNull()) canvas->setPicture(shown, true);
    } else if (property == "value") {
        if (type == "CheckBox" || type == "RadioButton") {
            if (auto* button = qobject_cast<QAbstractButton*>(view)) button->setChecked(value.isTruthy());
        } else if (auto* slider = qobject_cast<FormDoubleSlider*>(view)) {
            // A value that is no number counts as 0, which setDoubleValue then moves into the
            // slider's range.
            slider->setDoubleValue(value.asDouble().value_or(0.0));
        } else if (auto* bar = qobject_cast<QProgressBar*>(view)) {
            double v = value.asDouble().value_or(0.0);
            // Keeps the number unclamped for readControlSnapshot. After a write of 150 the bar is
            // set to 10000, but 150 is read back.
            bar->setProperty("formValue", v);
            // The bar counts in hundredths, so 37.256 becomes 3726. NaN is replaced first because
            // clamping would let it through to lround.
            bar->setValue(int(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 100.0) * 100)));
        } else if (value.dateSeconds()) {
            // Turns the seconds back into Unix milliseconds, the reverse of dateSecondsOf,
            // rounding so that a fraction not exact in binary does not lose a millisecond.
            QDateTime when = QDateTime::fromMSecsSinceEpoch(
                std::llround((*value.dateSeconds() + kReferenceDateUnixSeconds) * 1000.0));
            // Keeps the picker from signalling a change that the program made itself.
            const QSignalBlocker quiet(view);
            if (auto* edit = qobject_cast<QDateTimeEdit*>(view))
                edit->setDateTime(when);
            else if (auto* calendar = qobject_cast<QCalendarWidget*>(view))
                calendar->setSelectedDate(when.date());
        }
    } else if (property == "foregroundcolor") {
        // A value that is no colour leaves the control's palette untouched. The palette role
        // differs below because labels, editors and buttons draw their text with different ones.
        std::optional<QColor> color = colorFromColorObject(value);
        if (!color) return;
        if (type == "TextArea")
            eachTextArea([&](QPlainTextEdit* area) { setTextColor(area, QPalette::Text, *color); });
        else if (qobject_cast<QLabel*>(view))
            setTextColor(view, QPalette::WindowText, *color);
        else if (qobject_cast<QLineEdit*>(view))
            setTextColor(view, QPalette::Text, *color);
        else if (qobject_cast<QAbstractButton*>(view))
            setTextColor(view, QPalette::ButtonText, *color);
    } else if (property == "selectedtab") {
        auto* tabs = qobject_cast<QTabWidget*>(view);
        std::optional<std::int64_t> n = value.asInteger();
        // The range is checked on the 64-bit number before it is narrowed, so a huge index cannot
        // wrap round to a valid tab. An index out of range keeps the current tab.
        if (tabs && n && *n >= 0 && *n < tabs->count()) tabs->setCurrentIndex(int(*n));
    } else if (property == "selectedrow") {
        std::optional<std::int64_t> n = value.asInteger();
        if (!n) return;
        // Other types get an empty list. Since that last choice is a temporary, the whole
        // expression yields a copy of the chosen list, which the loop keeps alive until it ends.
        for (const NamedTable& entry : type == "Table"     ? tableViews
                                       : type == "ListBox" ? listBoxes
                                                           : std::vector<NamedTable>{}) {
            if (entry.name != name || !entry.view) continue;
            // A row out of range clears the selection, so writing back the -1 that a snapshot
            // gives for no selection restores that state.
            if (*n < 0 || *n >= entry.model->rowCount()) {
                entry.view->clearSelection();
            } else {
                entry.view->selectRow(int(*n));
                entry.view->scrollTo(entry.model->index(int(*n), 0));
            }
        }
    }
}

// Places pinned controls anew from their designed rectangles and the change in the content's size.
// Starting from the stored design and not from the present geometry means that rounding does not
// add up over many resizes.
void FormWindowState::relayoutPinnedControls() {
    auto* content = window ? window->centralWidget() : nullptr;
    // Without a designed size there is no difference to apply, so the controls stay where they
    // are.
    if (!content || originalWidth <= 0 || originalHeight <= 0 || pinData.empty()) return;
    const double dW = content->width() - originalWidth, dH = content->height() - originalHeight;
    for (const FormPinEntry& entry : pinData) {
        QWidget* view = nullptr;
        if (auto found = controlViews.find(entry.name); found != controlViews.end()) view = found->second;
        if (!view)
            if (auto found = shapeViews.find(entry.name); found != shapeViews.end()) view = found->second;
        // Controls on tab pages keep their place on the page.
        if (!view || view->parentWidget() != content) continue;
        // Case and spaces are dropped and the edges are then looked for as substrings, so "Bottom
        // Right" becomes "bottomright" and matches both bottom and right.
        std::string p;
        for (char c : entry.pin)
            if (c != ' ') p.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        const bool all = p == "all";
        const bool top = all || p.find("top") != std::string::npos,
                   bottom = all || p.find("bottom") != std::string::npos;
        const bool left = all || p.find("left") != std::string::npos,
                   right = all || p.find("right") != std::string::npos;
        // Pinned to the top or left alone, a control keeps its designed distance from the origin,
        // so no resize moves it.
        if (!right && !bottom) continue;
        auto* shape = qobject_cast<FormShapeView*>(view);
        if (shape && shape->shape == FormShapeView::Shape::line) {
            // A line's view spans its end points: it moves with the edges it is pinned to, whole.
            if (!entry.builtGeometry) continue;
            // Starts from the geometry the view was built with and shifts it without stretching,
            // even when opposite edges are both pinned.
            view->setGeometry(entry.builtGeometry->translated(int(std::lround(right ? dW : 0)),
                                                              int(std::lround(bottom ? dH : 0))));
            continue;
        }
        // Shapes stand padded in their views: the padding stays around the pinned rectangle.
        double padX = 0, padY = 0, padW = 0, padH = 0;
        if (shape) {
            padX = shape->padding.left();
            padY = shape->padding.top();
            padW = shape->padding.left() + shape->padding.right();
            padH = shape->padding.top() + shape->padding.bottom();
        }
        double x = entry.x, y = entry.y, w = entry.width, h = entry.height;
        // Both sides pinned stretch the control, the right alone moves it. When the content grows
        // from 400 to 500, x = 20 and w = 100 become w = 200 in the first case and x = 120 in the
        // second. The vertical case below works alike.
        if (right) {
            if (left)
                w += dW;
            else
                x += dW;
        }
        if (bottom) {
            if (top)
                h += dH;
            else
                y += dH;
        }
        // A window made much smaller than designed would give a negative size: a width of 100 with
        // dW = -150 comes to -50 and is held at 1.
        w = std::max(w, 1.0);
        h = std::max(h, 1.0);
        // The padding is added after the shape's size is settled: a shape at x = 120, 100 wide,
        // with 10 on both sides gets a view at 110 that is 120 wide.
        view->setGeometry(int(std::lround(x - padX)), int(std::lround(y - padY)), int(std::lround(w + padW)),
                          int(std::lround(h + padH)));
    }
}

// Callable from any thread. Returns true when the caller has to schedule a flushWrites on the GUI
// thread, and false when one is already due.
bool FormWindowState::queueWrite(PendingWrite write) {
    std::lock_guard guard(writesLock);
    for (PendingWrite& pending : pendingWrites)
        if (pending.name == write.name && pending.property == write.property) {
            // A newer write to the same property replaces the waiting one in its place in the
            // queue. Text "a", then enabled, then text "b" is applied as text "b", then enabled.
            pending = std::move(write);
            return false;
        }
    pendingWrites.push_back(std::move(write));
    if (flushQueued) return false;
    flushQueued = true;
    return true;
}

void FormWindowState::flushWrites() {
    std::vector<PendingWrite> writes;
    {
        // The queue is emptied and the flag cleared under one lock, so a write arriving just
        // afterwards finds the flag down and asks for a new flush instead of being stranded.
        std::lock_guard guard(writesLock);
        writes.swap(pendingWrites);
        flushQueued = false;
    }
    // Applied after the lock is released: setters can emit signals whose handlers queue further
    // writes, and taking the lock again on this thread would deadlock.
    for (const PendingWrite& write : writes)
        applyControlProperty(write.name, write.type, write.property, write.value, write.image);
}

} // namespace tolvarine
