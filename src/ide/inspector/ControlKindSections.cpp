// The sections of the selected control's Properties tab that depend on its kind, from "PIN" to "STATES":
// a shape gets its fill, stroke, gradient and shadow (a line its line style); every other kind its text
// style, the rows of its kind and its states. Each commit ends in one writer through `InspectorEdits`
// (`ControlEdits.h` says what each writes).

#include "ide/inspector/ControlKindSections.h"

#include "forms/model/StyleSheetState.h"
#include "ide/inspector/ControlEdits.h"
#include "ide/inspector/ControlRows.h"
#include "ide/inspector/InspectorEdits.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/ListEntriesView.h"
#include "ide/inspector/PinEditor.h"
#include "ui/ActionText.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace tolvarine {

namespace {

using T = FormControlType;
using ControlPtr = std::shared_ptr<FormControl>;
using inspector_metrics::kMargin;

bool isTextKind(T type) {
    // Decides who gets the "TEXT" section in `addControlKindSections`. Kinds with a text of
    // another sort, such as the titles of a tab control or the entries of a list, are left out
    // because their own sections edit them.
    switch (type) {
    case T::Label:
    case T::Button:
    case T::TextField:
    case T::TextArea:
    case T::CheckBox:
    case T::RadioButton:
    case T::GroupBox:
        return true;
    default:
        return false;
    }
}

// Runs one of `controlEdits` on the live control once the row's signal has returned.
template <class Edit> void edit(const InspectorEdits& edits, const ControlPtr& control, Edit&& change) {
    // As the edit runs later, `change` moves into the closure, and callers must capture the row's
    // values by copy: a reference to a signal argument would be gone by then. Inside the edit, use
    // the `c` that is passed in and not a captured control, because a writer reads the forms back
    // and leaves earlier control objects behind.
    edits.editControl(control, [change = std::forward<Edit>(change)](InspectorWriters& w, FormControl& c) {
        change(w, c);
    });
}

// What a colour row of the control shows before the dialog's OK: `Field` of the model alone.
template <auto Field> std::function<void(const std::string&)> showColour(const InspectorEdits& edits, const ControlPtr& control) {
    return [edits, control](const std::string& hex) {
        // `hex` is captured by reference, unlike in the edits above, so the callback must run
        // before this call returns. No writer is handed in, which keeps the preview out of the
        // code.
        edits.showOnControl(control, [&hex](FormControl& c) { c.template set<Field>(hex); });
    };
}

// A row of the column's look whose parts the caller makes.
QWidget* makeRowHolder(InspectorColumn& column, int vertical, int spacing, QHBoxLayout*& line) {
    // Returns the row and hands its layout back through `line`, so the caller's pointer can start
    // out null. The row is already in the column when the caller fills it; `vertical` is both the
    // top and the bottom margin.
    auto* row = new QWidget(column.host());
    line = new QHBoxLayout(row);
    line->setContentsMargins(kMargin, vertical, kMargin, vertical);
    line->setSpacing(spacing);
    column.addWidget(row);
    return row;
}

QLabel* symbolLabel(const QString& symbol, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(symbol, colour, size, parent->devicePixelRatioF()));
    // A pixmap does not tell which symbol it was drawn from. Keeping the name beside it allows the
    // icon to be drawn again in another colour, which is how `tintRowIcon` works.
    label->setProperty("symbol", symbol);
    return label;
}

// The picker's row icon in another colour than the secondary one.
void tintRowIcon(QWidget* editor, NamedColor colour) {
    // The row is found through the editor's parent, so the editor must already have been placed.
    // Without a parent the call does nothing.
    QWidget* row = editor->parentWidget();
    if (!row) return;
    // Looking at direct children alone leaves labels inside the editor untouched. The caption is a
    // label too, so one without a symbol name is passed over; the first with a name is redrawn and
    // ends the search.
    for (QLabel* icon : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString symbol = icon->property("symbol").toString();
        if (symbol.isEmpty()) continue;
        icon->setPixmap(icons::pixmap(symbol, theme::named(colour, row->palette()), inspector_metrics::kIconSize,
                                      row->devicePixelRatioF()));
        return;
    }
}

// ---- PIN

void addPinSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(QStringLiteral("PIN"));
    auto* holder = new QWidget(column.host());
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(kMargin, 0, kMargin, 2);
    auto* grid = new PinEditor(holder);
    grid->setObjectName(column.fieldName(QStringLiteral("Pin")));
    grid->setAccessibleName(QStringLiteral("Pin"));
    grid->setPin(QString::fromStdString(control->pin));
    line->addWidget(grid, 0, Qt::AlignHCenter);
    column.addWidget(holder);
    // The grid reports just the edge that was clicked. `togglePinEdge` works out the new pin from
    // the control, so the result depends on the pin at the time the edit runs and not on what the
    // grid last showed.
    QObject::connect(grid, &PinEditor::edgeClicked, grid, [edits, control](PinEdge edge) {
        edit(edits, control, [edge](InspectorWriters& w, FormControl& c) { controlEdits::togglePinEdge(w, c, edge); });
    });
    // The grid is brought in line with the model here, which also covers pin changes made
    // elsewhere. It may be destroyed before the callback, hence the `QPointer`.
    column.onRefresh([grid = QPointer(grid), control] {
        if (grid) grid->setPin(QString::fromStdString(control->pin));
    });
}

// ---- shapes

