// The builder has no error path: a property that is missing or does not read takes its default, a record
// of a kind it does not know builds nothing.
#include "forms/runtime/FormNativeWindow.h"

#include "forms/runtime/FormStyleRendering.h"
#include "forms/runtime/FormWidgets.h"
#include "stdlib/core/DateAndTimeModule.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace tolvarine {

namespace {

// ---- Reading the plain records -------------------------------------------------------------------------

std::string textOf(const FormValue& record, const char* key, std::string_view fallback = "") {
    // A present value wins even when it prints as empty text: the fallback stands in for a missing
    // key and nothing else. So a "ButtonStyle" given as empty text reads as "", not as "Standard".
    const FormValue* v = record.find(key);
    return v ? v->description() : std::string(fallback);
}
// NaN and infinity count as unreadable and give the fallback. The results go into lround and casts
// to int, for which a value that is not finite has no defined result.
double numberOf(const FormValue& record, const char* key, double fallback) {
    const FormValue* v = record.find(key);
    return v && v->asDouble() && std::isfinite(*v->asDouble()) ? *v->asDouble() : fallback;
}
// The fallback applies when the key is missing. A value of another kind than a boolean is judged
// by isTruthy, so it does not fall back.
bool truthOf(const FormValue& record, const char* key, bool fallback) {
    const FormValue* v = record.find(key);
    return v ? v->isTruthy() : fallback;
}
// A value that asInteger cannot give as a whole number is treated like a missing one.
std::int64_t wholeOf(const FormValue& record, const char* key, std::int64_t fallback) {
    const FormValue* v = record.find(key);
    return v && v->asInteger() ? *v->asInteger() : fallback;
}
// None stands both for a missing key and for a value that does not read as a colour. Callers then
// leave the palette's own colour as it is.
std::optional<QColor> colorOf(const FormValue& record, const char* key) {
    const FormValue* v = record.find(key);
    return v ? colorFromColorObject(*v) : std::nullopt;
}
// The std::string is taken as UTF-8, and toStdString in the event handlers turns it back the same
// way.
QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}
// A dictionary or an object, read alike.
const FormValue* entriesOf(const FormValue& record, const char* key) {
    // The result points into the record, so it may be used no longer than the record lives. A
    // value of another kind gives null, and the caller skips the whole group of settings.
    const FormValue* v = record.find(key);
    return v && (v->isDictionary() || v->isObject()) ? v : nullptr;
}

