/*
 * Shows a run and passes the user's typing back to it, while the run's state stays in the session.
 * The constructor builds the widgets and connects two session signals: one makes refresh read the
 * state again, the other makes the console check its row sizing and scroll. The first show event
 * loads the name, starts the animation and sets the timer that starts the run. Console text goes
 * from the session's model to the row delegate, which measures and paints it. Whether the rows
 * count as equally high is decided anew after an append or a resize.
 */
#include "packaging/RuntimeWindow.h"

#include "packaging/RuntimeAboutView.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeStyle.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/WhiteLabel.h"

#include <QAbstractItemDelegate>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace tolvarine {

using namespace runtime_style;

namespace {

constexpr int kStartDelayMs = 500;
// The time of one direction; there and back takes 8 seconds.
constexpr int kAnimationMs = 4000;

// Black at 60 % under the console and the input row.
constexpr const char* kPanelStyle = "background: rgba(0,0,0,0.6); border: none;";

// Console rows wrapped at the view's width, anywhere in a line (program output is rarely prose). A row
// that surely fits on one line (few characters, each at most a cell wide) is not measured, so the view's
// layout of a hundred thousand rows stays cheap; longer ones are laid out as they are drawn.
class WrappingRowDelegate : public QAbstractItemDelegate {
public:
    explicit WrappingRowDelegate(QListView* view) : QAbstractItemDelegate(view), view(view) {}