// A number row whose field takes no number below `minimum` (the code has no signed form for it).
InspectorNumberField* metricRow(InspectorColumn& column, const QString& symbol, const QString& caption,
                                std::function<std::int64_t()> value, std::function<void(std::int64_t)> commit,
                                std::int64_t minimum) {
    InspectorNumberField* field = column.numberRow(symbol, caption, std::move(value), std::move(commit));
    // The limit sits on the field itself, so a negative number is turned down before the commit
    // callback sees it. The callers below rely on this and do not look at the `false` their
    // setters give for a negative value.
    field->setMinimum(minimum);
    return field;
}

QString percentText(double opacity) {
    // Infinity and NaN have no percentage, so a dash stands in. Otherwise the value is rounded to
    // a whole percent: 0.5 gives "50%" and 0.333 gives "33%".
    if (!std::isfinite(opacity)) return QStringLiteral("\u2014");
    return QString::asprintf("%.0f%%", opacity * 100);
}

// The slider's 20 steps of 0.05.
int opacityStep(double opacity) {
    // This test must come first, because rounding NaN or infinity to an integer has no defined
    // result. Such a value puts the slider at full opacity.
    if (!std::isfinite(opacity)) return 20;
    // An opacity of 0.5 gives step 10. 0.33 gives 6.6, rounded to 7, so the slider stands at 35
    // percent while the label still says 33. Values out of range end at the nearest end: 1.4 would
    // be step 28 and becomes 20.
    return std::clamp(int(std::lround(opacity * 20)), 0, 20);
}

void addOpacityRow(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    auto* slider = new InspectorSlider();
    slider->setObjectName(column.fieldName(QStringLiteral("Opacity")));
    slider->setAccessibleName(QStringLiteral("Opacity"));
    slider->setRange(0, 20);
    // Set before the signals are connected, so building the row does not count as an edit.
    slider->setValue(opacityStep(control->opacity));
    auto* percent = makeTertiaryText(percentText(control->opacity), 10, nullptr);
    percent->setObjectName(column.fieldName(QStringLiteral("Opacity")) + QStringLiteral("#percent"));
    // The fixed width keeps the slider from changing its length as the text grows from "5%" to
    // "100%".
    percent->setFixedWidth(32);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column.addRow(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Opacity"), {slider, percent});
    theme::setTextStyle(*percent, TextStyle::secondary);
    // While dragged the model follows the slider; the code is written once, on release (a click or a key
    // step is a release of its own).
    QObject::connect(slider, &QSlider::valueChanged, slider, [edits, control, slider](int step) {
        // Read while the signal is being handled and not inside the edit. The edit runs later,
        // when the button may already be up, and would then take a drag step for a finished
        // change.
        const bool dragging = slider->isSliderDown();
        edit(edits, control, [step, dragging](InspectorWriters& w, FormControl& c) {
            // The divisor is a floating-point number on purpose: step 13 gives 0.65, where
            // whole-number division would give 0.
            controlEdits::dragControlOpacity(c, step / 20.0);
            // With the slider not held, no release will follow, so this is the moment to write the
            // code. During a drag it would mean one write for each step passed.
            if (!dragging) controlEdits::commitControlOpacity(w, c);
        });
    });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [edits, control] {
        // The commit takes no value of its own but writes the opacity in the model, so the drag
        // edits before it must have been applied first.
        edit(edits, control, [](InspectorWriters& w, FormControl& c) { controlEdits::commitControlOpacity(w, c); });
    });
    column.onRefresh([slider = QPointer(slider), percent = QPointer(percent), control] {
        // The label shows the opacity of the model itself and not the slider's step, so a value
        // between two steps, typed into the code, is still shown as it is.
        if (percent) percent->setText(percentText(control->opacity));
        // A refresh can arrive in the middle of a drag. The slider is then left where the user
        // holds it, and just the label follows.
        if (slider && !slider->isSliderDown()) {
            // Without the blocker, `setValue` would send `valueChanged`, and the handler above
            // would take it for a finished edit: it would replace the opacity by the nearest step
            // and write that to the code.
            const QSignalBlocker quiet(slider);
            slider->setValue(opacityStep(control->opacity));
        }
    });
}

