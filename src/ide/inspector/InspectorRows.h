#pragma once
// The parts every inspector section is made of: the section header, the tab bar, the rows (a 16 px icon
// column, a 60 px right-aligned caption, then the editor), the small switch, the pickers, the colour
// swatch, and `InspectorColumn`, through which a section builder adds them to the panel's column. A row
// is given a getter and a commit closure: the getter is read again whenever the model changes in place,
// the closure is called only with a committed value that differs from the one shown. Rows never write
// the model themselves.

#include "forms/model/FormModel.h"
#include "ide/inspector/InspectorFields.h"
#include "ide/inspector/InspectorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVariant>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;
class QHBoxLayout;

namespace tolvarine {

// Geometry of the rows, in pixels.
namespace inspector_metrics {
inline constexpr int kMargin = 12;
inline constexpr int kIconColumn = 16;
inline constexpr int kCaptionColumn = 60;
inline constexpr int kIconSize = 10;
} // namespace inspector_metrics

// The title of a section as given ("WINDOW", "EVENTS"): 10 px bold, secondary colour, letter spacing 1,
// 12 px left and right, 12 above and 6 below.
QLabel* makeSectionHeader(const QString& title, QWidget* parent);

// The icon column of a row: the symbol at 10 px in the secondary colour, centred in 16 px.
QLabel* makeRowIcon(const QString& symbol, QWidget* parent);
// The caption column: 11 px, secondary colour, right-aligned in 60 px.
QLabel* makeRowCaption(const QString& caption, QWidget* parent);
// A small text in the tertiary colour (the "×" and "," between two number fields).
QLabel* makeTertiaryText(const QString& text, int pixelSize, QWidget* parent);

// The switch of a toggle row: a small checkable track and knob; a flip by the user emits `clicked`.
class InspectorSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit InspectorSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The opacity slider: the platform's slider, its knob ringed in the accent colour while it has the keys.
class InspectorSlider : public QSlider {
    Q_OBJECT
public:
    explicit InspectorSlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small pop-up picker of values, with icons and separators. `chosen` reports every choice the user
// makes, also of the value shown.
class InspectorPicker : public QComboBox {
    Q_OBJECT
public:
    explicit InspectorPicker(QWidget* parent = nullptr);
    void addOption(const QString& label, const QVariant& value, const QString& symbol = {});
    void addDivider();
    // Shows the option of `value`; none when no option has it.
    void showValue(const QVariant& value);
    QVariant valueAt(int index) const { return itemData(index); }

Q_SIGNALS:
    void chosen(const QVariant& value);
};

// The colour well: a 32 × 20 rounded swatch of the colour a text names, outlined faintly.
class InspectorColorSwatch : public QToolButton {
    Q_OBJECT
public:
    explicit InspectorColorSwatch(QWidget* parent = nullptr);
    void setHex(const QString& hex);
    const QString& hex() const { return text_; }
    QSize sizeHint() const override { return {32, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The Properties / Events choice of a section: two equal buttons on a capsule, the chosen one on the
// accent colour. `chosen` reports a press.
class InspectorTabBar : public QWidget {
    Q_OBJECT
public:
    explicit InspectorTabBar(InspectorTab shown, QWidget* parent = nullptr);
    QPushButton& button(InspectorTab tab) const { return tab == InspectorTab::properties ? *properties : *events; }
    InspectorTab shown() const { return current; }

Q_SIGNALS:
    void chosen(InspectorTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QPushButton* properties;
    QPushButton* events;
    InspectorTab current;
};

// The style sheet rules that ring a plain button of the inspector (`type`: "QPushButton", "QToolButton")
// in the accent colour while it has the keys; its border is kept, clear, at other times so that nothing
// moves when the ring shows.
QString focusRingRules(const char* type, const QPalette& palette);

// A plain blue button: "plus.circle.fill" at `iconSize` and the title at 11 px ("Add Handler").
QPushButton* makeAddActionButton(const QString& title, int iconSize, QWidget* parent);
// A plain button showing only a symbol in the secondary colour ("trash", "folder").
QToolButton* makeSecondaryIconButton(const QString& symbol, int iconSize, const QString& toolTip,
                                     QWidget* parent);

// What a section builder adds to the panel's column. Each row's field is named "<section>/<caption>"
// so that focus and caret come back to it when the column is built again.
class InspectorColumn {
public:
    InspectorColumn(InspectorView& panel, QWidget* host, QVBoxLayout* layout);
    ~InspectorColumn();
    InspectorColumn(const InspectorColumn&) = delete;
    InspectorColumn& operator=(const InspectorColumn&) = delete;

    InspectorView& panel() const { return panel_; }
    // The parent of the widgets a builder makes.
    QWidget* host() const { return host_; }
    QVBoxLayout& layout() const { return *layout_; }

    // A section header; the rows after it are named after it.
    void addHeader(const QString& title);
    // Any widget, with the column's full width.
    void addWidget(QWidget* widget);
    // A row: icon, caption and the editor part (or parts), padded 12 left and right and `vertical`
    // above and below; returns the row.
    QWidget* addRow(const QString& symbol, const QString& caption, const std::vector<QWidget*>& editors,
                    int vertical = 2, int spacing = 4);
    // The name the row with `caption` gives its field.
    QString fieldName(const QString& caption) const;

    InspectorTextField* textRow(const QString& symbol, const QString& caption, std::function<std::string()> value,
                                std::function<void(const std::string&)> onChange);
    InspectorNumberField* numberRow(const QString& symbol, const QString& caption,
                                    std::function<std::int64_t()> value,
                                    std::function<void(std::int64_t)> onChange);
    // The switch sits at the right edge; its caption is in the primary colour and not confined to 60 px.
    InspectorSwitch* toggleRow(const QString& symbol, const QString& caption, std::function<bool()> value,
                               std::function<void(bool)> onChange);
    // Swatch, the hex text in 10 px monospace ("—" when empty); a click opens the panel's colour dialog.
    // Each colour picked there is shown by the row and handed to `preview`, which sets the model field
    // alone (the designer shows it); OK calls `onChange` once with the "#RRGGBB" text of the colour
    // chosen; Cancel hands `preview` the row's own text again and nothing is written.
    InspectorColorSwatch* colorRow(const QString& symbol, const QString& caption, std::function<std::string()> hex,
                                   std::function<void(const std::string&)> onChange,
                                   std::function<void(const std::string&)> preview);
    // Read only: the value at 11 px.
    QLabel* infoRow(const QString& symbol, const QString& caption, std::function<QString()> value);
    // A picker filled by `fill`; `value` says which option shows.
    InspectorPicker* pickerRow(const QString& symbol, const QString& caption,
                               const std::function<void(InspectorPicker&)>& fill,
                               std::function<QVariant()> value, std::function<void(const QVariant&)> onChoose);

    // Greys every widget added from layout position `first` on, each with `reason` as its tooltip.
    void disableFrom(int first, const QString& reason);

    // Makes fields follow the model: `refresh` runs whenever the panel re-reads its values in place.
    void onRefresh(std::function<void()> refresh);
    void refresh();
    // A change of these model fields builds the column again instead (a row shown or hidden by them).
    void rebuildWhen(FormControlField field) { controlFields.insert(field); }
    void rebuildWhen(FormDefinitionField field) { formFields.insert(field); }
    bool rebuildsFor(FormControlField field) const { return controlFields.count(field) != 0; }
    bool rebuildsFor(FormDefinitionField field) const { return formFields.count(field) != 0; }
    // Every field stops reporting (the column is being replaced).
    void detach();
    // Names a field made outside the row builders "<section>/<name>" and lets it follow `detach`.
    void keepField(InspectorFieldBase* field, const QString& name);

private:

    InspectorView& panel_;
    QWidget* host_;
    QVBoxLayout* layout_;
    QString section;
    std::vector<std::function<void()>> refreshers;
    std::vector<QPointer<InspectorFieldBase>> fields;
    std::set<FormControlField> controlFields;
    std::set<FormDefinitionField> formFields;
};

} // namespace tolvarine