// The size is in pixels, rounded and held to at least 1, because Qt does not accept a pixel size
// of zero or less. So 12.5 becomes 13, and 0.3 rounds to 0 and becomes 1.
QFont systemFont(double pixelSize, bool bold) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// Turns an array of arrays into rows of printed cells. An entry that is not an array is dropped,
// so later rows move up and a row number counts the rows kept. Rows may differ in length; nothing
// is filled up here.
FormTableRows rowsOf(const FormValue* value) {
    FormTableRows rows;
    if (!value || !value->isArray()) return rows;
    rows.reserve(value->items().size());
    for (const FormValue& row : value->items()) {
        if (!row.isArray()) continue;
        std::vector<std::string> cells;
        cells.reserve(row.items().size());
        for (const FormValue& cell : row.items())
            cells.push_back(cell.description());
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Moves the count from the reference date to the Unix epoch by adding the constant, then rounds to
// whole milliseconds. The date events in wireEventSources subtract the same constant, so a date
// survives the way to the picker and back.
QDateTime dateTimeOf(double secondsSinceReference) {
    return QDateTime::fromMSecsSinceEpoch(
        std::llround((secondsSinceReference + kReferenceDateUnixSeconds) * 1000.0));
}

// Focus changes of a text control, as events.
class FocusWatcher : public QObject {
public:
    // The watched control is passed as the parent, so the watcher is deleted with it, along with
    // the callback that holds a plain pointer to that control.
    FocusWatcher(QObject* parent, std::function<void(bool focused)> changed)
        : QObject(parent), changed(std::move(changed)) {}

protected:
    // The old state of the control is still in place when the callback runs, since a filter sees
    // the event before the control does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            changed(true);
        else if (event->type() == QEvent::FocusOut)
            changed(false);
        // False lets the event go on to the control. With true the control would not learn of its
        // focus change.
        return false;
    }

private:
    std::function<void(bool)> changed;
};

// Left clicks and double clicks on a widget and its children (a date picker's text field and buttons).
class ClickWatcher : public QObject {
public:
    // Qt sends a double click as a press followed by a double click event in place of the second
    // press. The callback therefore runs twice for it, first with false and then with true.
    ClickWatcher(QObject* parent, std::function<void(bool doubleClick)> clicked)
        : QObject(parent), clicked(std::move(clicked)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Both types are delivered as QMouseEvent, which is what makes the cast below valid. The
        // type must be tested before the cast.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                clicked(event->type() == QEvent::MouseButtonDblClick);
        // The click goes on to the widget, which still has to place its cursor or step its value.
        return false;
    }

private:
    std::function<void(bool)> clicked;
};

using Poster = std::function<void(FormEvent)>;

// Fills the four fields that the events share. Handlers that also report a position or a tab set
// those fields on the result before they post it.
FormEvent makeEvent(std::string name, std::string type, FormValue value, std::string controlType) {
    FormEvent event;
    event.controlName = std::move(name);
    event.eventType = std::move(type);
    event.value = std::move(value);
    event.controlType = std::move(controlType);
    return event;
}

// ---- Building ------------------------------------------------------------------------------------------

class Builder {
public:
    // The state and the style sheet are held by reference, so both must outlive the builder. The
    // poster is copied into each connection made here, and so those connections work after the
    // builder is gone.
    Builder(FormWindowState& state, Poster post, const FormStyleSheet& styles)
        : state(state), post(std::move(post)), styles(styles) {}

    // Builds one record as a child of `parent` at its own X and Y (tab pages and the content area alike
    // place children from their top-left corner). `position` is its place among the window's records.
    void buildControl(const FormValue& record, std::size_t position, QWidget* parent, bool onTabPage);
    // Hands the children on its pages back to buildControl with onTabPage set. That call does not
    // build a further tab control, so the nesting ends after one level.
    void buildTabControl(const FormValue& record, QWidget* parent);
    // Builds the first record of type "Toolbar" and ignores later ones.
    void buildToolbar(const std::vector<FormValue>& records, QMainWindow& window);
    // Must run after the controls are built, as it finds them in state.controlViews, and before
    // wireEventSources, which looks at the mark it leaves on a view with a menu.
    void buildContextMenus(const std::vector<FormValue>& records, QMainWindow& window);

private:
    // Enters the view under its plain name, not under the fallback key that the event lists use. A
    // later control with the same name takes the place of the earlier one in both maps, and
    // controls without a name share the entry "".
    void registerControl(const std::string& name, const std::string& type, QWidget* view) {
        // The control's name, for accessibility tools and tests that find controls by name.
        view->setObjectName(qtext(name));
        state.controlViews[name] = view;
        state.controlTypes[name] = type;
    }
    QWidget* buildShape(const FormValue& record, const std::string& type, QWidget* parent);
    // A text field's or text area's font: only the font of its named style (its colour and transform
    // are a label's), else the system font of "FontSize".
    QFont fontFor(const FormValue& record) const {
        // When a style is named, "FontSize" is not read at all.
        if (std::optional<ResolvedStyle> style = namedStyle(record)) return fontFromResolvedStyle(*style);
        return systemFont(numberOf(record, "FontSize", 13), false);
    }

    // The style a record names in "Style", or none when it names none.
    std::optional<ResolvedStyle> namedStyle(const FormValue& record) const {
        // A missing "Style" and an empty one mean the same, so the style sheet is not asked for an
        // empty name.
        const std::string name = textOf(record, "Style");
        if (name.empty()) return std::nullopt;
        return styles.resolve(name);
    }

    // Receives the views, types and per-kind lists as the controls are built; wireEventSources
    // later walks those lists to connect the events.
    FormWindowState& state;
    Poster post;
    const FormStyleSheet& styles;
};

// Creates the widget for the record's type and enters it in the list of its kind, then applies
// geometry, the enabled and visible settings and the registration in one place at the end. Nothing
// posts while a value is set here, because the events are connected later.
void Builder::buildControl(const FormValue& record, std::size_t position, QWidget* parent, bool onTabPage) {
    // A record marked as belonging to a tab is not built on the window itself. It gets its widget
    // when buildTabControl passes it in with onTabPage set.
    if (!onTabPage && record.find("_TabParent")) return;
    const std::string type = textOf(record, "Type");
    const std::string text = textOf(record, "Text");
    const std::string name = textOf(record, "Name");
    // Coordinates are rounded to whole pixels. X and Y may be negative, while a negative width or
    // height becomes 0. A record without sizes gets 100 by 22, the same defaults that the pin
    // entries use.
    const QRect frame(int(std::lround(numberOf(record, "X", 0))), int(std::lround(numberOf(record, "Y", 0))),
                      std::max(0, int(std::lround(numberOf(record, "Width", 100)))),
                      std::max(0, int(std::lround(numberOf(record, "Height", 22)))));
    const std::string p = std::to_string(position);
    // The name under which a control's events are posted. An unnamed text field in fourth place on
    // the window posts as "field3", because positions count from 0, and an unnamed check box posts
    // under its text. On a tab page an empty name stays empty.
    auto key = [&](std::string_view fallback) {
        return name.empty() && !onTabPage ? std::string(fallback) : name;
    };
    QWidget* view = nullptr;
    // Usually the record's own type; the image branch replaces it, since two record types share
    // one widget there.
    std::string registeredType = type;

    if (type == "Label") {
        // Labels have no list of their own and are reached through controlViews alone. The palette
        // below is a copy, so its changes show only after setPalette.
        auto* label = new QLabel(qtext(text), parent);
        QPalette palette = label->palette();
        if (std::optional<ResolvedStyle> style = onTabPage ? std::nullopt : namedStyle(record)) {
            // The style gives the font, the shown text and the colour; an explicit colour still wins.
            label->setFont(decoratedFontFromResolvedStyle(*style));
            label->setText(qtext(applyTextTransform(text, *style)));
            if (auto color =
                    style->foregroundColor ? colorFromHexText(*style->foregroundColor) : std::nullopt)
                palette.setColor(QPalette::WindowText, *color);
        } else {
            label->setFont(systemFont(numberOf(record, "FontSize", 13), truthOf(record, "FontBold", false)));
        }
        // Comes after the style's colour, and that order is what lets the explicit one win.
        if (auto color = colorOf(record, "ForegroundColor")) palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
        view = label;
    } else if (type == "Button") {
        // Picks the widget class first, because the filled look needs FormFilledButton, and then
        // adjusts the palette by the same style. A style not listed here gives a plain push
        // button.
        const std::string style = textOf(record, "ButtonStyle", "Standard");
        QPushButton* button = nullptr;
        if (style == "Primary" || style == "Destructive")
            button = new FormFilledButton(qtext(text), FormFilledButton::Fill::always, parent);
        else if (style == "Toggle")
            button = new FormFilledButton(qtext(text), FormFilledButton::Fill::whenChecked, parent);
        else
            button = new QPushButton(qtext(text), parent);
        // Keeps a button from taking the default role through focus. The one marked as default is
        // the "Primary" button below.
        button->setAutoDefault(false);
        QPalette palette = button->palette();
        // Filled as the designer's preview shows them: the accent colour, or red, under white text.
        if (style == "Primary") {
            button->setDefault(true);
            // The fill comes from the palette's highlight, so it follows the accent colour of the
            // system or theme.
            palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::ButtonText, Qt::white);
        } else if (style == "Destructive") {
            palette.setColor(QPalette::Button, theme::named(NamedColor::red, palette));
            palette.setColor(QPalette::ButtonText, Qt::white);
        } else if (style == "Link") {
            button->setFlat(true);
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
            button->setCursor(Qt::PointingHandCursor);
        } else if (style == "Toggle") {
            // Must come before setChecked, which does nothing on a button that is not checkable.
            button->setCheckable(true);
            button->setChecked(truthOf(record, "Selected", false));
        }
        // An icon name that is not known leaves the button with its text alone. The icon is drawn
        // here in the text colour that the style has set; a "ForegroundColor" is applied
        // afterwards and changes the text.
        if (std::string icon = textOf(record, "Icon"); !icon.empty() && icons::has(qtext(icon)))
            button->setIcon(icons::icon(qtext(icon), palette.color(QPalette::ButtonText)));
        if (auto color = colorOf(record, "ForegroundColor")) palette.setColor(QPalette::ButtonText, *color);
        button->setPalette(palette);
        // The record's text is kept beside the name because the "Click" event carries it as its
        // value.
        state.buttons.push_back({name, text, button});
        view = button;
    } else if (type == "TextField") {
        auto* field = new QLineEdit(qtext(text), parent);
        field->setPlaceholderText(qtext(textOf(record, "Placeholder")));
        if (truthOf(record, "Password", false)) field->setEchoMode(QLineEdit::Password);
        // On a tab page the field keeps the font it has by default, and neither "Style" nor
        // "FontSize" is read.
        if (!onTabPage) field->setFont(fontFor(record));
        QPalette palette = field->palette();
        // Text and Base are the roles an input field paints its letters and its background with,
        // unlike a label, which uses WindowText.
        if (auto color = colorOf(record, "ForegroundColor")) palette.setColor(QPalette::Text, *color);
        if (auto color = colorOf(record, "BackgroundColor")) palette.setColor(QPalette::Base, *color);
        field->setPalette(palette);
        // The constructor leaves the cursor behind the last letter, so a text longer than the
        // field would show its end. At 0 it shows its beginning.
        field->setCursorPosition(0);
        state.textFields.push_back({key("field" + p), field});
        view = field;
    } else if (type == "TextArea") {
        auto* area = new QPlainTextEdit(qtext(text), parent);
        // A text area with "Enabled" false becomes read-only instead of disabled, so its text can
        // still be scrolled and selected. The common step at the end leaves text areas out for
        // this reason.
        area->setReadOnly(!truthOf(record, "Enabled", true));
        if (!onTabPage) area->setFont(fontFor(record));
        QPalette palette = area->palette();
        if (auto color = colorOf(record, "ForegroundColor")) palette.setColor(QPalette::Text, *color);
        if (auto color = colorOf(record, "BackgroundColor")) palette.setColor(QPalette::Base, *color);
        area->setPalette(palette);
        state.textAreas.push_back({key("textarea" + p), area});
        view = area;
    } else if (type == "CheckBox") {
        auto* box = new QCheckBox(qtext(text), parent);
        box->setChecked(truthOf(record, "Checked", false));
        state.checkBoxes.push_back({key(text), box});
        view = box;
    } else if (type == "RadioButton") {
        // Qt treats radio buttons with the same parent as one exclusive group. Those placed on the
        // window form one group and those of each tab page another; a group box is a sibling, not
        // a parent, and does not divide them. If two records say "Selected", the later one ends up
        // checked.
        auto* radio = new QRadioButton(qtext(text), parent);
        radio->setChecked(truthOf(record, "Selected", false));
        state.radioButtons.push_back({key(text), radio});
        view = radio;
    } else if (type == "ComboBox") {
        // Items are shown as they print, and the "Change" event returns that same text rather than
        // the original value.
        auto* combo = new QComboBox(parent);
        if (const FormValue* items = record.find("Items"); items && items->isArray())
            for (const FormValue& item : items->items())
                combo->addItem(qtext(item.description()));
        // On a tab page as on the window: the first item shows, as the designer draws it.
        state.comboBoxes.push_back({key("combo" + p), combo});
        view = combo;
    } else if (type == "ListBox") {
        // A list box is a table view with a single column, no headers and no grid. Each item
        // becomes one row, so the row number in its events is the item's index, counted from 0.
        FormTableRows rows;
        if (const FormValue* items = record.find("Items"); items && items->isArray())
            for (const FormValue& item : items->items())
                rows.push_back({item.description()});
        auto* table = new QTableView(parent);
        // The table is the model's parent and deletes it along with itself.
        auto* model = new FormTableModel(std::move(rows), std::nullopt, 1, false, table);
        table->setModel(model);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setShowGrid(false);
        // A column exists only once the model is set, so the width has to come after setModel.
        // Stretching the last section then lets the single column fill the view when there is more
        // room.
        table->setColumnWidth(0, std::max(0, frame.width() - 20));
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        state.listBoxes.push_back({key("list" + p), table, model});
        view = table;
    } else if (type == "ProgressBar") {
        auto* bar = new QProgressBar(parent);
        // The bar counts in hundredths of a percent, since QProgressBar takes whole numbers only.
        // A value of 33.337 is set as 3334 of 10000.
        bar->setRange(0, 10000);
        bar->setTextVisible(false);
        double value = numberOf(record, "Value", 0);
        bar->setValue(int(std::lround(std::clamp(value, 0.0, 100.0) * 100)));
        // Keeps the value as given, before it is held to the range. For 150 the bar stands at
        // 10000 while the property still says 150.
        bar->setProperty("formValue", value);
        state.progressBars.push_back({name, bar});
        view = bar;
    } else if (type == "Slider") {
        // The three numbers stay fractional and are handed over together; the slider's
        // whole-number position is not used by the events, which ask for doubleValue.
        auto* slider = new FormDoubleSlider(numberOf(record, "Min", 0), numberOf(record, "Max", 100),
                                            numberOf(record, "Value", 50), parent);
        state.sliders.push_back({key("slider" + p), slider});
        view = slider;
    } else if (type == "ImageView" || type == "Canvas") {
        auto* canvas = new FormCanvasView(parent);
        const bool scale = truthOf(record, "ScaleToFit", true);
        QImage image;
        // The file is loaded first. A known "SystemImage" then replaces it, and an unknown one
        // leaves it alone. If neither gives a picture, the canvas receives a null image.
        if (std::string path = textOf(record, "Path"); !path.empty()) image.load(qtext(path));
        if (std::string symbol = textOf(record, "SystemImage");
            !symbol.empty() && icons::has(qtext(symbol))) {
            // The symbol takes half the shorter side, but at least 8 pixels. In a frame of 100 by
            // 22 it is 11 pixels wide, and in one of 10 by 10 it is 8 rather than 5.
            int side = std::max(8, int(std::min(frame.width(), frame.height()) * 0.5));
            image =
                icons::pixmap(qtext(symbol), canvas->palette().color(QPalette::Highlight), side).toImage();
        }
        canvas->setPicture(image, scale);
        state.canvasViews.push_back({name, canvas});
        // An "ImageView" is also known as "Canvas" in controlTypes, which agrees with the control
        // type its events carry.
        registeredType = "Canvas";
        view = canvas;
    } else if (type == "GroupBox" && !onTabPage) {
        auto* box = new QGroupBox(qtext(text), parent);
        // The box is a sibling of the controls it surrounds and lies above those built before it.
        // Mouse events must pass through, or it would catch the clicks meant for them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        view = box;
    } else if (type == "Separator") {
        auto* line = new QFrame(parent);
        // The longer side gives the direction, and a square frame gives a horizontal line.
        line->setFrameShape(frame.width() >= frame.height() ? QFrame::HLine : QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        view = line;
    } else if (type == "Table") {
        FormTableRows rows = rowsOf(record.find("Data"));
        // On a tab page the rows may also stand under "Items"; this is read when there is no
        // "Data".
        if (onTabPage && !record.find("Data")) rows = rowsOf(record.find("Items"));
        const bool hasHeaders = truthOf(record, "HasHeaders", true);
        std::optional<std::vector<std::string>> headers;
        // The first row becomes the headers and leaves the data, so row 0 in the model and in
        // events is the second row given. From the rows ["Name", "Age"] and ["Ann", "30"] come two
        // headers and one row. Without rows there are no headers, even when the record asks for
        // them.
        if (hasHeaders && !rows.empty()) {
            headers = std::move(rows.front());
            rows.erase(rows.begin());
        }
        // The first row alone decides the number of columns: the header row if there is one, else
        // the first data row, else 1. It has to be counted here, before the rows are moved into
        // the model.
        int columns = headers ? int(headers->size()) : !rows.empty() ? int(rows.front().size()) : 1;
        // Covers a table without headers whose first row is empty.
        if (!headers && columns == 0) columns = 1;
        auto* table = new QTableView(parent);
        auto* model =
            new FormTableModel(std::move(rows), headers, columns, truthOf(record, "Editable", false), table);
        table->setModel(model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        if (!hasHeaders) table->horizontalHeader()->hide();
        std::vector<double> widths;
        // Entries that are not numbers are skipped and the later ones move up: from "a", 80 the
        // first column gets 80. On a tab page given widths are not read.
        if (const FormValue* given = record.find("HasColumnWidths"); given && given->isArray() && !onTabPage)
            for (const FormValue& w : given->items())
                if (w.asDouble()) widths.push_back(*w.asDouble());
        // Columns without a given width share the frame evenly, less 4 pixels each and never under
        // 60. A frame 300 wide with three columns gives 96 each; one 100 wide with four would give
        // 21, so each gets 60. With no columns the loop does not run, and the division is not
        // reached.
        for (int i = 0; i < columns; ++i) {
            double width = std::size_t(i) < widths.size()
                               ? widths[std::size_t(i)]
                               : std::max(frame.width() / double(columns) - 4, 60.0);
            table->setColumnWidth(i, int(std::lround(width)));
        }
        if (!truthOf(record, "Editable", false)) table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (onTabPage) table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        state.tableViews.push_back({key("table" + p), table, model});
        view = table;
    } else if (type == "DatePicker" && !onTabPage) {
        // Decides which parts the edit field shows; the calendar form below does not use it.
        const std::string mode = textOf(record, "Mode", "Date");
        QWidget* picker = nullptr;
        // Sets the limits of the calendar, which knows days and no times. The edit field further
        // down takes its limits as full date and time.
        auto apply = [&](auto* widget) {
            if (auto* v = record.find("MinDate"); v && v->dateSeconds())
                widget->setMinimumDate(dateTimeOf(*v->dateSeconds()).date());
            if (auto* v = record.find("MaxDate"); v && v->dateSeconds())
                widget->setMaximumDate(dateTimeOf(*v->dateSeconds()).date());
        };
        // For a date picker "Style" chooses between a calendar and an edit field; it does not name
        // a text style here.
        if (textOf(record, "Style", "Compact") == "Calendar") {
            auto* calendar = new QCalendarWidget(parent);
            calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            apply(calendar);
            // Set after the limits, so that the value is held to them. Without a value the
            // calendar stays on its default, the current day.
            if (auto* v = record.find("Value"); v && v->dateSeconds())
                calendar->setSelectedDate(dateTimeOf(*v->dateSeconds()).date());
            picker = calendar;
        } else {
            // Starts at the present moment, which remains when the record has no "Value".
            auto* edit = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
            edit->setDisplayFormat(mode == "DateTime" ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                   : mode == "Time"   ? QStringLiteral("HH:mm:ss")
                                                      : QStringLiteral("yyyy-MM-dd"));
            // A picker that shows only a time has no date to choose, so it keeps its step buttons
            // instead of the drop-down calendar.
            edit->setCalendarPopup(mode != "Time");
            if (auto* v = record.find("MinDate"); v && v->dateSeconds())
                edit->setMinimumDateTime(dateTimeOf(*v->dateSeconds()));
            if (auto* v = record.find("MaxDate"); v && v->dateSeconds())
                edit->setMaximumDateTime(dateTimeOf(*v->dateSeconds()));
            if (auto* v = record.find("Value"); v && v->dateSeconds())
                edit->setDateTime(dateTimeOf(*v->dateSeconds()));
            picker = edit;
        }
        state.datePickers.push_back({name, picker});
        view = picker;
    } else if ((type == "Rectangle" || type == "Circle" || type == "Line") && !onTabPage) {
        view = buildShape(record, type, parent);
        if (!view) return;
        // The cast holds because buildShape creates this class for all three types. The typed
        // pointer is needed later to attach the click handlers and to recognise lines for pinning.
        state.shapeViews[name] = static_cast<FormShapeView*>(view);
    } else if (type == "TabControl" && !onTabPage) {
        // Returns early because a tab control sets its own geometry, state and registration.
        buildTabControl(record, parent);
        return;
    } else {
        // Reached by toolbars, which buildToolbar makes, by unknown types, and on a tab page also
        // by group boxes, date pickers, shapes and tab controls. Nothing is registered for them.
        return;
    }
    // buildShape has already set a rectangle with room for stroke and shadow. The plain frame
    // would cut these off, and for a line it does not describe the end points at all.
    if (type != "Line" && type != "Rectangle" && type != "Circle") view->setGeometry(frame);
    // Every kind starts disabled or hidden as its record says.
    if (record.find("Enabled") && type != "TextArea" && !truthOf(record, "Enabled", true))
        view->setEnabled(false);
    // An explicit hide is remembered by Qt, so the control stays hidden when its window is shown
    // later.
    if (record.find("Visible") && !truthOf(record, "Visible", true)) view->hide();
    registerControl(name, registeredType, view);
}

// Works out the shape's own box in the parent's coordinates, adds room for stroke and shadow, and
// rounds the sum outwards to whole pixels. What the rounding adds is put into the padding, so the
// drawing keeps its fractional place inside the view.
QWidget* Builder::buildShape(const FormValue& record, const std::string& type, QWidget* parent) {
    auto* shape = new FormShapeView(parent);
    const double x = numberOf(record, "X", 0), y = numberOf(record, "Y", 0);
    double left, top, width, height;
    double pad = 0;
    if (type == "Line") {
        const double toX = numberOf(record, "ToX", x + 100), toY = numberOf(record, "ToY", y);
        shape->shape = FormShapeView::Shape::line;
        shape->lineColor = colorOf(record, "Color");
        shape->lineWidth = std::max(0.0, numberOf(record, "LineWidth", 2.0));
        shape->lineStyle = qtext(textOf(record, "Style", "Solid"));
        // At least 2 in each direction, so that a level or upright line still has a box with an
        // area.
        width = std::max(std::abs(toX - x), 2.0);
        height = std::max(std::abs(toY - y), 2.0);
        left = std::min(x, toX);
        // Measured from the lower end, so the minimum height grows upwards. A line from (10, 20)
        // to (110, 20) gets left 10, top 18, width 100 and height 2, and inside the view it runs
        // from (0, 2) to (100, 2).
        top = std::max(y, toY) - height;
        shape->lineFrom = QPointF(x - left, y - top);
        shape->lineTo = QPointF(toX - left, toY - top);
        // The stroke reaches half its width beyond the segment: the view grows so it is drawn whole.
        pad = shape->lineWidth / 2;
    } else {
        shape->shape = type == "Circle" ? FormShapeView::Shape::circle : FormShapeView::Shape::rectangle;
        shape->fillColor = colorOf(record, "FillColor");
        shape->borderColor = colorOf(record, "BorderColor");
        shape->borderWidth = std::max(0.0, numberOf(record, "BorderWidth", 0));
        shape->cornerRadius = std::max(0.0, numberOf(record, "CornerRadius", 0));
        // Either colour may come out as none when it is missing or does not read; the view
        // receives both as they are.
        if (const FormValue* gradient = entriesOf(record, "Gradient")) {
            shape->gradientFrom = colorOf(*gradient, "From");
            shape->gradientTo = colorOf(*gradient, "To");
            shape->gradientDirection = qtext(textOf(*gradient, "Direction", "Vertical"));
        }
        if (const FormValue* shadow = entriesOf(record, "Shadow")) {
            shape->shadowBlur = std::max(0.0, numberOf(*shadow, "Blur", 0));
            shape->shadowOffsetX = numberOf(*shadow, "OffsetX", 0);
            shape->shadowOffsetY = numberOf(*shadow, "OffsetY", 0);
            shape->shadowColor = colorOf(*shadow, "Color");
        }
        left = x;
        top = y;
        width = numberOf(record, "Width", 100);
        height = numberOf(record, "Height", 22);
    }
    shape->opacity = numberOf(record, "Opacity", 1.0);
    QMarginsF padding(pad, pad, pad, pad);
    if (shape->shadowBlur > 0) {
        // The shadow reaches one and a half times its blur and moves with its offset. Blur 10 with
        // offsets of 4 gives a reach of 15, so 11 pixels are added at the left and top and 19 at
        // the right and bottom. No side goes below 0, even when the offset exceeds the reach.
        double reach = shape->shadowBlur * 1.5;
        padding += QMarginsF(
            std::max(0.0, reach - shape->shadowOffsetX), std::max(0.0, reach - shape->shadowOffsetY),
            reach + std::max(0.0, shape->shadowOffsetX), reach + std::max(0.0, shape->shadowOffsetY));
    }
    shape->padding = padding;
    QRectF outer = QRectF(left, top, width, height).marginsAdded(padding);
    // The smallest whole-pixel rectangle that contains the outer one: a left edge of 10.5 moves to
    // 10, and a right edge of 30.5 to 31.
    QRect pixels = outer.toAlignedRect();
    // Recomputed from the rounded rectangle. With left 10.5, width 20 and no other padding, the
    // view spans 10 to 31 and gets 0.5 on both sides. QRect::right and bottom name the last pixel
    // inside, hence the 1 added to reach the edge.
    shape->padding = QMarginsF(left - pixels.left(), top - pixels.top(), pixels.right() + 1 - (left + width),
                               pixels.bottom() + 1 - (top + height));
    shape->setGeometry(pixels);
    return shape;
}

// Builds the pages first and then the children, because each child is placed by page index. It
// connects its own events too, since wireEventSources has no list for tab controls.
void Builder::buildTabControl(const FormValue& record, QWidget* parent) {
    const std::string name = textOf(record, "Name");
    auto* tabs = new QTabWidget(parent);
    tabs->setGeometry(int(std::lround(numberOf(record, "X", 0))), int(std::lround(numberOf(record, "Y", 0))),
                      int(std::lround(numberOf(record, "Width", 100))),
                      int(std::lround(numberOf(record, "Height", 22))));
    const std::string position = textOf(record, "Position", "Top");
    if (position == "Bottom")
        tabs->setTabPosition(QTabWidget::South);
    else if (position == "Left")
        tabs->setTabPosition(QTabWidget::West);
    else if (position == "Right")
        tabs->setTabPosition(QTabWidget::East);
    // A named style gives the tabs its size only.
    if (std::optional<ResolvedStyle> style = namedStyle(record))
        tabs->tabBar()->setFont(systemFont(style->fontSize, false));
    else if (double size = numberOf(record, "FontSize", 0); size > 0)
        tabs->tabBar()->setFont(systemFont(size, false));
    std::vector<std::string> titles;
    if (const FormValue* given = record.find("Tabs"); given && given->isArray())
        for (const FormValue& t : given->items())
            titles.push_back(t.description());
    // Guarantees one page, so children with the default index 0 have somewhere to go.
    if (titles.empty()) titles.push_back("Tab 1");
    std::vector<QWidget*> pages;
    for (const std::string& title : titles) {
        // Created without a parent, because addTab hands the page over to the tab widget, which
        // then owns it.
        auto* page = new QWidget;
        tabs->addTab(page, qtext(title));
        pages.push_back(page);
    }
    // The pages remain without their bar; switching them is then left to the program.
    if (position == "None") tabs->tabBar()->hide();
    if (const FormValue* children = record.find("_tabChildren"); children && children->isArray()) {
        for (const FormValue& child : children->items()) {
            if (!child.isObject()) continue;
            // A child without "_TabIndex" goes on the first page. An index outside the pages drops
            // the child instead of moving it to another page.
            std::int64_t index = wholeOf(child, "_TabIndex", 0);
            if (index < 0 || index >= std::int64_t(pages.size())) continue;
            // The position can be 0 for every child, as it serves only for fallback keys, and
            // these are not made on a tab page.
            buildControl(child, 0, pages[std::size_t(index)], true);
        }
    }
    // A number outside the pages is ignored and leaves the first page in front. This must stay
    // before the connections below, or building would post a "Change".
    std::int64_t selected = wholeOf(record, "SelectedTab", 0);
    if (selected >= 0 && selected < std::int64_t(pages.size())) tabs->setCurrentIndex(int(selected));
    if (record.find("Enabled") && !truthOf(record, "Enabled", true)) tabs->setEnabled(false);
    if (record.find("Visible") && !truthOf(record, "Visible", true)) tabs->hide();
    registerControl(name, "TabControl", tabs);
    // The page switches of the user; the selection made above posts nothing.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [post = post, name, tabs](int index) {
        // Qt reports -1 when no page is current, for which there is no tab name to send.
        if (index < 0) return;
        FormEvent event = makeEvent(name, "Change", FormValue::integer(index), "TabControl");
        event.tabIndex = index;
        event.tabName = tabs->tabText(index).toStdString();
        post(std::move(event));
    });
    QObject::connect(tabs, &QTabWidget::tabBarDoubleClicked, tabs, [post = post, name, tabs](int index) {
        // A double click on the empty part of the bar comes with -1 and is no event of a tab.
        if (index < 0) return;
        FormEvent event = makeEvent(name, "DoubleClick", FormValue::integer(index), "TabControl");
        event.tabIndex = index;
        event.tabName = tabs->tabText(index).toStdString();
        post(std::move(event));
    });
    // The bar emits customContextMenuRequested only under this policy.
    tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tabs->tabBar(), &QWidget::customContextMenuRequested, tabs,
                     [post = post, name, tabs](const QPoint& at) {
                         // The position is in the bar's own coordinates, since the bar is the
                         // sender, and so it can go to tabAt unchanged. Beside the tabs the result
                         // is -1.
                         int index = tabs->tabBar()->tabAt(at);
                         if (index < 0) return;
                         FormEvent event =
                             makeEvent(name, "RightClick", FormValue::integer(index), "TabControl");
                         event.tabIndex = index;
                         event.tabName = tabs->tabText(index).toStdString();
                         post(std::move(event));
                     });
}