void addShapeSections(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    using namespace controlEdits;
    // Makes the commit callback for one of the colour rows. `hex` is copied twice, into the
    // returned function's edit, because the dialog's string does not last until the edit runs.
    auto colour = [edits, control](ColorField field) {
        return [edits, control, field](const std::string& hex) {
            edit(edits, control, [field, hex](InspectorWriters& w, FormControl& c) { applyColorEdit(w, c, field, hex); });
        };
    };
    column.addHeader(QStringLiteral("FILL & STROKE"));
    // A colour row takes two callbacks: the first is the commit, which sets the model and writes
    // the code, and the second shows a colour in the model alone while the dialog is still open.
    column.colorRow(QStringLiteral("paintbrush.fill"), QStringLiteral("Fill"), [control] { return control->fillColor; },
                    colour(ColorField::fill), showColour<&FormControl::fillColor>(edits, control));
    column.colorRow(QStringLiteral("square.dashed"), QStringLiteral("Border"),
                    [control] { return control->strokeColor; }, colour(ColorField::stroke),
                    showColour<&FormControl::strokeColor>(edits, control));
    metricRow(
        column, QStringLiteral("lineweight"), QStringLiteral("Stroke"),
        [control] { return wholeNumber(control->strokeWidth); },
        [edits, control](std::int64_t n) {
            edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setStrokeWidth(w, c, n); });
        },
        0);
    // A circle has no corners, so the row is made for rectangles alone. `addShapeSections` is
    // called for just these two kinds.
    if (control->type == T::Rectangle)
        metricRow(
            column, QStringLiteral("rectangle.roundedtop"), QStringLiteral("Corner"),
            [control] { return wholeNumber(control->cornerRadius); },
            [edits, control](std::int64_t n) {
                edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setCornerRadius(w, c, n); });
            },
            0);
    addOpacityRow(column, edits, control);

    column.addHeader(QStringLiteral("GRADIENT"));
    column.toggleRow(QStringLiteral("paintbrush.pointed.fill"), QStringLiteral("Gradient"),
                     [control] { return control->gradientEnabled; },
                     [edits, control](bool on) {
                         edit(edits, control, [on](InspectorWriters& w, FormControl& c) { setGradientEnabled(w, c, on); });
                     });
    // The From and To rows exist only while the gradient is on, so a change of the flag alters the
    // set of rows. Refreshing the values in place would not be enough.
    column.rebuildWhen(FormControlField::gradientEnabled);
    if (control->gradientEnabled) {
        // One factory serves both ends of the gradient; `which` tells `setGradientColor` the end
        // to change. The code gets the whole gradient either way, since the dictionary is written
        // from the model.
        auto stop = [edits, control](GradientColor which) {
            return [edits, control, which](const std::string& hex) {
                edit(edits, control, [which, hex](InspectorWriters& w, FormControl& c) { setGradientColor(w, c, which, hex); });
            };
        };
        column.colorRow(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("From"),
                        [control] { return control->gradientFrom; }, stop(GradientColor::from),
                        showColour<&FormControl::gradientFrom>(edits, control));
        column.colorRow(QStringLiteral("circle.righthalf.filled"), QStringLiteral("To"),
                        [control] { return control->gradientTo; }, stop(GradientColor::to),
                        showColour<&FormControl::gradientTo>(edits, control));
    }

    column.addHeader(QStringLiteral("SHADOW"));
    column.toggleRow(QStringLiteral("shadow"), QStringLiteral("Shadow"), [control] { return control->shadowEnabled; },
                     [edits, control](bool on) {
                         edit(edits, control, [on](InspectorWriters& w, FormControl& c) { setShadowEnabled(w, c, on); });
                     });
    column.rebuildWhen(FormControlField::shadowEnabled);
    // With the shadow off the function ends here. A section added below would be missing for
    // shapes without a shadow, so new sections belong above this line.
    if (!control->shadowEnabled) return;
    metricRow(
        column, QStringLiteral("aqi.medium"), QStringLiteral("Blur"), [control] { return wholeNumber(control->shadowBlur); },
        [edits, control](std::int64_t n) {
            edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setShadowBlur(w, c, n); });
        },
        0);
    auto offset = [edits, control](ShadowOffset which) {
        return [edits, control, which](std::int64_t n) {
            edit(edits, control, [which, n](InspectorWriters& w, FormControl& c) { setShadowOffset(w, c, which, n); });
        };
    };
    // The offsets go without a minimum, because a shadow may lie on either side: -3 is as good as
    // 3. Two fields share this row, so it is put together by hand instead of through `numberRow`.
    auto* x = new InspectorNumberField(wholeNumber(control->shadowOffsetX), offset(ShadowOffset::x));
    auto* y = new InspectorNumberField(wholeNumber(control->shadowOffsetY), offset(ShadowOffset::y));
    column.keepField(x, QStringLiteral("Offset X"));
    column.keepField(y, QStringLiteral("Offset Y"));
    column.addRow(QStringLiteral("arrow.up.and.down"), QStringLiteral("Offset"),
                  {x, makeTertiaryText(QStringLiteral(","), 11, nullptr), y});
    // Rows put together by hand register their own refresh. Without it the fields would keep the
    // offsets from the time the section was built.
    column.onRefresh([x = QPointer(x), y = QPointer(y), control] {
        if (x) x->setInitialValue(wholeNumber(control->shadowOffsetX));
        if (y) y->setInitialValue(wholeNumber(control->shadowOffsetY));
    });
}

void addLineSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    using namespace controlEdits;
    column.addHeader(QStringLiteral("LINE STYLE"));
    // The same function as for a shape's fill and border, told by `ColorField::line` which model
    // field to set.
    column.colorRow(QStringLiteral("paintbrush.fill"), QStringLiteral("Color"), [control] { return control->lineColor; },
                    [edits, control](const std::string& hex) {
                        edit(edits, control,
                             [hex](InspectorWriters& w, FormControl& c) { applyColorEdit(w, c, ColorField::line, hex); });
                    },
                    showColour<&FormControl::lineColor>(edits, control));
    // The reader takes no signed stroke: a negative width is bad input, as for a shape's border.
    metricRow(
        column, QStringLiteral("lineweight"), QStringLiteral("Width"), [control] { return wholeNumber(control->lineWidth); },
        [edits, control](std::int64_t n) {
            edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setLineWidth(w, c, n); });
        },
        0);
    // An information row takes no commit callback: the line's style is shown here but cannot be
    // changed.
    column.infoRow(QStringLiteral("line.diagonal"), QStringLiteral("Style"),
                   [control] { return QString::fromStdString(control->lineStyle); });
}

// ---- text style

