#include "app/welcome/SettingsWindow.h"

#include "app/welcome/PageWidgets.h"
#include "ide/state/AppSettings.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QBuffer>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

struct Choice {
    const char* label;
    const char* value;
};
const Choice kModels[] = {{"Sonnet 4.5", "claude-sonnet-4-5-20250929"},
                          {"Haiku 4.5", "claude-haiku-4-5-20251001"},
                          {"Opus 4.6", "claude-opus-4-6"}};
struct Interval {
    const char* label;
    std::int64_t seconds;
};
const Interval kIntervals[] = {
    {"Never", 0}, {"2 Minutes", 120}, {"5 Minutes", 300}, {"15 Minutes", 900}, {"30 Minutes", 1800}};

// A settings card: rounded, filled with the base colour, a faint outline.
class Card : public QFrame {
public:
    Card(const QString& title, const QString& symbol, const QString& colorName, QWidget* parent)
        : QFrame(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(14);
        const QColor color = pages::namedColor(colorName, palette());
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(pages::symbolLabel(symbol, color, 12, this));
        auto* label = new QLabel(title, this);
        QFont font = theme::systemFont(11, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        label->setFont(font);
        QPalette tinted = label->palette();
        tinted.setColor(QPalette::WindowText, color);
        label->setPalette(tinted);
        header->addWidget(label);
        header->addStretch(1);
        layout->addLayout(header);
    }
    QVBoxLayout* column() { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        theme::paintRoundedPanel(
            painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, palette().color(QPalette::Base),
            QPen(theme::withOpacity(theme::text(TextStyle::primary, palette()), 0.08), 1));
    }
};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::systemFont(11, QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::text(TextStyle::secondary, palette));
    label->setPalette(palette);
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    QLabel* label = caption(text, parent);
    label->setFont(theme::systemFont(11));
    return label;
}

// What the encryption of the keys and passwords does and does not do, said where they are entered.
QLabel* secretsNote(QWidget* parent) {
    QLabel* label = note(QStringLiteral("Stored encrypted with a key every copy of Tolvarine IDE has: hidden "
                                        "from a glance at the file, not from programs or packages you run."),
                         parent);
    label->setObjectName(QStringLiteral("secretsNote"));
    label->setWordWrap(true);
    return label;
}

QLineEdit* textField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFont(theme::systemFont(13));
    field->setPlaceholderText(placeholder);
    theme::liftFromCard(*field);
    return field;
}

// A caption above its control.
QWidget* fieldRow(const QString& text, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(caption(text, row));
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

void selectByData(QComboBox* box, const QVariant& value) {
    box->setCurrentIndex(box->findData(value)); // -1 (nothing shown) for a value of none of the entries
}

} // namespace

SettingsWindow::SettingsWindow(AppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings(settings) {
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("settings"));
    setFixedSize(480, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    tabs->addTab(buildAiTab(),
                 icons::icon(QStringLiteral("cpu"), theme::text(TextStyle::secondary, palette())),
                 QStringLiteral("AI"));
    tabs->addTab(buildEmailTab(),
                 icons::icon(QStringLiteral("envelope"), theme::text(TextStyle::secondary, palette())),
                 QStringLiteral("Email"));
    layout->addWidget(tabs);
}

QWidget* SettingsWindow::secretRow(const QString& text, QLineEdit*& field, const QString& placeholder,
                                   QWidget* parent) {
    auto* control = new QWidget(parent);
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    field = textField(placeholder, control);
    field->setEchoMode(QLineEdit::Password);
    auto* reveal = new pages::SymbolButton(QStringLiteral("eye.fill"), 13, control);
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setBoxed(true);
    reveal->setToolTip(QStringLiteral("Show or hide"));
    reveal->setCheckable(true);
    QLineEdit* secret = field;
    connect(reveal, &QAbstractButton::toggled, control, [secret, reveal](bool shown) {
        secret->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        secret->setFont(shown ? theme::monospacedFont(13) : theme::systemFont(13));
        reveal->setSymbol(shown ? QStringLiteral("eye.slash.fill") : QStringLiteral("eye.fill"));
    });
    row->addWidget(field, 1);
    row->addWidget(reveal);
    return fieldRow(text, control, parent);
}

QWidget* SettingsWindow::saveBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(theme::makeDivider(bar));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 10, 24, 10);
    auto* badge = new QLabel(bar);
    badge->setObjectName(QStringLiteral("savedBadge"));
    badge->setFont(theme::systemFont(13, QFont::Medium));
    badge->setWordWrap(true);
    badge->setTextFormat(Qt::RichText);
    badge->hide();
    badges << badge;
    row->addWidget(badge, 1);
    row->addStretch(0);
    auto* save = new QPushButton(QStringLiteral("Save"), bar);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setFont(theme::systemFont(13, QFont::DemiBold));
    save->setCursor(Qt::PointingHandCursor);
    const QColor accent = palette().color(QPalette::Highlight);
    save->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                       " padding: 8px 20px; } QPushButton:pressed { background: %2; }")
            .arg(accent.name(), accent.darker(120).name()));
    connect(save, &QPushButton::clicked, this, [this] { saveSettings(); });
    row->addWidget(save);
    column->addLayout(row);
    return bar;
}