// The cast to unsigned char is required: where char is signed, a byte of a UTF-8 letter outside
// ASCII is negative, and tolower is undefined for that.
std::string lowered(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Builds the bar and connects its items on the spot, since they are entered in none of the lists
// that wireEventSources walks. A window without a toolbar record gets no bar.
void Builder::buildToolbar(const std::vector<FormValue>& records, QMainWindow& window) {
    const FormValue* record = nullptr;
    for (const FormValue& r : records)
        if (textOf(r, "Type") == "Toolbar") {
            record = &r;
            break;
        }
    if (!record) return;
    const std::string name = textOf(*record, "Name", "toolbar");
    auto* toolbar = new QToolBar(qtext(name), &window);
    // The prefix keeps the object names of the bar and its items apart from those of controls,
    // which carry their plain names.
    toolbar->setObjectName(qtext("tolvarine." + name));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(20, 20));
    const std::string style = lowered(textOf(*record, "Style", "unified"));
    if (style == "unifiedcompact") toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Any style but "expanded" asks for the joined title and tool bar. The call has an effect on
    // macOS only.
    window.setUnifiedTitleAndToolBarOnMac(style != "expanded");
    const QColor iconColor = toolbar->palette().color(QPalette::ButtonText);
    if (const FormValue* items = record->find("Items"); items && items->isArray()) {
        for (const FormValue& item : items->items()) {
            if (!item.isObject()) continue;
            const std::string itemName = textOf(item, "Name"), label = textOf(item, "Label");
            // The kind is compared in lower case, so "FlexibleSpace" and "flexiblespace" are the
            // same. An item with no kind, or with an unknown one, becomes a button.
            const std::string icon = textOf(item, "Icon"), kind = lowered(textOf(item, "Type", "Button"));
            if (kind == "separator") {
                auto* gap = new QWidget(toolbar);
                gap->setFixedWidth(12);
                toolbar->addWidget(gap);
            } else if (kind == "flexiblespace") {
                auto* spring = new QWidget(toolbar);
                // Takes up the free width and so pushes the items after it to the far end of the
                // bar.
                spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                toolbar->addWidget(spring);
            } else if (kind == "search") {
                auto* field = new QLineEdit(toolbar);
                std::string placeholder = textOf(item, "Placeholder");
                field->setPlaceholderText(qtext(placeholder.empty() ? "Search..." : placeholder));
                field->setClearButtonEnabled(true);
                field->setMaximumWidth(220);
                field->setObjectName(qtext("tolvarine." + itemName));
                toolbar->addWidget(field);
                // textEdited follows the user's typing and not a setText by the program. Each edit
                // posts at once, unlike a window's text field, which waits for Enter or the loss
                // of focus.
                QObject::connect(field, &QLineEdit::textEdited, field,
                                 [post = post, itemName](const QString& t) {
                                     post(makeEvent(itemName, "Change", FormValue::text(t.toStdString()),
                                                    "ToolbarSearch"));
                                 });
            } else {
                auto* action = toolbar->addAction(qtext(label));
                action->setObjectName(qtext("tolvarine." + itemName));
                action->setToolTip(qtext(label));
                if (!icon.empty() && icons::has(qtext(icon)))
                    action->setIcon(icons::icon(qtext(icon), iconColor, 20));
                // The item's name identifies the event, and its label travels as the value.
                QObject::connect(action, &QAction::triggered, toolbar, [post = post, itemName, label] {
                    post(makeEvent(itemName, "Click", FormValue::text(label), "ToolbarItem"));
                });
            }
        }
    }
    window.addToolBar(Qt::TopToolBarArea, toolbar);
    // A toolbar is entered with its type but not among the views, so buildContextMenus finds no
    // view for it there.
    state.controlTypes[name] = "Toolbar";
}