void fillStyleChoices(InspectorPicker& picker, const FormStyleSheet& sheet) {
    // The menu is emptied first because this also runs on a picker that is already filled,
    // whenever the style sheet changes. With built-in names A and B and user styles C and B, the
    // menu becomes (None), A, B, C.
    picker.clear();
    picker.addOption(QStringLiteral("(None)"), QString());
    std::vector<std::string> names;
    for (const std::string_view name : kBuiltInStyleNames)
        names.emplace_back(name);
    std::vector<std::string> user;
    for (const auto& entry : sheet.userStyles())
        user.push_back(entry.first);
    // Just the user styles are sorted. The built-in names keep their own order and stay in front.
    std::sort(user.begin(), user.end());
    for (const std::string& name : user)
        // A user style that bears a built-in name is that style, refined: it is listed once.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (const std::string& name : names)
        picker.addOption(QString::fromStdString(name), QString::fromStdString(name));
}

QString styleSummary(const FormStyleSheet& sheet, const std::string& name) {
    // The summary is made from the resolved style: a size of 13 and the weight "bold" give "13pt
    // bold".
    const ResolvedStyle style = sheet.resolve(name);
    return QString::number(wholeNumber(style.fontSize)) + QStringLiteral("pt ") + QString::fromStdString(style.fontWeight);
}

// Tells `changed` of each change of the window's style sheet for as long as `owner` lives (a row rebuilt
// away stops listening with it).
class StyleSheetFollower : public QObject, private StyleSheetState::Listener {
public:
    // `owner` becomes the Qt parent, which ties the follower's life to the row. Both members are
    // set before the constructor's body registers the listener, so a notification finds the
    // callback ready.
    StyleSheetFollower(StyleSheetState& state, QObject* owner, std::function<void()> changed)
        : QObject(owner), sheetState(state), onChange(std::move(changed)) {
        sheetState.addStyleListener(this);
    }
    // Taking the listener off here keeps the state from calling an object that no longer exists.
    // It also means the state must still be alive when the last row goes.
    ~StyleSheetFollower() override { sheetState.removeStyleListener(this); }

private:
    void styleSheetChanged() override { onChange(); }
    // Nothing the rows show depends on the state of the style file, so this notification is left
    // without effect.
    void styleFileStateChanged() override {}

    StyleSheetState& sheetState;
    std::function<void()> onChange;
};

void followStyleSheet(StyleSheetState& state, QObject* owner, std::function<void()> changed) {
    // The pointer is not kept: the parent deletes the follower. `owner` must therefore not be
    // null, or the follower would listen on without end.
    new StyleSheetFollower(state, owner, std::move(changed));
}

void addStyleSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    // The callbacks below keep this as a reference, so the panel's style sheet state must outlive
    // the rows.
    StyleSheetState& state = column.panel().styleSheet();
    column.addHeader(QStringLiteral("STYLE"));
    InspectorPicker* picker = column.pickerRow(
        QStringLiteral("paintbrush.pointed.fill"), QStringLiteral("Style"),
        [&state](InspectorPicker& p) { fillStyleChoices(p, state.styleSheet()); },
        [control] { return QVariant(QString::fromStdString(control->formStyle)); },
        [edits, control](const QVariant& v) {
            // The "(None)" option carries an empty string, and `writeTextOrRemove` takes empty
            // text as the order to remove the "Style" entry. No separate case for clearing the
            // style is needed.
            const std::string name = v.toString().toStdString();
            edit(edits, control,
                 [name](InspectorWriters& w, FormControl& c) { controlEdits::writeTextOrRemove(w, c, "Style", name); });
        });
    // Comes after `pickerRow` because the icon is looked up in the row that holds the picker.
    tintRowIcon(picker, NamedColor::pink);
    // The menu follows the style editor: a style added or removed there is listed at once.
    followStyleSheet(state, picker, [picker, &state, control] {
        // Emptying and filling the menu changes its current choice. With signals blocked, none of
        // this is taken for a choice by the user and written to the code.
        const QSignalBlocker quiet(picker);
        fillStyleChoices(*picker, state.styleSheet());
        // Clearing the menu also dropped the marked entry, so the control's style has to be shown
        // again.
        picker->showValue(QString::fromStdString(control->formStyle));
    });
    // The summary row below exists only for a control with a style, so going from no style to one
    // changes the set of rows.
    column.rebuildWhen(FormControlField::formStyle);
    if (control->formStyle.empty()) return;

    QHBoxLayout* line = nullptr;
    QWidget* row = makeRowHolder(column, 1, 4, line);
    const QColor tertiary = theme::text(TextStyle::tertiary, row->palette());
    auto* icon = symbolLabel(QStringLiteral("textformat"), tertiary, 10, row);
    icon->setFixedWidth(inspector_metrics::kIconColumn);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    // The gap takes the place of the caption, which this row does not have, so the summary lines
    // up with the editors of the other rows.
    line->addSpacing(inspector_metrics::kCaptionColumn);
    auto* summary = new QLabel(styleSummary(state.styleSheet(), control->formStyle), row);
    summary->setObjectName(column.fieldName(QStringLiteral("Summary")));
    summary->setFont(theme::systemFont(10));
    theme::setTextStyle(*summary, TextStyle::tertiary);
    line->addWidget(summary, 1);
    // A style can get another size or weight while the control still names the same style.
    // `formStyle` does not change then, so the summary needs its own follower; it is a child of
    // the label and goes with it.
    followStyleSheet(state, summary, [summary, &state, control] {
        summary->setText(styleSummary(state.styleSheet(), control->formStyle));
    });
}

// ---- text kinds

