/*
 * Puts the two sides of the navigator, files and mail, under one ModeSwitch. A press goes to
 * pressMode, which changes the mode in the state's window layout; projectChanged and layoutChanged
 * both call follow, which sets the switch, the shown side, the title and the header buttons from
 * the state. The file side stacks a placeholder and a FileTreeView, and the mail side holds a
 * placeholder until setMailView replaces it.
 */
#include "app/panels/ProjectNavigatorView.h"

#include "app/panels/FileTreeView.h"
#include "app/panels/ModeSwitch.h"
#include "app/panels/NewItemPrompt.h"
#include "ide/state/AppState.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace tolvarine {

namespace {

// These serve both as button numbers of the switch and as page numbers of sides, so the order of
// the choices and of the addWidget calls must match them.
constexpr int kFilesSide = 0;
constexpr int kMailSide = 1;

// A label that keeps to one line and shortens its text with an ellipsis.
class OneLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The text is not given to QLabel but kept whole, so that paintEvent can shorten it anew for
    // the current width; the tooltip shows all of it.
    void setFullText(const QString& text) {
        full = text;
        setToolTip(text);
        updateGeometry();
        update();
    }
    QString fullText() const { return full; }
    // A minimum width of 0 lets a layout squeeze the label below the width of its text.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full), QLabel::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(full, Qt::ElideRight, contentsRect().width()));
    }

private:
    QString full;
};

QToolButton* headerButton(const char16_t* symbol, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icons::icon(symbol, theme::text(TextStyle::primary, parent->palette()), 12));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A symbol over a short tertiary text, near the top of the navigator.
QWidget* placeholder(const char16_t* symbolName, const QString& message, const QString& textName,
                     QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(12);
    layout->addSpacing(30);
    const QColor tertiary = theme::text(TextStyle::tertiary, box->palette());
    auto* symbol = new QLabel(box);
    symbol->setPixmap(icons::pixmap(symbolName, tertiary, 28, box->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    auto* text = new QLabel(message, box);
    text->setObjectName(textName);
    text->setFont(theme::systemFont(12));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    theme::setTextStyle(*text, TextStyle::tertiary);
    layout->addWidget(symbol);
    layout->addWidget(text);
    layout->addStretch(1);
    return box;
}

QWidget* placeholder(QWidget* parent) {
    return placeholder(u"folder.badge.questionmark", QStringLiteral("No project open"),
                       QStringLiteral("placeholderText"), parent);
}

// Until a mail inbox is installed (setMailView), the mail side says why it is empty.
QWidget* mailPlaceholder(QWidget* parent) {
    return placeholder(u"envelope.fill", QStringLiteral("The mail inbox is not part of this build."),
                       QStringLiteral("mailPlaceholderText"), parent);
}

} // namespace

ProjectNavigatorView::ProjectNavigatorView(AppState& appState, QWidget* parent)
    : QWidget(parent), state(appState) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumWidth(160);

    switcher = new ModeSwitch({{QStringLiteral("folder.fill"), QStringLiteral("Files")},
                               {QStringLiteral("envelope.fill"), QStringLiteral("Mail")}},
                              this);
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(10, 6, 10, 6);
    modeRow->setSpacing(0);
    modeRow->addWidget(switcher);
    modeRow->addStretch(1);

    // The file side.
    auto* fileSide = new QWidget(this);
    auto* header = theme::makeHeaderBand(fileSide);
    auto* label = new OneLineLabel(header);
    title = label;
    title->setFont(theme::systemFont(11, QFont::DemiBold));
    theme::setTextStyle(*title, TextStyle::secondary);
    // Ignored makes the layout disregard the width of a long title, so it cannot push the
    // navigator wider; the stretch of 1 gives it the room the buttons leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    newFile = headerButton(u"plus", QStringLiteral("Create new file"), header);
    newFolder = headerButton(u"folder.badge.plus", QStringLiteral("Create new folder"), header);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->addWidget(title, 1);
    headerRow->addWidget(newFile);
    headerRow->addWidget(newFolder);

    fileContent = new QStackedWidget(fileSide);
    // The placeholder must be page 0 and the tree page 1, as follow and showsPlaceholder count on
    // it.
    fileContent->addWidget(placeholder(fileContent));
    tree_ = new FileTreeView(state, fileContent);
    fileContent->addWidget(tree_);
    auto* fileLayout = new QVBoxLayout(fileSide);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    fileLayout->addWidget(header);
    fileLayout->addWidget(theme::makeDivider(fileSide));
    fileLayout->addWidget(fileContent, 1);

    mailSide = new QWidget(this);
    auto* mailLayout = new QVBoxLayout(mailSide);
    mailLayout->setContentsMargins(0, 0, 0, 0);
    mailLayout->addWidget(mailPlaceholder(mailSide));

    sides = new QStackedWidget(this);
    sides->addWidget(fileSide);
    sides->addWidget(mailSide);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(modeRow);
    layout->addWidget(theme::makeDivider(this));
    layout->addWidget(sides, 1);

    connect(switcher, &ModeSwitch::pressed, this, &ProjectNavigatorView::pressMode);
    // No folder is passed, so the header buttons create in the project folder, whatever file is
    // selected in the tree.
    connect(newFile, &QToolButton::clicked, this, [this] { showNewFileAlert(state, std::nullopt, this); });
    connect(newFolder, &QToolButton::clicked, this,
            [this] { showNewFolderAlert(state, std::nullopt, this); });
    connect(tree_, &FileTreeView::itemOpened, this, &ProjectNavigatorView::itemOpened);
    connect(&state.project(), &OpenProject::projectChanged, this, &ProjectNavigatorView::follow);
    connect(&state.windowLayout(), &WindowLayout::layoutChanged, this, &ProjectNavigatorView::follow);
    // The connections report only later changes, so the present state is taken over here.
    follow();
}