// Gives each built control that has "_ContextMenu" entries a menu whose choices post under the
// control's name. The menus belong to the window and are deleted with it.
void Builder::buildContextMenus(const std::vector<FormValue>& records, QMainWindow& window) {
    auto addMenu = [&](const FormValue& record) {
        const std::string name = textOf(record, "Name");
        const FormValue* entries = record.find("_ContextMenu");
        if (!entries || !entries->isArray() || entries->items().empty()) return;
        // A record that built nothing has no entry here and is passed over.
        auto found = state.controlViews.find(name);
        if (found == state.controlViews.end() || !found->second) return;
        QWidget* view = found->second;
        auto* menu = new QMenu(qtext(name), &window);
        menu->setObjectName(qtext(name));
        for (const FormValue& entry : entries->items()) {
            // Of the plain texts only "separator" has a meaning, in upper or lower case; others
            // are skipped.
            if (entry.isText()) {
                if (lowered(entry.description()) == "separator") menu->addSeparator();
                continue;
            }
            if (!entry.isDictionary()) continue;
            const std::string title = textOf(entry, "Text");
            QAction* action = menu->addAction(qtext(title));
            // The record gives the key without its modifier: "S" becomes Ctrl+S, and "Shift+S"
            // becomes Ctrl+Shift+S. Qt reads Ctrl as the Command key on macOS.
            if (std::string shortcut = textOf(entry, "Shortcut"); !shortcut.empty())
                action->setShortcut(QKeySequence(qtext("Ctrl+" + shortcut)));
            if (std::string icon = textOf(entry, "Icon"); !icon.empty() && icons::has(qtext(icon)))
                action->setIcon(icons::icon(qtext(icon), menu->palette().color(QPalette::Text)));
            QObject::connect(action, &QAction::triggered, menu, [post = post, name, title] {
                post(makeEvent(name, "ContextMenu", FormValue::text(title), "ContextMenu"));
            });
        }
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // Read by the right-click wiring in wireEventSources, which then leaves the control alone.
        // Without the mark a right click would open the menu and post "RightClick" as well.
        view->setProperty("formHasMenu", true);
        // The position arrives relative to the view, while popup expects screen coordinates. With
        // the menu as context, the connection ends as soon as the menu or the view is deleted.
        QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                         [menu, view](const QPoint& at) { menu->popup(view->mapToGlobal(at)); });
    };
    for (const FormValue& record : records) {
        addMenu(record);
        // The outer loop takes every record of the window, those marked "_TabParent" included. A
        // child with that mark is therefore skipped here, so that one found in both lists does not
        // get two menus.
        if (const FormValue* children = record.find("_tabChildren"); children && children->isArray())
            for (const FormValue& child : children->items())
                if (child.isObject() && !child.find("_TabParent")) addMenu(child);
    }
}