    // Takes the same fitsOneLine branch as sizeHint and the same layOut, so a row is painted in
    // just the height that was reserved for it. If the two differed, rows would overlap or leave
    // gaps.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->save();
        painter->setFont(option.font);
        painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        if (fitsOneLine(option.font, text)) {
            painter->drawText(QRect(option.rect.topLeft(), QSize(textWidth(), option.rect.height())),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        } else {
            QTextLayout layout(text, option.font);
            layOut(layout);
            layout.draw(painter, option.rect.topLeft());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const int lineSpacing = QFontMetrics(option.font).lineSpacing();
        // An empty text fits too, so a blank output line still takes one line of height.
        if (fitsOneLine(option.font, text)) return {textWidth(), lineSpacing};
        QTextLayout layout(text, option.font);
        // Rounded up to whole pixels, so that the last wrapped line is not cut: a layout 50.4 high
        // reserves 51.
        return {textWidth(), qMax(lineSpacing, int(std::ceil(layOut(layout))))};
    }

private:
    // Rows fill the viewport's width (a list view lays its rows out without one).
    int textWidth() const { return qMax(1, view->viewport()->width() - 2 * view->spacing()); }

    // An upper estimate from the character count, with no measuring of the text itself. With a
    // widest character of 8 pixels and a width of 640, 80 characters fit; 81 give 648 and go to
    // the full layout, even if they would turn out narrow enough.
    bool fitsOneLine(const QFont& font, const QString& text) const {
        const QFontMetrics metrics(font);
        const int widest = qMax(metrics.maxWidth(), metrics.horizontalAdvance(QLatin1Char('M')));
        return text.size() * qsizetype(widest) <= textWidth();
    }

    // The lines of the text at the view's width, broken anywhere; the height they take.
    qreal layOut(QTextLayout& layout) const {
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        qreal height = 0;
        // Each line takes up the text where the one before stopped, and createLine gives an
        // invalid line once the text is used up. The width has to be set before the height is
        // read, because setting it is what fills the line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth());
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return height;
    }

    QListView* view;
};

} // namespace

// The session exists before any widget, since the console view takes its model from it. The run
// itself is not started here but from the first show event.
RuntimeWindow::RuntimeWindow(const QString& projectURL, AppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(std::make_unique<RuntimeSession>(projectURL, settings)) {
    setObjectName(QStringLiteral("runtime"));
    setMinimumSize(500, 400);
    resize(700, 550);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(12, 12, 12, 12);
    topBar->addStretch(1);
    aboutButton = new QToolButton(this);
    aboutButton->setObjectName(QStringLiteral("aboutButton"));
    aboutButton->setIcon(icons::icon(QStringLiteral("info.circle"), QColor::fromRgbF(1, 1, 1, 0.4f), 14));
    aboutButton->setIconSize(QSize(14, 14));
    aboutButton->setAutoRaise(true);
    aboutButton->setToolTip(QStringLiteral("About"));
    aboutButton->setCursor(Qt::PointingHandCursor);
    aboutButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(aboutButton, &QToolButton::clicked, this, &RuntimeWindow::showAbout);
    topBar->addWidget(aboutButton);
    column->addLayout(topBar);
    column->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    nameLabel = theme::makeWhiteLabel(QString(), trackedFont(13, QFont::Medium, 4), 0.7, this);
    nameLabel->setObjectName(QStringLiteral("programName"));
    header->addWidget(nameLabel);
    auto* wordmark =
        theme::makeWhiteLabel(QStringLiteral("TOLVARINE"), trackedFont(52, QFont::Black, 8), 1.0, this);
    wordmark->setObjectName(QStringLiteral("wordmark"));
    header->addWidget(wordmark);
    auto* bar = new QFrame(this);
    bar->setFixedSize(60, 3);
    bar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.5); border-radius: 1px;"));
    header->addWidget(bar, 0, Qt::AlignHCenter);
    statusLabel = theme::makeWhiteLabel(QString(), theme::systemFont(15), 0.8, this);
    statusLabel->setObjectName(QStringLiteral("status"));
    header->addWidget(statusLabel);
    column->addLayout(header);
    column->addStretch(1);

    consoleView = new QListView(this);
    consoleView->setObjectName(QStringLiteral("console"));
    // The session owns the model. As a member it is destroyed before the child widgets, and the
    // view lets go of a model that is destroyed.
    consoleView->setModel(&session_->console());
    // The view does not take ownership of a delegate; this one is freed because its constructor
    // makes the view its parent.
    consoleView->setItemDelegate(new WrappingRowDelegate(consoleView));
    // Rows differ in height once a line wraps; a new width lays them out anew.
    consoleView->setResizeMode(QListView::Adjust);
    // A wrapped row may be taller than the console: it scrolls by pixels, not by whole rows.
    consoleView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    consoleView->setFont(theme::monospacedFont(13));
    consoleView->setSelectionMode(QAbstractItemView::NoSelection);
    consoleView->setFocusPolicy(Qt::NoFocus);
    consoleView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    consoleView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    consoleView->setWordWrap(true);
    consoleView->setMaximumHeight(200);
    consoleView->setStyleSheet(
        QStringLiteral("QListView { %1 padding: 12px; } QListView::item { padding: 0; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(255,255,255,0.3);"
                       " border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(QLatin1String(kPanelStyle)));
    QPalette consolePalette = consoleView->palette();
    consolePalette.setColor(QPalette::Base, Qt::transparent);
    consolePalette.setColor(QPalette::Text, Qt::white);
    consoleView->setPalette(consolePalette);
    // Hidden until there is output; refresh shows it.
    consoleView->hide();
    column->addWidget(consoleView);

    inputRow = new QWidget(this);
    inputRow->setObjectName(QStringLiteral("inputRow"));
    inputRow->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the panel colour to the row itself. Without it the marker and the
    // field would inherit the rule and darken their own areas a second time.
    inputRow->setStyleSheet(QStringLiteral("#inputRow { %1 }").arg(QLatin1String(kPanelStyle)));
    auto* inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(12, 8, 12, 8);
    inputLayout->setSpacing(8);
    auto* marker = theme::makeWhiteLabel(QStringLiteral(">"), theme::monospacedFont(13), 0.7, inputRow);
    inputLayout->addWidget(marker);
    inputField = new QLineEdit(inputRow);
    inputField->setObjectName(QStringLiteral("inputField"));
    inputField->setPlaceholderText(QStringLiteral("Enter input..."));
    inputField->setFrame(false);
    inputField->setFont(theme::monospacedFont(13));
    inputField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    QPalette fieldPalette = inputField->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.4f));
    inputField->setPalette(fieldPalette);
    inputLayout->addWidget(inputField, 1);
    connect(inputField, &QLineEdit::returnPressed, this, [this] {
        // The text is taken and the field cleared before the session hears of it, so the field is
        // already empty when the session reacts. An empty line is submitted like any other.
        const QString text = inputField->text();
        inputField->clear();
        session_->submitInput(text);
    });
    inputRow->hide();
    column->addWidget(inputRow);

    animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kAnimationMs);
    // The movement slows to a stop at both ends, so the change of direction in the finished
    // handler shows no jerk.
    animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase = value.toDouble();
        QWidget::update();
    });
    // Back and forth without end.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        // A backward run starts from the end value, so the phase continues from 1 down to 0
        // instead of jumping. Stopping the animation midway, as refresh does, does not emit
        // finished and so does not start it again.
        animation->setDirection(animation->direction() == QAbstractAnimation::Forward
                                    ? QAbstractAnimation::Backward
                                    : QAbstractAnimation::Forward);
        animation->start();
    });

    connect(session_.get(), &RuntimeSession::changed, this, &RuntimeWindow::refresh);
    connect(session_.get(), &RuntimeSession::consoleAppended, this, &RuntimeWindow::scrollToEnd);
    // Fills the labels from the session's initial state, for which no signal has come.
    refresh();
}