QWidget* SettingsWindow::tabPage(QWidget*& content, QVBoxLayout*& stack) {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content = new QWidget(scroll);
    stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 8 + 12, 24, 8 + 12);
    stack->setSpacing(20);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(saveBar(page));
    return page;
}

QWidget* SettingsWindow::buildAiTab() {
    QWidget* content = nullptr;
    QVBoxLayout* stack = nullptr;
    QWidget* page = tabPage(content, stack);
    auto* card =
        new Card(QStringLiteral("CLAUDE API"), QStringLiteral("cpu"), QStringLiteral("purple"), content);
    card->column()->addWidget(
        secretRow(QStringLiteral("API Key"), apiKey, QStringLiteral("sk-ant-..."), card));
    apiKey->setObjectName(QStringLiteral("apiKey"));
    card->column()->addWidget(secretsNote(card));
    apiModel = new QComboBox(card);
    apiModel->setObjectName(QStringLiteral("apiModel"));
    for (const Choice& model : kModels)
        apiModel->addItem(QLatin1String(model.label), QString::fromLatin1(model.value));
    apiModel->setMaximumWidth(220);
    theme::liftFromCard(*apiModel);
    auto* modelRow = fieldRow(QStringLiteral("Model"), apiModel, card);
    card->column()->addWidget(modelRow);
    stack->addWidget(card);
    stack->addStretch(1);
    return page;
}

QWidget* SettingsWindow::buildEmailTab() {
    QWidget* content = nullptr;
    QVBoxLayout* stack = nullptr;
    QWidget* page = tabPage(content, stack);

    auto hostAndPort = [](const QString& hostCaption, QLineEdit* host, QLineEdit* port, QWidget* parent) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(fieldRow(hostCaption, host, row), 1);
        port->setFixedWidth(70);
        layout->addWidget(fieldRow(QStringLiteral("Port"), port, row));
        return row;
    };

    auto* smtp =
        new Card(QStringLiteral("SMTP"), QStringLiteral("envelope"), QStringLiteral("teal"), content);
    emailFrom = textField(QStringLiteral("you@example.com"), smtp);
    smtp->column()->addWidget(fieldRow(QStringLiteral("From Address"), emailFrom, smtp));
    smtpHost = textField(QStringLiteral("smtp.gmail.com"), smtp);
    smtpPort = textField(QStringLiteral("587"), smtp);
    smtpPort->setObjectName(QStringLiteral("smtpPort"));
    smtp->column()->addWidget(hostAndPort(QStringLiteral("SMTP Host"), smtpHost, smtpPort, smtp));
    smtpUser = textField(QStringLiteral("you@example.com"), smtp);
    smtp->column()->addWidget(fieldRow(QStringLiteral("Username"), smtpUser, smtp));
    smtp->column()->addWidget(
        secretRow(QStringLiteral("Password"), smtpPassword, QStringLiteral("App password"), smtp));
    smtpPassword->setObjectName(QStringLiteral("smtpPassword"));
    smtp->column()->addWidget(secretsNote(smtp));
    smtp->column()->addWidget(note(QStringLiteral("Port 465 = direct TLS, Port 587 = STARTTLS"), smtp));
    stack->addWidget(smtp);

    auto* imap =
        new Card(QStringLiteral("IMAP"), QStringLiteral("envelope.open"), QStringLiteral("cyan"), content);
    imapHost = textField(QStringLiteral("imap.gmail.com"), imap);
    imapPort = textField(QStringLiteral("993"), imap);
    imapPort->setObjectName(QStringLiteral("imapPort"));
    imap->column()->addWidget(hostAndPort(QStringLiteral("IMAP Host"), imapHost, imapPort, imap));
    imapUser = textField(QStringLiteral("you@example.com"), imap);
    imap->column()->addWidget(fieldRow(QStringLiteral("Username"), imapUser, imap));
    imap->column()->addWidget(
        secretRow(QStringLiteral("Password"), imapPassword, QStringLiteral("App password"), imap));
    imapPassword->setObjectName(QStringLiteral("imapPassword"));
    refreshInterval = new QComboBox(imap);
    refreshInterval->setObjectName(QStringLiteral("refreshInterval"));
    for (const Interval& interval : kIntervals)
        refreshInterval->addItem(QLatin1String(interval.label),
                                 QVariant::fromValue<qlonglong>(interval.seconds));
    refreshInterval->setFixedWidth(160);
    theme::liftFromCard(*refreshInterval);
    imap->column()->addWidget(fieldRow(QStringLiteral("Refresh Interval"), refreshInterval, imap));
    imap->column()->addWidget(note(QStringLiteral("Port 993 = direct TLS, Port 143 = STARTTLS"), imap));
    stack->addWidget(imap);
    return page;
}

void SettingsWindow::showEvent(QShowEvent* event) {
    loadSettings();
    QWidget::showEvent(event);
}

