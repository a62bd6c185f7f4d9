#include "packaging/RuntimeWindow.h"

#include "packaging/RuntimeAboutView.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeStyle.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/WhiteLabel.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvarine {

using namespace runtime_style;

namespace {

constexpr int kStartDelayMs = 500;
constexpr int kAnimationMs = 4000;

// Black at 60 % under the console and the input row.
constexpr const char* kPanelStyle = "background: rgba(0,0,0,0.6); border: none;";

} // namespace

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
    consoleView->setModel(&session_->console());
    consoleView->setUniformItemSizes(true);
    consoleView->setFont(theme::monospacedFont(13));
    consoleView->setSelectionMode(QAbstractItemView::NoSelection);
    consoleView->setFocusPolicy(Qt::NoFocus);
    consoleView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    consoleView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    consoleView->setWordWrap(false);
    consoleView->setTextElideMode(Qt::ElideRight);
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
    consoleView->hide();
    column->addWidget(consoleView);

    inputRow = new QWidget(this);
    inputRow->setObjectName(QStringLiteral("inputRow"));
    inputRow->setAttribute(Qt::WA_StyledBackground, true);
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
    animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase = value.toDouble();
        QWidget::update();
    });
    // Back and forth without end.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        animation->setDirection(animation->direction() == QAbstractAnimation::Forward
                                    ? QAbstractAnimation::Backward
                                    : QAbstractAnimation::Forward);
        animation->start();
    });

    connect(session_.get(), &RuntimeSession::changed, this, &RuntimeWindow::refresh);
    connect(session_.get(), &RuntimeSession::consoleAppended, this, &RuntimeWindow::scrollToEnd);
    refresh();
}

RuntimeWindow::~RuntimeWindow() = default;

void RuntimeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared) return;
    appeared = true;
    QTimer::singleShot(0, this, &RuntimeWindow::configureWindow);
    session_->loadProgramName();
    QTimer::singleShot(0, this, [this] { setWindowTitle(session_->programName()); });
    animation->start();
    QTimer::singleShot(kStartDelayMs, this, [this] { session_->startRun(); });
}

void RuntimeWindow::configureWindow() {
    resize(700, 550);
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    setWindowTitle(session_->programName().isEmpty() ? QStringLiteral("Tolvarine") : session_->programName());
}

void RuntimeWindow::showAbout() {
    auto* sheet = new RuntimeAboutView(session_->programName(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void RuntimeWindow::refresh() {
    const RuntimeSession& s = *session_;
    // A window left open on an error is idle: the background rests (repainting the mesh sixty times a
    // second would keep a core busy for as long as the error is read).
    if (s.hasError() && animation->state() != QAbstractAnimation::Stopped) {
        animation->stop();
        phase = 0;
        QWidget::update();
    }
    nameLabel->setText(s.programName().toUpper());
    nameLabel->setVisible(!s.programName().isEmpty());
    statusLabel->setText(s.statusText());
    consoleView->setVisible(!s.consoleOutput().isEmpty());
    if (inputRow->isVisible() != s.consoleInputWaiting()) {
        inputRow->setVisible(s.consoleInputWaiting());
        if (s.consoleInputWaiting()) inputField->setFocus();
    }
}

void RuntimeWindow::scrollToEnd() {
    if (session_->console().rowCount() > 0) consoleView->scrollToBottom();
}

void RuntimeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMesh(painter, rect(), interpolateMesh(windowMeshAtRest(), windowMeshMoved(), phase));
}

} // namespace tolvarine