// ---- Wiring -------------------------------------------------------------------------------------------

void wireEventSources(FormWindowState& state, const Poster& post) {
    // Runs once, after the controls have their starting values, so setting those has posted
    // nothing. Each connection uses the widget as its context and ends with it. The static casts
    // in this function rely on buildControl putting only the matching class into each list.
    for (const auto& [name, text, button] : state.buttons) {
        QObject::connect(button, &QAbstractButton::clicked, button, [post, name = name, text = text] {
            post(makeEvent(name, "Click", FormValue::text(text), "Button"));
        });
    }
    // Both kinds listen to clicked and not to toggled. A program's setChecked therefore posts
    // nothing, nor does the radio button that loses its mark when another is chosen.
    for (const auto& [list, type] :
         {std::pair{&state.checkBoxes, "CheckBox"}, std::pair{&state.radioButtons, "RadioButton"}})
        for (const auto& [name, widget] : *list) {
            auto* button = static_cast<QAbstractButton*>(widget.data());
            QObject::connect(
                button, &QAbstractButton::clicked, button,
                [post, name = name, button, type = std::string(type)] {
                    post(makeEvent(name, "Change", FormValue::boolean(button->isChecked()), type));
                });
        }
    for (const auto& [name, widget] : state.sliders) {
        auto* slider = static_cast<FormDoubleSlider*>(widget.data());
        // valueChanged answers to any change of the position, by hand or by the program, unless
        // signals are blocked. Its whole number is left aside and the fractional value is read
        // from the slider.
        QObject::connect(slider, &QSlider::valueChanged, slider, [post, name = name, slider] {
            post(makeEvent(name, "Change", FormValue::real(slider->doubleValue()), "Slider"));
        });
    }
    for (const auto& [name, widget] : state.comboBoxes) {
        auto* combo = static_cast<QComboBox*>(widget.data());
        // activated comes from the user's choice and not from a change by the program. It also
        // comes when the same item is chosen again.
        QObject::connect(combo, &QComboBox::activated, combo, [post, name = name, combo](int index) {
            post(makeEvent(name, "Change",
                           FormValue::text(index >= 0 ? combo->itemText(index).toStdString() : ""),
                           "ComboBox"));
        });
    }
    for (const auto& [name, widget] : state.textFields) {
        auto* field = static_cast<QLineEdit*>(widget.data());
        field->installEventFilter(new FocusWatcher(field, [post, name = name, field](bool focused) {
            std::string text = field->text().toStdString();
            // Losing focus posts "Change" and then "Blur", so a handler for "Blur" runs after the
            // new text was reported. The text is not compared with the earlier one, so "Change"
            // comes even when nothing was typed.
            if (!focused) post(makeEvent(name, "Change", FormValue::text(text), "TextField"));
            post(makeEvent(name, focused ? "Focus" : "Blur", FormValue::text(text), "TextField"));
        }));
        // Enter reports the text while the focus stays in the field; leaving the field later
        // reports it again.
        QObject::connect(field, &QLineEdit::returnPressed, field, [post, name = name, field] {
            post(makeEvent(name, "Change", FormValue::text(field->text().toStdString()), "TextField"));
        });
    }
    for (const auto& [name, widget] : state.textAreas) {
        auto* area = static_cast<QPlainTextEdit*>(widget.data());
        // The Enter key starts a new line in a text area, so there is no counterpart to the
        // field's returnPressed, and "Change" comes with the loss of focus.
        area->installEventFilter(new FocusWatcher(area, [post, name = name, area](bool focused) {
            std::string text = area->toPlainText().toStdString();
            if (!focused) post(makeEvent(name, "Change", FormValue::text(text), "TextArea"));
            post(makeEvent(name, focused ? "Focus" : "Blur", FormValue::text(text), "TextArea"));
        }));
    }
    for (const auto& [name, view, model] : state.listBoxes) {
        QTableView* table = view;
        // The selection model comes into being with setModel, so the model must be in place by
        // now. Setting another model later would bring a new selection model without this
        // connection.
        QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                         [post, name = name, table] {
                             auto row = [table] {
                                 // An emptied selection is reported as row -1.
                                 QModelIndexList rows = table->selectionModel()->selectedRows();
                                 return rows.isEmpty() ? -1 : rows.front().row();
                             };
                             // One selection posts two events with the same row, "Change" first
                             // and "Select" second.
                             post(makeEvent(name, "Change", FormValue::integer(row()), "ListBox"));
                             post(makeEvent(name, "Select", FormValue::integer(row()), "ListBox"));
                         });
        QObject::connect(
            table, &QAbstractItemView::doubleClicked, table, [post, name = name](const QModelIndex& index) {
                if (index.isValid())
                    post(makeEvent(name, "DoubleClick", FormValue::integer(index.row()), "ListBox"));
            });
    }
    for (const auto& [name, view, model] : state.tableViews) {
        QTableView* table = view;
        QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                         [post, name = name, table] {
                             // A table posts "Select" without a "Change". Its rows are counted in
                             // the model, without the header row.
                             QModelIndexList rows = table->selectionModel()->selectedRows();
                             post(makeEvent(name, "Select",
                                            FormValue::integer(rows.isEmpty() ? -1 : rows.front().row()),
                                            "Table"));
                         });
        QObject::connect(
            table, &QAbstractItemView::doubleClicked, table, [post, name = name](const QModelIndex& index) {
                if (index.isValid())
                    post(makeEvent(name, "DoubleClick", FormValue::integer(index.row()), "Table"));
            });
    }
    for (const auto& [name, shape] : state.shapeViews) {
        auto typeIt = state.controlTypes.find(name);
        std::string type = typeIt == state.controlTypes.end() ? "Shape" : typeIt->second;
        // Makes one handler per event type. The type is held as a plain pointer, so it must be a
        // string literal or something else that lives as long as the shape.
        auto poster = [post, name = name, type](const char* eventType) {
            return [post, name, type, eventType](double x, double y) {
                FormEvent event = makeEvent(name, eventType, {}, type);
                event.localX = x;
                event.localY = y;
                post(std::move(event));
            };
        };
        shape->onClick = poster("Click");
        shape->onRightClick = poster("RightClick");
    }
    for (const auto& [name, widget] : state.datePickers) {
        // The inverse of dateTimeOf: milliseconds since the Unix epoch become seconds since the
        // reference date.
        auto dateEvent = [post, name = name](const QDateTime& when) {
            double seconds = double(when.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds;
            post(makeEvent(name, "Change", FormValue::date(seconds), "DatePicker"));
        };
        if (auto* edit = qobject_cast<QDateTimeEdit*>(widget.data())) {
            // Connected after the starting value and limits are set, so those post nothing. A
            // later change by the program does post, as the signal does not tell it from the
            // user's.
            QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, dateEvent);
            auto* watcher = new ClickWatcher(edit, [post, name = name, edit](bool doubleClick) {
                // Read while the press is still on its way to the picker, so a click on a step
                // button reports the value before the step.
                double seconds =
                    double(edit->dateTime().toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds;
                post(makeEvent(name, doubleClick ? "DoubleClick" : "Click", FormValue::date(seconds),
                               "DatePicker"));
            });
            edit->installEventFilter(watcher);
            // A press goes to the child under the mouse first, so the text field inside needs the
            // filter as well. Children created after this point are not covered.
            for (QWidget* part : edit->findChildren<QWidget*>())
                part->installEventFilter(watcher);
        } else if (auto* calendar = qobject_cast<QCalendarWidget*>(widget.data()))
            QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                             [dateEvent, calendar] { dateEvent(calendar->selectedDate().startOfDay()); });
    }
    // Push buttons and date pickers report right clicks unless they carry a context menu.
    auto rightClicks = [&](const std::string& name, QWidget* widget, const char* type) {
        // A control with a context menu keeps its right click for the menu. This is why the menus
        // must be built before the wiring.
        if (widget->property("formHasMenu").toBool()) return;
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                         [post, name, type] { post(makeEvent(name, "RightClick", {}, type)); });
    };
    for (const auto& [name, text, button] : state.buttons)
        rightClicks(name, button, "Button");
    for (const auto& [name, widget] : state.datePickers)
        rightClicks(name, widget, "DatePicker");
    for (const auto& [name, widget] : state.canvasViews) {
        auto* canvas = static_cast<FormCanvasView*>(widget.data());
        // As with the shapes, one handler per event type, each adding the position in the canvas
        // to the event.
        auto poster = [post, name = name](const char* eventType) {
            return [post, name, eventType](double x, double y) {
                FormEvent event = makeEvent(name, eventType, {}, "Canvas");
                event.localX = x;
                event.localY = y;
                post(std::move(event));
            };
        };
        canvas->onClick = poster("Click");
        canvas->onMouseMove = poster("MouseMove");
        canvas->onRightClick = poster("RightClick");
        canvas->onMouseDown = poster("MouseDown");
        canvas->onMouseDrag = poster("MouseDrag");
        canvas->onMouseUp = poster("MouseUp");
    }
}

} // namespace