// Reads everything afresh from the state, so it can serve both signals and run any number of
// times. setCurrent emits nothing, so this does not lead back into pressMode.
void ProjectNavigatorView::follow() {
    const bool files = state.windowLayout().navigatorMode() == NavigatorMode::files;
    switcher->setCurrent(files ? kFilesSide : kMailSide);
    sides->setCurrentIndex(files ? kFilesSide : kMailSide);
    // The constructor made title as a OneLineLabel, which is what makes the static_cast valid here
    // and in shownTitle.
    static_cast<OneLineLabel*>(title)->setFullText(state.project().projectName().toUpper());
    // A project counts as open when its URL is not empty.
    const bool project = !state.project().projectURL().isEmpty();
    newFile->setVisible(project);
    newFolder->setVisible(project);
    // An open project without files shows its (empty) tree, not the placeholder.
    fileContent->setCurrentIndex(project ? 1 : 0);
}

// Replaces whatever the mail side holds, the placeholder included; null leaves the side empty. The
// side becomes the parent of the view and so its owner.
void ProjectNavigatorView::setMailView(QWidget* view) {
    QLayout* layout = mailSide->layout();
    // takeAt hands over the layout item, and deleting that does not delete its widget, so the
    // widget is released separately. deleteLater waits for the event loop, which lets an old view
    // finish an event it is still handling. The loop ends when takeAt returns null.
    while (std::unique_ptr<QLayoutItem> item{layout->takeAt(0)}) {
        if (QWidget* old = item->widget()) old->deleteLater();
    }
    mailView = view;
    if (view) {
        view->setParent(mailSide);
        layout->addWidget(view);
    }
}

void ProjectNavigatorView::pressMode(int index) {
    const NavigatorMode mode = index == kMailSide ? NavigatorMode::mail : NavigatorMode::files;
    // The mode is stored before the signal below, so whoever handles the request finds the state
    // already in mail mode.
    state.windowLayout().setNavigatorMode(mode);
    if (mode == NavigatorMode::files) return;
    // Mail is requested only with a project open, an IMAP host set and mailFetched still false.
    // The switch also announces a press of the chosen button, so pressing Mail again repeats the
    // request while these hold.
    if (mailFetched || state.project().projectURL().isEmpty() || state.settings().imapHost().isEmpty())
        return;
    Q_EMIT mailRefreshRequested();
}

// Gives the whole upper-case name, even where the label draws it shortened.
QString ProjectNavigatorView::shownTitle() const {
    return static_cast<const OneLineLabel*>(title)->fullText();
}

bool ProjectNavigatorView::showsPlaceholder() const {
    // fileContent keeps its page while the mail side is up, so both stacks have to be asked.
    return sides->currentIndex() == kFilesSide && fileContent->currentIndex() == 0;
}

bool ProjectNavigatorView::showsMail() const {
    return sides->currentIndex() == kMailSide;
}

} // namespace tolvarine
