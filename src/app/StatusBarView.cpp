/*
 * Shows what is being edited on the left and the project's path as clickable folders on the right.
 * Editor and form signals lead to refresh(), which picks the symbol, name and detail texts by
 * editor mode. The project signal leads to refreshBreadcrumb(), which makes buttons from what
 * breadcrumbFor() finds in the path. Both empty their row with clearRow() before building it anew,
 * and skip that when the present widgets will do.
 */
#include "app/StatusBarView.h"

#include "app/ShellWidgets.h"
#include "ide/state/AppState.h"
#include "ui/ActionText.h"
#include "ui/Icons.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QUrl>
#include <cmath>

namespace tolvarine {

namespace {

// Longer paths show only this many of their last components, behind an ellipsis.
constexpr int kShownComponents = 4;

// The mark for a modified file. Its colour is looked up at each paint, so it follows a changed
// palette by itself.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::named(NamedColor::orange, palette()));
        painter.drawEllipse(rect());
    }
};

// The parent must not be null: its palette and pixel ratio are read here.
QLabel* chevron(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(QStringLiteral("chevron.right"),
                                   theme::text(TextStyle::quaternary, parent->palette()), 7,
                                   parent->devicePixelRatioF()));
    return label;
}

} // namespace

// Segments are the names to show and folders the paths they open, in the same order.
// /home/me/Work/App.x with the home /home/me gives Work and App, opening /home/me/Work and
// /home/me/Work/App.x.
Breadcrumb breadcrumbFor(const QString& projectFolder, const QString& homeFolder) {
    Breadcrumb crumb;
    QString path = QDir::cleanPath(projectFolder);
    const QString last = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 begins a hidden folder's name, not an extension, so .config stays whole.
    if (dot > 0) path.chop(last.size() - dot);
    const QString home = QDir::cleanPath(homeFolder);
    // The slash after home keeps /home/me2 from passing as inside /home/me. The home folder itself
    // does not count as inside either and shows its full path.
    const bool relative =
        !home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/'));
    const QString rest = relative ? path.mid(home.size() + 1) : path;
    const QStringList components = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype n = components.size();
    // Five components give first = 1: one is hidden and four are shown.
    const qsizetype first = n > kShownComponents ? n - kShownComponents : 0;
    crumb.ellipsis = first > 0;
    for (qsizetype i = first; i < n; ++i) {
        crumb.segments << components[i];
        // Joined from component 0, hidden ones included, because the button needs the full path.
        const QString joined = components.mid(0, i + 1).join(QLatin1Char('/'));
        // The last segment is the project folder itself, whatever its extension.
        crumb.folders << (i == n - 1 ? QDir::cleanPath(projectFolder)
                          : relative ? home + QLatin1Char('/') + joined
                                     : QLatin1Char('/') + joined);
    }
    return crumb;
}

qsizetype graphemeCount(const QString& text) {
    // Most program text is ASCII: one character a code unit, except a CR LF pair.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return text.size() - text.count(QStringLiteral("\r\n"));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Past the end toNextBoundary() gives -1, which stops the loop. Each boundary after 0 closes
    // one character, so a surrogate pair or a letter with a combining accent counts once.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

namespace {

// The whole part of a size; sizes that are not finite or out of range show as 0.
long long wholeSize(double value) {
    // The bound lies just under the largest long long, about 9.22e18; converting a double beyond
    // that is undefined in C++. A size of 320.75 shows as 320.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
    return static_cast<long long>(std::trunc(value));
}

} // namespace

// What follows the last newline is a line too, even when empty: an empty text has 1 line, and one
// letter with a newline after it has 2.
qsizetype lineCount(const QString& text) {
    return text.count(QLatin1Char('\n')) + 1;
}

StatusBarView::StatusBarView(AppState& state, QWidget* parent) : QWidget(parent), state(state) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The crumbs call this member at the click, so replacing it also changes what existing buttons
    // do.
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(12);
    auto* label = new QHBoxLayout();
    label->setSpacing(4);
    symbol = new QLabel(this);
    name = makeLabel(QString(), 11, QFont::Normal, TextStyle::secondary, this);
    dot = new Dot(this);
    label->addWidget(symbol);
    label->addWidget(name);
    label->addWidget(dot);
    row->addLayout(label);
    row->addWidget(makeVerticalDivider(12, this));
    details = new QHBoxLayout();
    details->setSpacing(12);
    row->addLayout(details);
    row->addStretch(1);
    crumbs = new QHBoxLayout();
    crumbs->setSpacing(2);
    row->addLayout(crumbs);

    connect(&state.editor(), &EditorState::editorChanged, this, &StatusBarView::refresh);
    connect(&state, &AppState::formsChanged, this, &StatusBarView::refresh);
    connect(&state.project(), &OpenProject::projectChanged, this, &StatusBarView::refreshBreadcrumb);
    // Called only now, as both write into the labels and layouts made above. The signals tell of
    // later changes, not of the state at the start.
    refresh();
    refreshBreadcrumb();
}

void StatusBarView::clearRow(QHBoxLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) {
        // Deleted later because a crumb's own click may lead here while its button is still in
        // use. The layout does not own its widgets, and an item taken from it is the caller's to
        // delete.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
}