// Translates the window's settings into Qt flags. CustomizeWindowHint switches off the default
// title bar hints, so a button appears only if its own hint is added here.
FormWindowFlags formWindowFlags(const std::string& windowType, bool resizable, bool minimizable,
                                bool maximizable, bool closeButton, bool alwaysOnTop) {
    FormWindowFlags result;
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (windowType == "Dialog") {
        // Dialogs and utility windows have a close button and a fixed size whatever the other
        // arguments say; alwaysOnTop still counts for them.
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
        result.resizable = false;
    } else if (windowType == "Utility") {
        flags = Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
        result.resizable = false;
    } else if (windowType == "FullScreen") {
        flags |= Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint;
        result.fullScreen = true;
    } else {
        if (closeButton) flags |= Qt::WindowCloseButtonHint;
        if (minimizable) flags |= Qt::WindowMinimizeButtonHint;
        // A window that cannot be resized gets no maximize button, even if the record asks for
        // one.
        if (resizable && maximizable) flags |= Qt::WindowMaximizeButtonHint;
        result.resizable = resizable;
    }
    if (alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
    result.flags = flags;
    return result;
}

std::shared_ptr<FormWindowState> buildNativeWindow(const FormWindowSpec& spec, FormWindowId windowId,
                                                   std::shared_ptr<FormEventHub> hub) {
    // Builds in a fixed order: controls, pin entries, toolbar, menus, size and place, then the
    // events. The window is left hidden; showFormWindow shows it and posts the first events.
    auto state = std::make_shared<FormWindowState>(windowId, std::move(hub));
    // The handlers live in widgets that the state leads to, so they hold it weakly. They do not
    // keep it alive, and once it is gone their events are dropped.
    std::weak_ptr<FormWindowState> weak = state;
    Poster post = [weak](FormEvent event) {
        if (auto held = weak.lock()) held->post(std::move(event));
    };
    const FormValue& w = spec.window;
    const double width = numberOf(w, "Width", 400), height = numberOf(w, "Height", 300);
    FormWindowFlags flags = formWindowFlags(
        textOf(w, "WindowType", "Standard"), truthOf(w, "Resizable", true), truthOf(w, "Minimizable", true),
        truthOf(w, "Maximizable", true), truthOf(w, "CloseButton", true), truthOf(w, "AlwaysOnTop", false));
    auto* window = new FormMainWindow(nullptr, flags.flags);
    // Closing only hides the window, so the state's pointer stays usable while the close is
    // handled. destroyFormWindow deletes it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(qtext(textOf(w, "Title", "Form")));
    window->setWindowOpacity(numberOf(w, "Opacity", 1.0));
    state->window = window;
    state->showFullScreen = flags.fullScreen;

    auto* content = new QWidget;
    content->setMinimumSize(0, 0);
    if (auto color = colorOf(w, "BackgroundColor")) {
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, *color);
        content->setPalette(palette);
        // A child widget does not paint its Window colour by itself; without this the background
        // colour would not show.
        content->setAutoFillBackground(true);
    }
    // Serves windows that bring no styles of their own. It is static because the builder keeps a
    // reference, and one sheet is enough for all such windows.
    static const FormStyleSheet builtInStylesOnly;
    Builder builder(*state, post, spec.styles ? *spec.styles : builtInStylesOnly);
    for (std::size_t i = 0; i < spec.controls.size(); ++i)
        builder.buildControl(spec.controls[i], i, content, false);

    state->originalWidth = width;
    state->originalHeight = height;
    // One entry for each record in the same order, including records that built nothing. The
    // defaults repeat those of buildControl, so an entry matches the geometry the control was
    // given.
    for (const FormValue& record : spec.controls)
        state->pinData.push_back({textOf(record, "Name"), textOf(record, "Pin", "TopLeft"),
                                  numberOf(record, "X", 0), numberOf(record, "Y", 0),
                                  numberOf(record, "Width", 100), numberOf(record, "Height", 22),
                                  std::nullopt});
    // A line gets its rectangle from its end points and stroke, which X, Y, "Width" and "Height"
    // do not describe. The real geometry is therefore kept with its entry.
    for (FormPinEntry& entry : state->pinData)
        if (auto found = state->shapeViews.find(entry.name);
            found != state->shapeViews.end() && found->second &&
            found->second->shape == FormShapeView::Shape::line)
            entry.builtGeometry = found->second->geometry();
    // After the controls and before the size is worked out, because the toolbar's height goes into
    // it.
    builder.buildToolbar(spec.controls, *window);
    builder.buildContextMenus(spec.controls, *window);
    window->setCentralWidget(content);

    // The given height is meant for the content, so the toolbar is added on top: 300 with a bar of
    // 50 makes a window of 350. The size hint is used because nothing has been laid out before the
    // first show.
    int toolbarHeight = 0;
    for (QToolBar* toolbar : window->findChildren<QToolBar*>())
        toolbarHeight += toolbar->sizeHint().height();
    QSize size(int(std::lround(width)), int(std::lround(height)) + toolbarHeight);
    window->resize(size);
    if (!flags.resizable) window->setFixedSize(size);
    const FormValue* x = w.find("X");
    const FormValue* y = w.find("Y");
    QScreen* screen = QGuiApplication::primaryScreen();
    // Both coordinates are needed and count from the top left corner of the primary screen. With
    // one missing or not a number, the window is centred in the area that the system's bars leave
    // free.
    if (x && y && x->asDouble() && y->asDouble()) {
        QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
        window->move(origin + QPoint(int(std::lround(*x->asDouble())), int(std::lround(*y->asDouble()))));
    } else if (screen) {
        QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }

    // Comes after the menus, whose marks it reads.
    wireEventSources(*state, post);
    window->onResize = [weak] {
        auto held = weak.lock();
        if (!held || !held->isOpen() || !held->window) return;
        // Only the user's resizes count: showing the window sizes it too.
        QSize now = held->window->size();
        // shownSize is empty until showFormWindow sets it, so the sizing above and the one caused
        // by showing post nothing. A resize to the same size is also passed over.
        if (!held->shownSize || *held->shownSize == now) return;
        held->shownSize = now;
        // The controls are moved before the event goes out, so a handler for "Resize" finds them
        // in their new places.
        held->relayoutPinnedControls();
        held->post(makeEvent("_window", "Resize", {}, "Window"));
    };
    window->onUserClose = [weak] {
        auto held = weak.lock();
        // The state is marked closed before anything is posted. If markClosed returns false, no
        // "Close" event follows.
        if (!held || !held->markClosed()) return;
        // Straight to the hub: the window is no longer open, and the run thread runs its OnClose before it
        // lets the window go.
        held->hub->post(held->windowId, makeEvent("_window", "Close", {}, "Window"));
    };
    return state;
}

