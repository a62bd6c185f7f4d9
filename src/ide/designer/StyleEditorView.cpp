/*
 * Builds the style editor's widgets and keeps them in step with the sheet in the window's state.
 * An edit copies the whole map of user styles, changes the copy and hands it to `editUserStyles`;
 * `refresh` then reads the sheet again for the list and the detail pane. The selection is a bare
 * name that can outlive its style, so deleting, undoing and reloading each settle it before they
 * refresh.
 */
#include "ide/designer/StyleEditorView.h"

#include "forms/model/FormStyleSheet.h"
#include "ide/designer/StyleEditorPane.h"
#include "ide/designer/StyleListRows.h"
#include "language/values/UnicodeText.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/WheelGuard.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tolvarine {

namespace {

// Spaces and tabs off both ends; inner ones stay.
QString trimmedName(const QString& text) {
    // Both loops stop when the bounds meet, so a text of blanks only gives an empty string. For a
    // space, "a b" and a tab, `from` stops at 1 and `to` at 4, which leaves the three characters
    // "a b".
    qsizetype from = 0, to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QWidget* makeListHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(icons::pixmap(u"paintbrush.pointed.fill",
                                    theme::named(NamedColor::pink, header->palette()), 10,
                                    header->devicePixelRatioF()));
    layout->addWidget(symbol);
    auto* caption = new QLabel(QStringLiteral("STYLES"), header);
    QFont font = theme::systemFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    caption->setFont(font);
    theme::setTextStyle(*caption, TextStyle::secondary);
    layout->addWidget(caption);
    layout->addStretch(1);
    return header;
}

// A light wash of the warning colour, drawn in the appearance on show.
class WarningWash : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), theme::withOpacity(theme::named(NamedColor::orange, palette()), 0.14));
    }
};

} // namespace