// Defined here because the header only declares RuntimeSession, and the unique_ptr needs the
// complete type to delete it.
RuntimeWindow::~RuntimeWindow() = default;

void RuntimeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window gets further show events, for example when it is hidden and shown again; the name,
    // the animation and the run must be started once.
    if (appeared) return;
    appeared = true;
    // Runs when control is back in the event loop, by which time loadProgramName below has set the
    // name that the title takes.
    QTimer::singleShot(0, this, &RuntimeWindow::configureWindow);
    session_->loadProgramName();
    QTimer::singleShot(0, this, [this] { setWindowTitle(session_->programName()); });
    animation->start();
    // With the window as context, the timer is dropped if the window is destroyed within the
    // delay, so the callback cannot reach a dead session.
    QTimer::singleShot(kStartDelayMs, this, [this] { session_->startRun(); });
}

void RuntimeWindow::closeEvent(QCloseEvent* event) {
    // The run starts to end now; the session's end waits for it (or, in a package's own process, not).
    session_->stop();
    QWidget::closeEvent(event);
}

void RuntimeWindow::configureWindow() {
    resize(700, 550);
    if (QScreen* screen = this->screen()) {
        // The frame includes the title bar and borders, so the window is centred as the user sees
        // it. On a free area of 1920 by 1040, a frame of 700 by 580 goes to (610, 230).
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    setWindowTitle(session_->programName().isEmpty() ? QStringLiteral("Tolvarine") : session_->programName());
}

void RuntimeWindow::showAbout() {
    // The sheet deletes itself when closed, or goes with this window as its child. It blocks input
    // to this window alone, and show returns at once, so the run and its output go on behind it.
    auto* sheet = new RuntimeAboutView(session_->programName(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

// Reads the state afresh whichever field changed, so it may be called at any time and any number
// of times. Steps that must not be repeated, such as stopping the animation or taking the focus,
// first check whether there is something to change.
void RuntimeWindow::refresh() {
    const RuntimeSession& s = *session_;
    // A window left open after its run is idle: the background rests (repainting the mesh sixty times a
    // second would keep a core busy for as long as the error or the output is read).
    if (s.hasEnded() && animation->state() != QAbstractAnimation::Stopped) {
        animation->stop();
        phase = 0;
        QWidget::update();
    }
    nameLabel->setText(s.programName().toUpper());
    nameLabel->setVisible(!s.programName().isEmpty());
    statusLabel->setText(s.statusText());
    consoleView->setVisible(!s.consoleOutput().isEmpty());
    // Acts on a change only: further updates during the same wait do not set the focus again.
    if (inputRow->isVisible() != s.consoleInputWaiting()) {
        inputRow->setVisible(s.consoleInputWaiting());
        if (s.consoleInputWaiting()) inputField->setFocus();
    }
}

void RuntimeWindow::scrollToEnd() {
    // The row heights must be settled first, because the end of the scroll range depends on them.
    updateRowSizing();
    if (session_->console().rowCount() > 0) consoleView->scrollToBottom();
}

void RuntimeWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateRowSizing();
}

// Uses the same width estimate as the delegate's fitsOneLine, applied to the longest row, so
// uniform heights are dropped as soon as one row may wrap. With a widest character of 8 pixels and
// 640 available, a longest row of 80 keeps them and one of 81 ends them. Widening the window can
// bring them back.
void RuntimeWindow::updateRowSizing() {
    // While every row fits one line the view lays them out alike, at no cost per row: a flood of short
    // lines keeps its pace. A row that wraps makes each row's height its own.
    const QFontMetrics metrics(consoleView->font());
    const int widest = qMax(metrics.maxWidth(), metrics.horizontalAdvance(QLatin1Char('M')));
    const bool allFit = session_->console().longestRow() * widest <=
                        consoleView->viewport()->width() - 2 * consoleView->spacing();
    // The usual case: an append that changes nothing about the sizing costs this comparison and no
    // new layout.
    if (consoleView->uniformItemSizes() == allFit) return;
    consoleView->setUniformItemSizes(allFit);
    consoleView->doItemsLayout(); // the view keeps its layout otherwise
}

void RuntimeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Phase 0 is the mesh at rest, which is why refresh sets it to 0 when the run is over.
    paintMesh(painter, rect(), interpolateMesh(windowMeshAtRest(), windowMeshMoved(), phase));
}

} // namespace tolvarine