void StatusBarView::refresh() {
    QString symbolName;
    QString shownName;
    QStringList texts;
    QList<bool> mono;
    // Each mode fills texts and mono in step, one flag for each text, since the rebuild below
    // reads mono[i] for texts[i].
    switch (state.editor().editorMode()) {
    case EditorMode::projectSettings:
        symbolName = QStringLiteral("gearshape");
        shownName = QStringLiteral("Project Settings");
        texts << QStringLiteral("Tolvarine.project");
        mono << false;
        break;
    case EditorMode::styleEditor:
        symbolName = QStringLiteral("paintbrush.pointed.fill");
        shownName = QStringLiteral("Style Editor");
        texts << QStringLiteral("Styles.style");
        mono << false;
        break;
    case EditorMode::form: {
        const FormDefinition& form = *state.currentForm();
        symbolName = QStringLiteral("square.grid.3x3");
        shownName = AppState::formCaption(form);
        texts << QString::fromStdString(controlCountText(form.controls.size()))
              << QStringLiteral("%1x%2").arg(wholeSize(form.formWidth)).arg(wholeSize(form.formHeight));
        mono << false << true;
        break;
    }
    case EditorMode::code: {
        symbolName = QStringLiteral("doc.text");
        shownName = state.editor().currentFileName();
        const QString& text = state.editor().currentFileContent();
        // Counting walks the whole text, so it is skipped for a text already counted. countedText
        // shares the string's buffer and keeps it alive, so an edit has to move to a new buffer;
        // the same address and size therefore mean the same text.
        if (!counted || text.constData() != countedText.constData() || text.size() != countedText.size()) {
            counted = true;
            countedText = text;
            countedLines = lineCount(text);
            countedCharacters = graphemeCount(text);
        }
        texts << QStringLiteral("Ln %1, Col %2")
                     .arg(state.editor().cursorLine())
                     .arg(state.editor().cursorColumn())
              << QStringLiteral("%1 Lines").arg(countedLines)
              << QStringLiteral("%1 Characters").arg(countedCharacters);
        mono << true << false << false;
        break;
    }
    }
    symbol->setPixmap(
        icons::pixmap(symbolName, theme::text(TextStyle::secondary, palette()), 9, devicePixelRatioF()));
    name->setText(shownName);
    dot->setVisible(state.editor().isModified());

    // Rebuilt only when the texts change: most edits change the counts, few change the layout.
    QStringList current = detailTexts();
    // Only the number of labels decides. Reused labels keep their fonts, which works because modes
    // with equal counts have equal mono flags: one text for settings and styles, two for a form,
    // three for code. A new mode must keep to this or force a rebuild.
    if (current.size() == texts.size()) {
        int i = 0;
        // The dividers are items of this layout too, so i moves on only at detail labels.
        for (int k = 0; k < details->count(); ++k)
            if (auto* label = qobject_cast<QLabel*>(details->itemAt(k)->widget());
                label && label->objectName() == QLatin1String("detail"))
                label->setText(texts[i++]);
        return;
    }
    clearRow(details);
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0) details->addWidget(makeVerticalDivider(12, this));
        QLabel* label = makeLabel(texts[i], 11, QFont::Normal, TextStyle::secondary, this);
        label->setObjectName(QStringLiteral("detail"));
        if (mono[i]) label->setFont(theme::monospacedFont(11));
        details->addWidget(label);
    }
}

void StatusBarView::refreshBreadcrumb() {
    // The count test lets the first call through. Without a project the row stays empty, so each
    // call passes here and ends at the empty test below.
    if (shownProject == state.project().projectURL() && crumbs->count() > 0) return;
    shownProject = state.project().projectURL();
    clearRow(crumbs);
    if (shownProject.isEmpty()) return;
    const Breadcrumb crumb = breadcrumbFor(shownProject, QDir::homePath());
    if (crumb.ellipsis) {
        crumbs->addWidget(makeLabel(QStringLiteral("..."), 10, QFont::Normal, TextStyle::tertiary, this));
        crumbs->addWidget(chevron(this));
    }
    for (int i = 0; i < crumb.segments.size(); ++i) {
        const bool last = i == crumb.segments.size() - 1;
        auto* button = new ElidingToolButton(this);
        button->setObjectName(QStringLiteral("crumb"));
        button->setAutoRaise(true);
        button->setText(actionText(crumb.segments[i]));
        button->setToolTip(crumb.folders[i]);
        button->setFont(theme::systemFont(11, last ? QFont::DemiBold : QFont::Normal));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText,
                         theme::text(last ? TextStyle::primary : TextStyle::secondary, palette));
        button->setPalette(palette);
        button->setCursor(Qt::PointingHandCursor);
        // Copied for the lambda, since crumb is gone by the time of a click.
        const QString folder = crumb.folders[i];
        connect(button, &QToolButton::clicked, this, [this, folder] { openFolder(folder); });
        crumbs->addWidget(button);
        if (!last) crumbs->addWidget(chevron(this));
    }
}

QString StatusBarView::nameText() const {
    return name->text();
}

QStringList StatusBarView::detailTexts() const {
    QStringList texts;
    // Walks the layout, not the view's children, among which cleared labels remain until they are
    // deleted.
    for (int k = 0; k < details->count(); ++k)
        if (auto* label = qobject_cast<QLabel*>(details->itemAt(k)->widget());
            label && label->objectName() == QLatin1String("detail"))
            texts << label->text();
    return texts;
}

bool StatusBarView::showsModifiedDot() const {
    // isVisible() would also be false while the window itself is not shown; isHidden() tells what
    // refresh() last set.
    return !dot->isHidden();
}

QList<QWidget*> StatusBarView::breadcrumbButtons() const {
    QList<QWidget*> buttons;
    // The chevrons and the ellipsis lie in the same row but lack the object name, so they are left
    // out.
    for (int k = 0; k < crumbs->count(); ++k)
        if (QWidget* widget = crumbs->itemAt(k)->widget();
            widget && widget->objectName() == QLatin1String("crumb"))
            buttons << widget;
    return buttons;
}

} // namespace tolvarine