StyleEditorView::StyleEditorView(StyleSheetState& styleState, QWidget* parent)
    : QWidget(parent), state(styleState) {
    setObjectName(QStringLiteral("styleEditor"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    laterBand = new QWidget(this);
    laterBand->setObjectName(QStringLiteral("laterStyleFileBand"));
    auto* bandColumn = new QVBoxLayout(laterBand);
    bandColumn->setContentsMargins(0, 0, 0, 0);
    bandColumn->setSpacing(0);
    auto* bandRow = new WarningWash(laterBand);
    bandColumn->addWidget(bandRow);
    bandColumn->addWidget(theme::makeDivider(laterBand));
    auto* bandLayout = new QHBoxLayout(bandRow);
    bandLayout->setContentsMargins(12, 8, 12, 8);
    bandLayout->setSpacing(12);
    auto* bandSymbol = new QLabel(bandRow);
    bandSymbol->setPixmap(icons::pixmap(u"exclamationmark.triangle.fill",
                                        theme::named(NamedColor::orange, palette()), 14,
                                        devicePixelRatioF()));
    bandLayout->addWidget(bandSymbol, 0, Qt::AlignVCenter);
    laterMessage = new QLabel(bandRow);
    laterMessage->setObjectName(QStringLiteral("laterStyleFileMessage"));
    laterMessage->setWordWrap(true);
    laterMessage->setFont(theme::systemFont(12));
    bandLayout->addWidget(laterMessage, 1);
    saveAnyway = new QPushButton(QStringLiteral("Save Anyway"), bandRow);
    saveAnyway->setObjectName(QStringLiteral("saveStylesAnywayButton"));
    saveAnyway->setAutoDefault(false);
    bandLayout->addWidget(saveAnyway, 0, Qt::AlignVCenter);
    // The band is never taller than its size hint, so the splitter below takes the rest of the
    // height.
    laterBand->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    outer->addWidget(laterBand, 0);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("styleEditorSplit"));
    split->setChildrenCollapsible(false);
    outer->addWidget(split, 1);

    // The list pane.
    auto* listPane = new QWidget(split);
    listPane->setObjectName(QStringLiteral("styleListPane"));
    listPane->setMinimumWidth(180);
    listPane->setMaximumWidth(280);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(makeListHeader(listPane));
    listLayout->addWidget(theme::makeDivider(listPane));
    auto* scroll = new QScrollArea(listPane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The rows elide long names to the width they get, so the list has no need to scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listContent = new QWidget(scroll);
    listContent->setBackgroundRole(QPalette::Base);
    auto* contentLayout = new QVBoxLayout(listContent);
    contentLayout->setContentsMargins(0, 0, 0, 8);
    contentLayout->setSpacing(0);
    rows = new StyleListRows(listContent);
    contentLayout->addWidget(rows);
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(12, 8, 12, 0);
    addButton = new QToolButton(listContent);
    addButton->setObjectName(QStringLiteral("addStyleButton"));
    addButton->setText(QStringLiteral("Add Style"));
    addButton->setAutoRaise(true);
    addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton->setCursor(Qt::PointingHandCursor);
    const QColor blue = theme::named(NamedColor::blue, palette());
    addButton->setIcon(icons::icon(u"plus", blue, 10));
    addButton->setIconSize(QSize(10, 10));
    addButton->setFont(theme::systemFont(11));
    // Changes a copy of the button's own palette, so that its other colours stay as they are.
    QPalette addPalette = addButton->palette();
    addPalette.setColor(QPalette::ButtonText, blue);
    addButton->setPalette(addPalette);
    addRow->addWidget(addButton);
    addRow->addStretch(1);
    contentLayout->addLayout(addRow);
    contentLayout->addStretch(1);
    scroll->setWidget(listContent);
    listLayout->addWidget(scroll, 1);
    split->addWidget(listPane);

    // The detail pane.
    detail = new QScrollArea(split);
    detail->setObjectName(QStringLiteral("styleDetail"));
    detail->setFrameShape(QFrame::NoFrame);
    detail->setWidgetResizable(true);
    detail->setMinimumWidth(300);
    placeholder = new QLabel(QStringLiteral("Select a style to edit"));
    placeholder->setObjectName(QStringLiteral("noSelectionPlaceholder"));
    placeholder->setFont(theme::systemFont(13));
    static_cast<QLabel*>(placeholder)->setAlignment(Qt::AlignCenter);
    theme::setTextStyle(*placeholder, TextStyle::secondary);
    detail->setWidget(placeholder);
    wheelGuard = new WheelGuard(*detail);
    split->addWidget(detail);
    // Extra width goes to the detail pane; the list starts at 220, inside its limits of 180 and
    // 280.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 600});

    // The "New Style" sheet.
    sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("newStyleSheet"));
    sheet->setWindowTitle(QStringLiteral("New Style"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(280);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(24, 24, 24, 24);
    sheetLayout->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("New Style"), sheet);
    title->setFont(theme::systemFont(13, QFont::DemiBold));
    sheetLayout->addWidget(title, 0, Qt::AlignHCenter);
    nameField = new QLineEdit(sheet);
    nameField->setObjectName(QStringLiteral("newStyleName"));
    nameField->setPlaceholderText(QStringLiteral("Style name"));
    nameField->setFixedWidth(200);
    sheetLayout->addWidget(nameField, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    // An auto-default button in a dialog becomes the default while it has the focus; without this,
    // Cancel would take Enter away from Create.
    cancel->setAutoDefault(false);
    create = new QPushButton(QStringLiteral("Create"), sheet);
    create->setDefault(true);
    // The field starts empty and sends no `textChanged` for that, so the button's first state is
    // set by hand.
    create->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    buttons->addStretch(1);
    sheetLayout->addLayout(buttons);

    connect(rows, &StyleListRows::styleClicked, this,
            [this](const QString& name) { selectStyle(name.toStdString()); });
    connect(addButton, &QToolButton::clicked, this, &StyleEditorView::showAddSheet);
    // This only keeps a blank name out. A built-in or taken name still enables the button and is
    // refused in `createStyle`.
    connect(nameField, &QLineEdit::textChanged, this,
            [this](const QString& text) { create->setEnabled(!trimmedName(text).isEmpty()); });
    connect(cancel, &QPushButton::clicked, this, &StyleEditorView::cancelNewStyle);
    connect(create, &QPushButton::clicked, this, &StyleEditorView::createStyle);
    // Escape and the window's close button dismiss the sheet as "Cancel" does.
    connect(sheet, &QDialog::rejected, this, &StyleEditorView::cancelNewStyle);
    // The listener callbacks use `rows`, `detail` and the band, so the view registers only after
    // all of them exist.
    state.addStyleListener(this);
    connect(saveAnyway, &QPushButton::clicked, this, [this] { state.rewriteLaterStyleFile(); });
    refresh();
    refreshLaterVersionBand();
}

// Shows the band only while the state reports a later file version. The message is built afresh on
// each call, so the sentence on unsaved changes comes and goes with `styleChangesUnsaved`. Without
// a later version the old text stays in the hidden label.
void StyleEditorView::refreshLaterVersionBand() {
    const std::optional<std::uint64_t> later = state.laterStyleFileVersion();
    laterBand->setVisible(later.has_value());
    if (!later) return;
    QString text = QStringLiteral("\u201CStyles.style\u201D was written by a newer version of Tolvarine (style "
                                  "file version %1). It is not saved over until you choose Save Anyway; the "
                                  "file as it is now is then kept as \u201CStyles.style.bak\u201D (numbered, "
                                  "as \u201CStyles.style.bak.1\u201D, when an older copy has that name).")
                       .arg(*later);
    if (state.styleChangesUnsaved()) text = QStringLiteral("Your style changes are not saved yet. ") + text;
    laterMessage->setText(text);
}

// A built-in name stays selected whatever the file holds, as does a custom name that the reloaded
// sheet still has; in both cases this method changes nothing.
void StyleEditorView::styleFileReloaded() {
    // A style the user dropped with Reload is not shown: the next edit of its pane would write it back.
    if (selected && !FormStyleSheet::builtInStyle(*selected) &&
        !state.styleSheet().userStyles().count(*selected)) {
        selected.reset();
        refresh();
    }
}

// The state knows this view as a listener and must drop it before it goes. `state` is a reference,
// so it has to outlive the view.
StyleEditorView::~StyleEditorView() {
    state.removeStyleListener(this);
}

std::vector<std::string> StyleEditorView::customStyleNames() const {
    std::vector<std::string> names;
    const FormStyleMap& styles = state.styleSheet().userStyles();
    names.reserve(styles.size());
    for (const auto& entry : styles)
        names.push_back(entry.first);
    // The map holds them by bytes, which is code-point order; only names that canonical composition
    // changes can move.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compareTextsCanonically(a, b) < 0;
    });
    return names;
}

// The name is not looked up, so the caller must pass one that is built in or in the sheet. For any
// other name `refreshDetail` shows a definition with no field set, and storing an edit of it would
// create that style.
void StyleEditorView::selectStyle(const std::string& name) {
    selected = name;
    refresh();
}

void StyleEditorView::showAddSheet() {
    // `open` returns at once instead of waiting for the dialog, so the outcome arrives through the
    // button signals and `rejected`. A call while the sheet is already up only moves the focus to
    // the field.
    if (!sheet->isVisible()) sheet->open();
    nameField->setFocus();
}

void StyleEditorView::cancelNewStyle() {
    // Clearing a typed name fires `textChanged`, which disables Create for the next opening.
    nameField->clear();
    // After Escape the dialog has hidden itself before `rejected` arrives; a click on Cancel finds
    // it still visible.
    if (sheet->isVisible()) sheet->hide();
}

// A refused name returns without a message and leaves the sheet open with its text, so that the
// user can change it. The checks are needed here as well as on the button, which knows nothing of
// existing names.
void StyleEditorView::createStyle() {
    const std::string name = trimmedName(nameField->text()).toStdString();
    if (name.empty()) return;
    if (FormStyleSheet::builtInStyle(name)) return;
    if (state.styleSheet().userStyles().count(name)) return;
    FormStyleMap styles = state.styleSheet().userStyles();
    styles.emplace(name, FormStyleDefinition{});
    state.editUserStyles(std::move(styles), name);
    // Selected only after the sheet has the style, so that the refresh below finds its definition.
    selected = name;
    nameField->clear();
    sheet->hide();
    // A refresh through `styleSheetChanged` uses whatever `selected` holds at that moment; this
    // one shows the new selection.
    refresh();
}

// Replaces the whole definition under the name, or adds it if the name is missing. Nothing is
// drawn here: the view follows when the state calls `styleSheetChanged`.
void StyleEditorView::storeUserStyle(const std::string& name, const FormStyleDefinition& definition,
                                     const void* mergeKey) {
    FormStyleMap styles = state.styleSheet().userStyles();
    styles[name] = definition;
    state.editUserStyles(std::move(styles), name, mergeKey);
}

// `name` may refer to the string captured by the pane's own callback. It stays valid through the
// refresh, because `refreshDetail` only schedules the pane's deletion. The selection is cleared
// whichever name is passed.
void StyleEditorView::deleteStyle(const std::string& name) {
    FormStyleMap styles = state.styleSheet().userStyles();
    styles.erase(name);
    state.editUserStyles(std::move(styles), name);
    selected.reset();
    refresh();
}

void StyleEditorView::undo() {
    showStep(state.undoStyleEdit());
}

void StyleEditorView::redo() {
    showStep(state.redoStyleEdit());
}

// Moves the selection to the style an undo or redo step was about; no name means no step was
// taken, and nothing changes. Undoing the deletion of "Quote" finds it in the sheet again and
// selects it. Undoing its creation finds it gone and clears the selection, but only if "Quote" was
// selected; another selected style stays.
void StyleEditorView::showStep(const std::optional<std::string>& name) {
    if (!name) return;
    if (state.styleSheet().userStyles().count(*name))
        selected = *name;
    else if (selected == *name)
        selected.reset();
    refresh();
}

// Has to run before the pane is taken out and hidden, since Qt moves the focus away from a widget
// that hides. With no focus widget at all `isAncestorOf` gets null and returns false.
void StyleEditorView::keepFocusHere() {
    // The focus of a pane that goes (its Delete Style button) stays in the style editor, so that the next
    // Ctrl+Z reaches its Undo rather than a field elsewhere in the window.
    if (pane && pane->isAncestorOf(QApplication::focusWidget())) rows->setFocus(Qt::OtherFocusReason);
}

StyleEditorPane* StyleEditorView::editorPane() const {
    return pane;
}

void StyleEditorView::refresh() {
    rows->setRows(customStyleNames(), selected);
    refreshDetail();
}

// Brings the right side in line with `selected` in one of three ways. No selection puts the
// placeholder back, a different name builds a new pane, and the same name keeps the pane and only
// hands it new values, so an edit does not destroy the control the user is working in.
void StyleEditorView::refreshDetail() {
    if (!selected) {
        // Without a pane the placeholder is already in place, so there is nothing to swap.
        if (pane) {
            keepFocusHere();
            // `setWidget` deletes the widget it replaces at once, so the pane is taken out first.
            // It then has no parent, and `deleteLater` is what frees it.
            detail->takeWidget();
            pane->hide();
            pane->deleteLater(); // it may be the sender of the click that deleted its style
            pane = nullptr;
            detail->setWidget(placeholder);
            placeholder->show();
        }
        return;
    }
    const std::string name = *selected;
    const FormStyleSheet& sheetOfStyles = state.styleSheet();
    const FormStyleDefinition* builtIn = FormStyleSheet::builtInStyle(name);
    if (!pane || pane->styleName() != name) {
        if (pane) {
            keepFocusHere();
            detail->takeWidget();
            pane->hide();
            pane->deleteLater();
        } else {
            detail->takeWidget(); // the placeholder stays owned here
            // `takeWidget` leaves the placeholder without a parent. This gives it one, so that it
            // is deleted with the view if it never goes back into the scroll area.
            placeholder->setParent(this);
            placeholder->hide();
        }
        // The callbacks capture the name by value, so an edit from this pane goes to the style it
        // was built for, not to whatever is selected by then.
        pane = new StyleEditorPane(
            name, builtIn != nullptr,
            [this, name](const FormStyleDefinition& d, const void* key) { storeUserStyle(name, d, key); },
            [this, name] { deleteStyle(name); });
        detail->setWidget(pane);
        wheelGuard->watch(*pane);
        // A widget set into a scroll area that is already visible stays hidden until it is shown
        // explicitly.
        pane->QWidget::show();
    }
    // A built-in style wins over an entry of the same name in the user styles. If neither has the
    // name, the definition stays without any field set.
    FormStyleDefinition definition;
    if (builtIn)
        definition = *builtIn;
    else if (auto it = sheetOfStyles.userStyles().find(name); it != sheetOfStyles.userStyles().end())
        definition = it->second;
    // The pane gets both the style's own fields and the result of resolving the name through the
    // sheet.
    pane->showStyle(definition, sheetOfStyles.resolve(name));
}

} // namespace tolvarine