void addTextSections(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    const T kind = control->type;
    // The sections narrow down step by step: each text kind gets the text row, a field or area
    // also a hint and a fill colour, and the password switch is for the one-line field alone.
    column.addHeader(QStringLiteral("TEXT"));
    column.textRow(QStringLiteral("text.cursor"), QStringLiteral("Text"), [control] { return control->text; },
                   [edits, control](const std::string& text) { edits.setText(control, text); });
    if (kind == T::TextField || kind == T::TextArea)
        column.textRow(QStringLiteral("text.badge.star"), QStringLiteral("Hint"),
                       [control] { return control->placeholder; },
                       [edits, control](const std::string& text) { edits.setHint(control, text); });
    if (kind == T::TextField)
        column.toggleRow(QStringLiteral("lock"), QStringLiteral("Password"), [control] { return control->isPassword; },
                         [edits, control](bool on) { edits.controlToggleCommit(control, on, "Password", false, {}); });

    if (kind == T::TextField || kind == T::TextArea) {
        column.addHeader(QStringLiteral("APPEARANCE"));
        // Here the commit sends the colour through `setTextFieldFill`, where white means no entry.
        // The preview still sets the model to whatever colour the dialog offers, white included.
        column.colorRow(QStringLiteral("paintpalette"), QStringLiteral("Fill Color"),
                        [control] { return control->backgroundColor; },
                        [edits, control](const std::string& hex) {
                            edit(edits, control,
                                 [hex](InspectorWriters& w, FormControl& c) { controlEdits::setTextFieldFill(w, c, hex); });
                        },
                        showColour<&FormControl::backgroundColor>(edits, control));
    }
}

void addButtonSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(QStringLiteral("BUTTON STYLE"));
    column.pickerRow(
        QStringLiteral("paintbrush"), QStringLiteral("Style"),
        [](InspectorPicker& p) {
            // The text in the menu is also the value: it is compared with `buttonStyle` and handed
            // to the writer. Changing the wording of an option would therefore change what is
            // written.
            for (const char* style : {"Standard", "Primary", "Destructive", "Link", "Toggle"})
                p.addOption(QString::fromUtf8(style), QString::fromUtf8(style));
        },
        [control] { return QVariant(QString::fromStdString(control->buttonStyle)); },
        [edits, control](const QVariant& v) {
            const std::string style = v.toString().toStdString();
            edit(edits, control,
                 [style](InspectorWriters& w, FormControl& c) { controlEdits::setButtonStyle(w, c, style); });
        });

    // The symbol's name is written when the field commits, so a partly typed name never reaches the code.
    auto* field = new InspectorTextField(QString::fromStdString(control->buttonIcon), [edits, control](const QString& t) {
        // The text is copied out before the edit is queued. A field left empty removes the "Icon"
        // entry.
        const std::string name = t.toStdString();
        edit(edits, control,
             [name](InspectorWriters& w, FormControl& c) { controlEdits::writeTextOrRemove(w, c, "Icon", name); });
    });
    // Linux has no catalogue of system symbols: the field takes the name of an icon the IDE draws.
    field->setPlaceholderText(QStringLiteral("Icon name"));
    column.keepField(field, QStringLiteral("Icon"));
    auto* preview = new QLabel();
    preview->setObjectName(column.fieldName(QStringLiteral("Icon")) + QStringLiteral("#preview"));
    preview->setFixedSize(16, 16);
    preview->setAlignment(Qt::AlignCenter);
    column.addRow(QString(), QStringLiteral("Icon"), {field, preview}, 2, 6);
    // The preview draws the icon stored in the model and not the text being typed, so it changes
    // after a commit. It is a lambda of its own because it runs both at build time and at each
    // refresh.
    auto showPreview = [preview = QPointer(preview), control] {
        if (!preview) return;
        const QString name = QString::fromStdString(control->buttonIcon);
        // Without a name the label is hidden instead of showing an empty square.
        preview->setVisible(!name.isEmpty());
        preview->setPixmap(icons::pixmap(name, theme::text(TextStyle::secondary, preview->palette()), 13,
                                         preview->devicePixelRatioF()));
    };
    // Runs after `addRow`, because showing a label that has no parent would open it as a window of
    // its own.
    showPreview();
    column.onRefresh([field = QPointer(field), control, showPreview] {
        if (field) field->setInitialValue(QString::fromStdString(control->buttonIcon));
        showPreview();
    });
}

void addRangeSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    using namespace controlEdits;
    column.addHeader(QStringLiteral("RANGE"));
    // This row serves two kinds. The setter looks at the control to tell them apart: 50 is the
    // value that removes the entry for a slider, while for a progress bar it is 0.
    column.numberRow(QStringLiteral("number"), QStringLiteral("Value"), [control] { return wholeNumber(control->value); },
                     [edits, control](std::int64_t n) {
                         edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setRangeValue(w, c, n); });
                     });
    // A progress bar ends with its value; the two limits are offered for a slider alone. None of
    // the three fields gets a minimum, since a range may lie below 0.
    if (control->type != T::Slider) return;
    column.numberRow(QStringLiteral("arrow.left"), QStringLiteral("Min"),
                     [control] { return wholeNumber(control->minValue); },
                     [edits, control](std::int64_t n) {
                         edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setRangeMin(w, c, n); });
                     });
    column.numberRow(QStringLiteral("arrow.right"), QStringLiteral("Max"),
                     [control] { return wholeNumber(control->maxValue); },
                     [edits, control](std::int64_t n) {
                         edit(edits, control, [n](InspectorWriters& w, FormControl& c) { setRangeMax(w, c, n); });
                     });
}

void addDatePickerSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(QStringLiteral("DATE PICKER"));
    column.pickerRow(
        QStringLiteral("calendar"), QStringLiteral("Style"),
        [](InspectorPicker& p) {
            // The strings serve as menu text and as value alike. "Compact" here and "Date" in the
            // list below are the values whose choice removes the entry instead of writing it.
            for (const char* style : {"Compact", "Calendar"})
                p.addOption(QString::fromUtf8(style), QString::fromUtf8(style));
        },
        [control] { return QVariant(QString::fromStdString(control->datePickerStyle)); },
        [edits, control](const QVariant& v) {
            const std::string style = v.toString().toStdString();
            edit(edits, control,
                 [style](InspectorWriters& w, FormControl& c) { controlEdits::setDatePickerStyle(w, c, style); });
        });
    column.pickerRow(
        QStringLiteral("clock"), QStringLiteral("Mode"),
        [](InspectorPicker& p) {
            for (const char* mode : {"Date", "Time", "DateTime"})
                p.addOption(QString::fromUtf8(mode), QString::fromUtf8(mode));
        },
        [control] { return QVariant(QString::fromStdString(control->datePickerMode)); },
        [edits, control](const QVariant& v) {
            const std::string mode = v.toString().toStdString();
            edit(edits, control,
                 [mode](InspectorWriters& w, FormControl& c) { controlEdits::setDatePickerMode(w, c, mode); });
        });
}

// ---- lists

