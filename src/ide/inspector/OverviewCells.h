#pragma once
// The pieces the code overview is made of: labels that keep their theme colour when the appearance
// changes, the statistics cell and its head line, the feature chip, the module, path and form rows, the
// runtime switch, and the list of a run's variables with their type badges.

#include "ide/editor/VariableRowsModel.h"
#include "ide/inspector/CodeFigures.h"
#include "language/debugger/VariableInspector.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QStyledItemDelegate>
#include <variant>

namespace tolvarine {

// For a word-wrapped label: as narrow as the panel makes it, as high as its lines at that width.
QSizePolicy wrappingPolicy();

// A named colour of the fixed table or a level of the text colour.
using Tint = std::variant<NamedColor, TextStyle>;
QColor tintColor(const Tint& tint, const QPalette& palette);
// How the overview draws a module's tint (none: the primary text colour).
Tint moduleTint(const StdlibModule& module);

// A text, or a symbol at a pixel size, drawn in a tint that follows the light or dark appearance.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, const QFont& font, Tint tint, QWidget* parent = nullptr);
    // A symbol in a square of `pixels`, centred in `frameWidth` when that is wider.
    static ThemedLabel* symbol(const QString& iconName, int pixels, Tint tint, int frameWidth = 0,
                               QWidget* parent = nullptr);
    void setTint(Tint tint);
    Tint tint() const { return tint_; }
    QColor tintColor() const;
    QString iconName() const { return icon; }
    // A text too wide for the label ends in an ellipsis.
    void setElided(bool on) { elided = on; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    Tint tint_;
    QString icon;
    int iconPixels = 0;
    bool applying = false;
    bool elided = false;
};

// The head line of a statistics cell: the symbol at 10 px in the tint and the caption in capitals.
QWidget* statCellHeader(const QString& iconName, NamedColor tint, const QString& caption,
                        QWidget* parent = nullptr);

// One statistics cell: its head line over the value in large bold type, on a faint tinted card.
class StatCell : public QWidget {
    Q_OBJECT
public:
    StatCell(const QString& iconName, NamedColor tint, const QString& caption, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void setTint(NamedColor tint);
    QString value() const;
    NamedColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NamedColor tint_;
    ThemedLabel* icon;
    ThemedLabel* valueLabel;
};

QWidget* featureChip(const QString& label, QWidget* parent = nullptr);
QWidget* moduleRow(const StdlibModule& module, QWidget* parent = nullptr);
QWidget* filePathRow(const QString& path, QWidget* parent = nullptr);
QWidget* formRow(const DetectedForm& form, QWidget* parent = nullptr);
// "\"Main\" 400×300" under a form's name.
QString formSummary(const DetectedForm& form);

// The RUNTIME switch: "On" on the accent colour, or "Off" on a faint background.
class RuntimeToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit RuntimeToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString label() const;
    QColor background() const;
    QColor foreground() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A run's variables as plain texts, one row each, in the debugger's order: the rows of the debugger's
// detail view, all at the first level.
using RuntimeVariablesModel = VariableRowsModel;

// One variable: type badge, name over value, type name at the right edge.
class RuntimeVariableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RuntimeVariableDelegate(QObject* parent = nullptr);
    // The row's height at a view width: the value takes one or two lines.
    int rowHeight(const QModelIndex& index, int width) const;
    int rowHeight(const RuntimeVariablesModel::Row& row, int width) const;
    // The width left for the name and the value in a row of `width`.
    int textWidth(const QString& typeName, int width) const;
    // How many lines (one or two) the value takes at `width`.
    int valueLineCount(const QString& value, int width) const;
    // The value as shown: at most `maxLines` (one or two) lines of `width`, the last ended with "…" when
    // text remains.
    QStringList valueLines(const QString& value, int width, int maxLines = 2) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont nameFont_, valueFont_, typeFont_;
    int typeWidth(const QString& typeName) const;
    // Narrow characters that fit a line of `width`.
    qsizetype charsPerLine(int width) const;

    QFontMetrics nameMetrics, valueMetrics, typeMetrics;
    qreal charAdvance; // of every narrow character in the value font
    mutable QHash<QString, int> typeWidths; // few type names, many rows
};

// The variable list as tall as its rows: the panel around it scrolls, and the list paints only the rows
// in sight.
class RuntimeVariableList : public QListView {
    Q_OBJECT
public:
    explicit RuntimeVariableList(QWidget* parent = nullptr);
    RuntimeVariablesModel& variables() const { return *model_; }
    void setVariables(const std::vector<InspectedVariable>& variables);
    RuntimeVariableDelegate& delegate() const { return *delegate_; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RuntimeVariablesModel* model_;
    RuntimeVariableDelegate* delegate_;
    mutable int cachedWidth = -1;
    mutable int cachedHeight = 0;
};

} // namespace tolvarine