void showFormWindow(const std::shared_ptr<FormWindowState>& state) {
    // The window may already have been destroyed, and then neither "Load" nor "Paint" is posted.
    if (!state->window) return;
    if (state->showFullScreen)
        state->window->showFullScreen();
    else
        state->window->show();
    // From here on onResize reports changes. It has to follow the show call, as a full-screen
    // window gets its real size there.
    state->shownSize = state->window->size();
    // The offscreen platform (tests, CI) has no window stacking to ask for.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        state->window->raise();
        state->window->activateWindow();
    }
    // "Load" goes out before the "Paint" of the canvases, so a program can prepare what it wants
    // to draw.
    state->post(makeEvent("_window", "Load", {}, "Window"));
    for (const auto& [name, canvas] : state->canvasViews)
        state->post(makeEvent(name, "Paint", {}, "Canvas"));
}

void destroyFormWindow(FormWindowState& state) {
    // The cast also gives null for a window that is already gone, and then nothing is done.
    if (auto* window = qobject_cast<FormMainWindow*>(state.window.data())) {
        window->closingByProgram = true;
        // Both callbacks are removed before close, so that a close by the program posts neither
        // "Resize" nor "Close".
        window->onResize = nullptr;
        window->onUserClose = nullptr;
        window->close();
        // The deletion waits for the event loop, so code of the window that is still running on
        // the call stack can finish first.
        window->deleteLater();
    }
}

} // namespace tolvarine