void SettingsWindow::loadSettings() {
    shownApiKey = settings.revealSecret(settings.apiKey());
    apiKey->setText(shownApiKey);
    selectByData(apiModel, settings.apiModel());
    smtpHost->setText(settings.smtpHost());
    smtpPort->setText(QString::number(settings.smtpPort()));
    smtpUser->setText(settings.smtpUser());
    shownSmtpPassword = settings.revealSecret(settings.smtpPassword());
    smtpPassword->setText(shownSmtpPassword);
    emailFrom->setText(settings.emailFrom());
    imapHost->setText(settings.imapHost());
    imapPort->setText(QString::number(settings.imapPort()));
    imapUser->setText(settings.imapUser());
    shownImapPassword = settings.revealSecret(settings.imapPassword());
    imapPassword->setText(shownImapPassword);
    selectByData(refreshInterval, QVariant::fromValue<qlonglong>(settings.mailRefreshInterval()));
}

std::optional<int> SettingsWindow::readPort(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int value = text.toInt();
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

bool SettingsWindow::saveSettings() {
    const std::optional<int> smtp = readPort(smtpPort->text());
    const std::optional<int> imap = readPort(imapPort->text());
    if (!smtp || !imap) {
        tabs->setCurrentIndex(1);
        QLineEdit* wrong = !smtp ? smtpPort : imapPort;
        wrong->setFocus();
        wrong->selectAll();
        showBadge(false, QStringLiteral("%1 port must be a number from 1 to 65535.")
                             .arg(!smtp ? QStringLiteral("SMTP") : QStringLiteral("IMAP")));
        return false;
    }
    settings.setApiKey(settings.secretToStore(settings.apiKey(), shownApiKey, apiKey->text()));
    if (apiModel->currentIndex() >= 0) settings.setApiModel(apiModel->currentData().toString());
    settings.setSmtpHost(smtpHost->text());
    settings.setSmtpPort(*smtp);
    settings.setSmtpUser(smtpUser->text());
    settings.setSmtpPassword(
        settings.secretToStore(settings.smtpPassword(), shownSmtpPassword, smtpPassword->text()));
    settings.setEmailFrom(emailFrom->text());
    settings.setImapHost(imapHost->text());
    settings.setImapPort(*imap);
    settings.setImapUser(imapUser->text());
    settings.setImapPassword(
        settings.secretToStore(settings.imapPassword(), shownImapPassword, imapPassword->text()));
    if (refreshInterval->currentIndex() >= 0)
        settings.setMailRefreshInterval(refreshInterval->currentData().toLongLong());
    // What was stored is now what the fields show, so a second Save keeps it as it is.
    shownApiKey = apiKey->text();
    shownSmtpPassword = smtpPassword->text();
    shownImapPassword = imapPassword->text();

    const QString error = settings.save();
    if (!error.isEmpty()) {
        showBadge(false, QStringLiteral("Could not save the settings: ") + error);
        return false;
    }
    showBadge(true, QStringLiteral("Saved"));
    return true;
}

void SettingsWindow::showBadge(bool ok, const QString& text) {
    const QColor color = theme::named(ok ? NamedColor::green : NamedColor::red, palette());
    const QString symbol =
        ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
    for (QLabel* badge : badges) {
        // The symbol and the text in one rich-text label, so both fade together.
        const QPixmap picture = icons::pixmap(symbol, color, 14, badge->devicePixelRatioF());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        badge->setText(
            QStringLiteral("<span style=\"color:%1\"><img src=\"data:image/png;base64,%2\" width=\"14\" "
                           "height=\"14\" style=\"vertical-align:middle\">&nbsp;%3</span>")
                .arg(color.name(), QString::fromLatin1(png.toBase64()), text.toHtmlEscaped()));
        badge->setProperty("ok", ok);
        auto* effect = new QGraphicsOpacityEffect(badge);
        badge->setGraphicsEffect(effect);
        badge->show();
        auto* fadeIn = new QPropertyAnimation(effect, "opacity", badge);
        fadeIn->setDuration(300);
        fadeIn->setStartValue(0.0);
        fadeIn->setEndValue(1.0);
        fadeIn->setEasingCurve(QEasingCurve::InOutQuad);
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (!ok) return; // a failure stays until the next Save
    // Each Save hides the badge two seconds later; an earlier Save's timer is not postponed.
    QTimer::singleShot(2000, this, [this] {
        for (QLabel* badge : badges) {
            if (!badge->property("ok").toBool() || badge->isHidden()) continue;
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(badge->graphicsEffect());
            auto* fadeOut = new QPropertyAnimation(effect, "opacity", badge);
            fadeOut->setDuration(300);
            fadeOut->setStartValue(effect->opacity());
            fadeOut->setEndValue(0.0);
            fadeOut->setEasingCurve(QEasingCurve::InOutQuad);
            connect(fadeOut, &QPropertyAnimation::finished, badge, &QWidget::hide);
            fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
        }
    });
}

} // namespace tolvarine
