#include "assistant/MessageBubble.h"

#include "assistant/CodeChecks.h"
#include "assistant/CodeHighlighter.h"
#include "ui/Icons.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tolvarine {

namespace {

NamedColor roleColor(ChatMessageRole role) {
    return role == ChatMessageRole::user ? NamedColor::blue : NamedColor::purple;
}

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The code area: selectable, lines never wrap and scroll sideways without a bar, as high as its lines.
class CodeArea : public QTextEdit {
public:
    CodeArea(const QString& code, QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setFont(theme::monospacedFont(12));
        document()->setDocumentMargin(8);
        document()->setDefaultFont(theme::monospacedFont(12));
        highlightCode(*document(), code, theme::isDark(palette()));
        const int lines = int(code.count(QLatin1Char('\n'))) + 1;
        setFixedHeight(lines * QFontMetrics(theme::monospacedFont(12)).lineSpacing() + 16 + 2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        // Vertical wheel turns belong to the message list around it.
        if (event->angleDelta().x() == 0) {
            event->ignore();
            return;
        }
        QTextEdit::wheelEvent(event);
    }
};

// The rounded frame of a code block: window colour inside, a faint separator line around it.
class CodeFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(path, palette().color(QPalette::Window));
        painter.setPen(QPen(theme::withOpacity(palette().color(QPalette::Mid), 0.3), 1));
        painter.drawPath(path);
    }
};

} // namespace

MessageBubble::MessageBubble(const ChatMessage& message, std::int64_t streamProgress,
                             std::function<void(const QString&)> insert, QWidget* parent)
    : QFrame(parent), message_(message), onInsert(std::move(insert)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(4);
    const bool user = message.role == ChatMessageRole::user;
    QLabel* role = makeLabel(user ? tr("You") : tr("Claude"), theme::systemFont(11, QFont::DemiBold), this);
    role->setObjectName(QStringLiteral("role"));
    QPalette rolePalette = role->palette();
    rolePalette.setColor(QPalette::WindowText, theme::named(roleColor(message.role), palette()));
    role->setPalette(rolePalette);
    stack->addWidget(role);

    if (message.content.isEmpty() && !user) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new Spinner(this));
        progress = makeLabel(progressText(streamProgress), theme::systemFont(12), this);
        progress->setObjectName(QStringLiteral("progress"));
        theme::setTextStyle(*progress, TextStyle::secondary);
        row->addWidget(progress);
        row->addStretch(1);
        stack->addLayout(row);
        return;
    }
    for (const ContentPart& part : parseContent(message.content)) {
        if (part.kind == ContentPart::Kind::code) {
            stack->addWidget(codeBlock(part.language, part.text));
            continue;
        }
        QLabel* text = makeLabel(part.text, theme::systemFont(13), this);
        text->setObjectName(QStringLiteral("text"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        stack->addWidget(text);
    }
}

void MessageBubble::setStreamProgress(std::int64_t bytes) {
    if (progress) progress->setText(progressText(bytes));
}

QString MessageBubble::progressText(std::int64_t bytes) {
    if (bytes < 1) return tr("Connecting...");
    const double kb = double(bytes) / 1024.0;
    if (kb >= 1.0) return QString::asprintf("Receiving... %.1f KB", kb);
    return QStringLiteral("Receiving... ") + QString::number(bytes) + QStringLiteral(" B");
}

QString MessageBubble::languageTitle(const QString& language) {
    if (language.isEmpty()) return tr("Code");
    icu::UnicodeString text(reinterpret_cast<const char16_t*>(language.utf16()), int32_t(language.size()));
    text.toTitle(nullptr, icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void MessageBubble::copyToPasteboard(const QString& code) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(code);
    clipboard->setMimeData(data);
}

QWidget* MessageBubble::codeBlock(const QString& language, const QString& code) {
    auto* frame = new CodeFrame(this);
    frame->setObjectName(QStringLiteral("codeBlock"));
    auto* stack = new QVBoxLayout(frame);
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);

    auto* header = new QWidget(frame);
    header->setObjectName(QStringLiteral("codeHeader"));
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, theme::withOpacity(palette().color(QPalette::Mid), 0.2));
    header->setPalette(headerPalette);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    QLabel* title = makeLabel(languageTitle(language), theme::systemFont(10, QFont::Medium), header);
    title->setObjectName(QStringLiteral("language"));
    theme::setTextStyle(*title, TextStyle::secondary);
    const qsizetype lines = code.count(QLatin1Char('\n')) + 1;
    QLabel* count = makeLabel(QStringLiteral("·  ") + tr("%1 lines").arg(lines), theme::systemFont(10), header);
    count->setObjectName(QStringLiteral("lineCount"));
    theme::setTextStyle(*count, TextStyle::tertiary);
    auto* copy = new QToolButton(header);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setAutoRaise(true);
    copy->setToolTip(tr("Copy"));
    copy->setIcon(icons::icon(u"doc.on.doc", theme::text(TextStyle::secondary, palette()), 10));
    copy->setIconSize(QSize(10, 10));
    connect(copy, &QToolButton::clicked, this, [code] { copyToPasteboard(code); });
    auto* insert = new QToolButton(header);
    insert->setObjectName(QStringLiteral("insert"));
    insert->setAutoRaise(true);
    insert->setText(tr("Insert"));
    insert->setFont(theme::systemFont(10, QFont::Medium));
    QPalette insertPalette = insert->palette();
    insertPalette.setColor(QPalette::ButtonText, theme::named(NamedColor::purple, palette()));
    insert->setPalette(insertPalette);
    connect(insert, &QToolButton::clicked, this, [this, code] {
        if (onInsert) onInsert(code);
    });
    row->addWidget(title);
    row->addWidget(count);
    row->addStretch(1);
    row->addWidget(copy);
    row->addWidget(insert);
    stack->addWidget(header);

    QStringList shown = code.split(QLatin1Char('\n'));
    const qsizetype hidden = shown.size() - kShownCodeLines;
    if (hidden > 0) shown.resize(kShownCodeLines);
    auto* area = new CodeArea(shown.join(QLatin1Char('\n')), frame);
    area->setObjectName(QStringLiteral("code"));
    stack->addWidget(area);
    if (hidden > 0) {
        QLabel* more = makeLabel(QStringLiteral("... ") + QString::number(hidden) + tr(" more lines"),
                                 theme::monospacedFont(10), frame);
        more->setObjectName(QStringLiteral("moreLines"));
        more->setContentsMargins(8, 0, 8, 6);
        theme::setTextStyle(*more, TextStyle::tertiary);
        stack->addWidget(more);
    }
    return frame;
}

void MessageBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, theme::withOpacity(theme::named(roleColor(message_.role), palette()), 0.08));
}

} // namespace tolvarine