QString countedTitle(const char* word, std::size_t count) {
    // For the word "ITEMS" and three entries this gives "ITEMS (3)". The number is fixed when the
    // header is made, so the sections using it ask for a rebuild when their list changes.
    return QString::fromUtf8(word) + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

QToolButton* removeButton(const QString& symbol, int size, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icons::icon(symbol, theme::withOpacity(theme::named(NamedColor::red, parent->palette()), 0.6), size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(toolTip);
    // The button shows an icon without text, so the tool tip also serves as the name that a screen
    // reader reads out.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void addListSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control,
                    controlEdits::ListField list) {
    using controlEdits::ListField;
    // This one flag picks the list, the header, the watched field and the labels, so a combo box,
    // a list box and a tab control share the code. The view's second argument is true for items,
    // but for tabs only from two entries on, in line with the rule that a tab control keeps at
    // least one.
    const bool items = list == ListField::items;
    // A reference into the control, used just while the section is built. The callbacks keep
    // `list` and a position instead, and the edit looks the entry up again in the live control.
    const TextList& entries = items ? control->items : control->tabs;
    column.addHeader(countedTitle(items ? "ITEMS" : "TABS", entries.size()));
    column.rebuildWhen(items ? FormControlField::items : FormControlField::tabs);
    // Painted rows: a list of a thousand entries is built as fast as one of three.
    auto* view = new ListEntriesView(
        entries, items || entries.size() >= 2,
        [edits, control, list](std::int64_t index, const QString& t) {
            const std::string text = t.toStdString();
            // The list may have become shorter by the time this runs. A position that no longer
            // exists is ignored by `commitListEntry`, so a late commit from a removed row changes
            // nothing.
            edit(edits, control, [list, index, text](InspectorWriters& w, FormControl& c) {
                controlEdits::commitListEntry(w, c, list, index, text);
            });
        },
        [edits, control, list](std::int64_t index) {
            edit(edits, control, [list, index](InspectorWriters& w, FormControl& c) {
                controlEdits::removeListEntry(w, c, list, index);
            });
        },
        column.host());
    view->setObjectName(column.fieldName(QStringLiteral("Entries")));
    view->setAccessibleName(items ? QStringLiteral("Items") : QStringLiteral("Tabs"));
    auto* holder = new QWidget(column.host());
    auto* inset = new QVBoxLayout(holder);
    inset->setContentsMargins(kMargin, 1, kMargin, 1);
    inset->addWidget(view);
    column.addWidget(holder);
    QHBoxLayout* line = nullptr;
    QWidget* row = makeRowHolder(column, 4, 4, line);
    QPushButton* add = makeAddActionButton(items ? QStringLiteral("Add Item") : QStringLiteral("Add Tab"), 12, row);
    add->setObjectName(column.fieldName(QStringLiteral("Add")));
    line->addWidget(add);
    line->addStretch(1);
    // The button passes no text and no position: what the new entry is called and where it goes is
    // up to `addListEntry`.
    QObject::connect(add, &QPushButton::clicked, add, [edits, control, list] {
        edit(edits, control, [list](InspectorWriters& w, FormControl& c) { controlEdits::addListEntry(w, c, list); });
    });
}

void addTabPositionSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(QStringLiteral("TAB POSITION"));
    column.pickerRow(
        QStringLiteral("rectangle.split.3x1"), QStringLiteral("Position"),
        [](InspectorPicker& p) {
            for (const char* position : {"Top", "Bottom", "Left", "Right", "None"})
                p.addOption(QString::fromUtf8(position), QString::fromUtf8(position));
        },
        [control] { return QVariant(QString::fromStdString(control->tabPosition)); },
        [edits, control](const QVariant& v) {
            const std::string position = v.toString().toStdString();
            edit(edits, control,
                 [position](InspectorWriters& w, FormControl& c) { controlEdits::setTabPosition(w, c, position); });
        });
    // An index past the titles (tabs removed since) marks no entry; the running window shows the first.
    column.pickerRow(
        QStringLiteral("hand.tap"), QStringLiteral("Selected"),
        [control](InspectorPicker& p) {
            // The value is the position and not the title, because two tabs may bear the same
            // title. Titles "A" and "A" still give two different options, 0 and 1.
            for (std::size_t i = 0; i < control->tabs.size(); ++i)
                p.addOption(QString::fromStdString(control->tabs[i]), qlonglong(i));
        },
        [control] { return QVariant(qlonglong(control->selectedTab)); },
        [edits, control](const QVariant& v) {
            const std::int64_t index = v.toLongLong();
            edit(edits, control,
                 [index](InspectorWriters& w, FormControl& c) { controlEdits::setSelectedTab(w, c, index); });
        });
}

void addToolbarSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(countedTitle("TOOLBAR ITEMS", control->toolbarItems.size()));
    // Each row below remembers its position from the time it was built. After the second of four
    // items is removed, the old third is at position 1, so rows that stayed would remove the wrong
    // item.
    column.rebuildWhen(FormControlField::toolbarItems);
    for (std::size_t i = 0; i < control->toolbarItems.size(); ++i) {
        // The reference is used while the row is being made and is not captured. The button's
        // closure keeps `index` alone, since the item may have moved or gone when the edit runs.
        const ToolbarItemDef& item = control->toolbarItems[i];
        const auto index = std::int64_t(i);
        QHBoxLayout* line = nullptr;
        QWidget* row = makeRowHolder(column, 2, 4, line);
        // Object names count from 1 and the edits from 0: the first row is named with "1" but
        // removes position 0.
        row->setObjectName(column.fieldName(QString::number(i + 1)) + QStringLiteral("#row"));
        // An item without an icon gets no empty space for one, so its label starts at the left
        // margin.
        if (!item.icon.empty()) {
            auto* icon = symbolLabel(QString::fromStdString(item.icon), theme::named(NamedColor::blue, row->palette()),
                                     11, row);
            icon->setFixedWidth(16);
            icon->setAlignment(Qt::AlignCenter);
            line->addWidget(icon);
        }
        // An item without a label is shown by its name, so the row can still be told from the
        // others.
        auto* label = new QLabel(QString::fromStdString(item.label.empty() ? item.name : item.label), row);
        label->setFont(theme::systemFont(11));
        line->addWidget(label);
        auto* type = new QLabel(QString::fromStdString(item.type), row);
        type->setFont(theme::systemFont(9));
        theme::setTextStyle(*type, TextStyle::tertiary);
        line->addWidget(type);
        line->addStretch(1);
        auto* remove = removeButton(QStringLiteral("minus.circle"), 11, QStringLiteral("Remove Item"), row);
        remove->setObjectName(column.fieldName(QString::number(i + 1)) + QStringLiteral("#remove"));
        line->addWidget(remove);
        QObject::connect(remove, &QToolButton::clicked, remove, [edits, control, index] {
            edit(edits, control,
                 [index](InspectorWriters& w, FormControl& c) { controlEdits::removeToolbarItem(w, c, index); });
        });
    }
    QHBoxLayout* line = nullptr;
    QWidget* row = makeRowHolder(column, 4, 4, line);
    auto* add = new QToolButton(row);
    add->setAutoRaise(true);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setText(actionText(QStringLiteral("Add Item")));
    add->setFont(theme::systemFont(11));
    add->setIcon(icons::icon(QStringLiteral("plus.circle"), theme::named(NamedColor::blue, row->palette()), 11));
    add->setIconSize(QSize(11, 11));
    add->setObjectName(column.fieldName(QStringLiteral("Add")));
    add->setCursor(Qt::PointingHandCursor);
    line->addWidget(add);
    line->addStretch(1);
    // As with lists, the new item's content is left to `addToolbarItem`; the rebuild asked for
    // above then gives it a row.
    QObject::connect(add, &QToolButton::clicked, add, [edits, control] {
        edit(edits, control, [](InspectorWriters& w, FormControl& c) { controlEdits::addToolbarItem(w, c); });
    });

    // The toolbar's own look; a toolbar has no text style, which would take the same "Style" entry.
    column.pickerRow(
        QStringLiteral("paintbrush"), QStringLiteral("Style"),
        [](InspectorPicker& p) {
            // Here the menu text and the stored value differ: "Compact" stands for
            // "unifiedCompact". The comparison with `toolbarStyle` and the writer both use the
            // second string, and "unified" is the one that removes the entry.
            p.addOption(QStringLiteral("Unified"), QStringLiteral("unified"));
            p.addOption(QStringLiteral("Compact"), QStringLiteral("unifiedCompact"));
            p.addOption(QStringLiteral("Expanded"), QStringLiteral("expanded"));
        },
        [control] { return QVariant(QString::fromStdString(control->toolbarStyle)); },
        [edits, control](const QVariant& v) {
            const std::string style = v.toString().toStdString();
            edit(edits, control,
                 [style](InspectorWriters& w, FormControl& c) { controlEdits::setToolbarStyle(w, c, style); });
        });
}

// ---- switches

struct KindSwitch {
    // The row is offered to controls of this kind; one kind may have several rows in the table.
    T kind;
    // The header above the switch. Rows of one kind that share a header must stand next to each
    // other in the table, or the header is added twice.
    const char* section;
    const char* caption;
    const char* symbol;
    // The entry's name in the form code. `switchShows` also uses it to tell the two switches of a
    // table apart.
    const char* key;
    bool defaultFlag;
};

// Each key's default is the value a running window takes when the entry is absent.
constexpr KindSwitch kKindSwitches[] = {
    {T::Table, "DATA", "Headers", "tablecells.badge.ellipsis", "HasHeaders", true},
    {T::Table, "DATA", "Editable", "pencil", "Editable", false},
    {T::CheckBox, "CHECKBOX", "Checked", "checkmark.square", "Checked", false},
    {T::RadioButton, "RADIO", "Selected", "circle.inset.filled", "Selected", false},
};

bool switchShows(const FormControl& control, const KindSwitch& s) {
    // A check box and a radio button keep their state in the numeric `value`: exactly 1 is on, and
    // another number, such as 0, shows as off.
    if (s.kind == T::CheckBox || s.kind == T::RadioButton) return control.value == 1;
    // Wrapped in a `string_view` so that the characters are compared; comparing the two plain
    // pointers would compare addresses.
    if (std::string_view(s.key) == "HasHeaders") return control.tableHasHeaders;
    // What is left is taken to be "Editable". A further row in the table needs a case of its own
    // above, or its switch would show this flag.
    return control.tableEditable;
}

void addKindSwitches(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    // Holds the header last added, null before the first. For a table the first row adds "DATA",
    // and the second finds the same text and goes under it without another header.
    const char* section = nullptr;
    for (const KindSwitch& s : kKindSwitches) {
        if (s.kind != control->type) continue;
        if (!section || std::string_view(section) != s.section) column.addHeader(QString::fromUtf8(s.section));
        section = s.section;
        // The closures copy `s`. It is a handful of pointers to string literals and a flag, so the
        // copy is cheap and stays valid after the loop.
        column.toggleRow(QString::fromUtf8(s.symbol), QString::fromUtf8(s.caption),
                         [control, s] { return switchShows(*control, s); },
                         [edits, control, s](bool on) {
                             edits.controlToggleCommit(control, on, std::string(s.key), s.defaultFlag, {});
                         });
    }
}

// ---- canvas

void addCanvasSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(QStringLiteral("CANVAS"));
    addSymbolRow(column, control);
    addImageRow(column, control);
    // The "Scale Fit" row depends on there being a picture, so setting or clearing the path
    // changes the set of rows.
    column.rebuildWhen(FormControlField::imagePath);
    if (control->imagePath.empty()) return;
    // A running canvas scales its picture to fit unless told otherwise.
    column.toggleRow(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Scale Fit"),
                     [control] { return control->scaleToFit; },
                     [edits, control](bool on) { edits.controlToggleCommit(control, on, "ScaleToFit", true, {}); });
}

void addStatesSection(InspectorColumn& column, const InspectorEdits& edits, const ControlPtr& control) {
    column.addHeader(QStringLiteral("STATES"));
    // The two states pass an empty key and a name as the last argument, the other way round from
    // the switches above. Their default is true: a control is enabled and visible unless the code
    // says otherwise.
    column.toggleRow(QStringLiteral("checkmark.circle"), QStringLiteral("Enabled"), [control] { return control->enabled; },
                     [edits, control](bool on) { edits.controlToggleCommit(control, on, {}, true, "Enabled"); });
    column.toggleRow(QStringLiteral("eye"), QStringLiteral("Visible"), [control] { return control->visible; },
                     [edits, control](bool on) { edits.controlToggleCommit(control, on, {}, true, "Visible"); });
}

} // namespace

void addControlKindSections(InspectorColumn& column, const std::shared_ptr<FormControl>& control) {
    // One `InspectorEdits` is made for the panel, and the rows' closures keep copies of it, so
    // they do not depend on this local.
    const InspectorEdits edits(column.panel());
    const T kind = control->type;
    addPinSection(column, edits, control);
    // Shapes and lines leave here and so get no text style, switches or states. Something meant
    // for every kind has to go above this line, as the pin does.
    if (kind == T::Rectangle || kind == T::Circle) return addShapeSections(column, edits, control);
    if (kind == T::Line) return addLineSection(column, edits, control);

    // The toolbar is left out because its own look is stored under the same "Style" key; two rows
    // writing one entry would overwrite each other.
    if (kind != T::Toolbar) addStyleSection(column, edits, control);
    if (isTextKind(kind)) addTextSections(column, edits, control);
    switch (kind) {
    case T::Button: addButtonSection(column, edits, control); break;
    case T::Slider:
    case T::ProgressBar: addRangeSection(column, edits, control); break;
    case T::Canvas: addCanvasSection(column, edits, control); break;
    case T::DatePicker: addDatePickerSection(column, edits, control); break;
    case T::ComboBox:
    case T::ListBox: addListSection(column, edits, control, controlEdits::ListField::items); break;
    case T::TabControl:
        // The tabs come before the section that chooses among them, so the titles stand above the
        // menu that lists them.
        addListSection(column, edits, control, controlEdits::ListField::tabs);
        addTabPositionSection(column, edits, control);
        break;
    case T::Toolbar: addToolbarSection(column, edits, control); break;
    // Not every kind needs a case. A label is finished with its text, and the rows of a table, a
    // check box and a radio button come from the table of switches below.
    default: break;
    }
    // Called for the remaining kinds without a test, since it adds neither header nor row for a
    // kind that the table does not name.
    addKindSwitches(column, edits, control);
    addStatesSection(column, edits, control);
}

} // namespace tolvarine
