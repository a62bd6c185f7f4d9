/*
 * Builds the about window's contents once, in the constructor, as a single centred column of
 * labels, a rule, a separator and two link buttons. The background is painted separately in
 * `paintEvent`, which runs whenever Qt asks for a repaint and works only from the window's size
 * and a fixed table of colours. Text, addresses and version come from the constants and
 * `versionText()` of the headers. The widgets are created with the window or a layout inside it as
 * parent, so they go away with it.
 */
#include "app/welcome/AboutWindow.h"

#include "ui/AppVersion.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/WhiteLabel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// Channels run from 0 to 1; the casts match the float parameters of `fromRgbF`.
QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// A link: symbol and text in white; opens its address with the desktop's handler.
QPushButton* link(const QString& symbol, const QString& text, const QUrl& url, QWidget* parent) {
    auto* button = new QPushButton(icons::icon(symbol, Qt::white, 12), text, parent);
    button->setFlat(true);
    button->setFont(theme::systemFont(13, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(url.toString());
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 2px 4px; }"
                                         "QPushButton:hover { text-decoration: underline; }"));
    // The address is captured by value, because the reference passed to `link` is gone by the time
    // of a click. Naming the button as context ends the connection together with it.
    QObject::connect(button, &QPushButton::clicked, button, [url] { QDesktopServices::openUrl(url); });
    return button;
}

} // namespace

// `Qt::Window` makes this a window of its own even when it has a parent, which then only owns it.
AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("About Tolvarine IDE"));
    setObjectName(QStringLiteral("about"));
    setFixedSize(500, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(0);
    // The one stretch of the column takes up spare height, so the content sits towards the bottom.
    column->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        icons::pixmap(QStringLiteral("brain.head.profile"), Qt::white, 56, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    column->addSpacing(20);
    QFont titleFont = theme::systemFont(42, QFont::Black);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    column->addWidget(theme::makeWhiteLabel(QStringLiteral("TOLVARINE"), titleFont, 1.0, this));
    column->addSpacing(20);
    auto* rule = new QFrame(this);
    rule->setFixedSize(80, 2);
    rule->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.4); border-radius: 1px;"));
    // Centred in the 440 pixels that the two margins of 30 leave of the width of 500.
    column->addWidget(rule, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(theme::makeWhiteLabel(QStringLiteral("The programming language for everyone"),
                                 theme::systemFont(14), 0.85, this));
    column->addSpacing(44);

    auto* separator = new theme::Divider(Qt::Horizontal, this);
    separator->setInk(QColor(255, 255, 255, 38)); // white at 15 % on the gradient, in either appearance
    auto* separatorRow = new QHBoxLayout;
    // Another 50 on each side leaves the separator 500 - 60 - 100 = 340 pixels.
    separatorRow->setContentsMargins(50, 0, 50, 0);
    separatorRow->addWidget(separator);
    column->addLayout(separatorRow);
    column->addSpacing(14);
    column->addWidget(
        theme::makeWhiteLabel(QLatin1String(kMakerName), theme::systemFont(14, QFont::DemiBold), 1.0, this));
    column->addSpacing(6);
    // Decoded as UTF-8 because this line contains a middle dot, which is not ASCII; the other
    // constants are plain ASCII and can be read as Latin-1.
    column->addWidget(theme::makeWhiteLabel(QString::fromUtf8(kMakerLine), theme::systemFont(12), 0.75, this));
    column->addSpacing(14);
    auto* links = new QHBoxLayout;
    links->setSpacing(24);
    links->addStretch(1);
    // `host()` drops the scheme, so the button shows the bare host name while its tooltip and
    // click use the full address.
    auto* web = link(QStringLiteral("globe"), QUrl(QLatin1String(kWebUrl)).host(),
                     QUrl(QLatin1String(kWebUrl)), this);
    web->setObjectName(QStringLiteral("webLink"));
    links->addWidget(web);
    auto* mail = link(QStringLiteral("envelope"), QLatin1String(kMailAddress),
                      QUrl(QStringLiteral("mailto:") + QLatin1String(kMailAddress)), this);
    mail->setObjectName(QStringLiteral("mailLink"));
    links->addWidget(mail);
    links->addStretch(1);
    column->addLayout(links);
    column->addSpacing(14);
    auto* version = theme::makeWhiteLabel(tolvarine::versionText(), theme::monospacedFont(11), 0.5, this);
    version->setObjectName(QStringLiteral("versionLine"));
    column->addWidget(version);
    column->addSpacing(30);
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The backdrop, then the colours of the mesh's nine points blended with soft radial washes.
    painter.fillRect(rect(), rgb(0.14, 0.08, 0.40));
    struct Point {
        double x, y, r, g, b;
    };
    // x and y are fractions of the window's size: {0.5, 0.5} lands at (250, 210) in a window of
    // 500 by 420.
    const Point mesh[] = {
        {0, 0, 0.16, 0.09, 0.45},   {0.5, 0, 0.22, 0.12, 0.55},   {1, 0, 0.18, 0.10, 0.50},
        {0, 0.5, 0.14, 0.08, 0.42}, {0.5, 0.5, 0.20, 0.11, 0.52}, {1, 0.5, 0.17, 0.09, 0.48},
        {0, 1, 0.13, 0.07, 0.38},   {0.5, 1, 0.16, 0.09, 0.44},   {1, 1, 0.14, 0.08, 0.40}};
    // 0.75 * 500 = 375 pixels, wider than the 250 between neighbouring points, so the washes
    // overlap.
    const double radius = 0.75 * std::max(width(), height());
    for (const Point& point : mesh) {
        QRadialGradient wash(QPointF(point.x * width(), point.y * height()), radius);
        QColor centre = rgb(point.r, point.g, point.b);
        // The edge is the centre's own colour at alpha 0: the wash fades out completely at the
        // radius and leaves the pixels beyond it as they were.
        QColor edge = centre;
        edge.setAlphaF(0);
        centre.setAlphaF(0.55f);
        wash.setColorAt(0, centre);
        wash.setColorAt(1, edge);
        painter.fillRect(rect(), wash);
    }
}

} // namespace tolvarine
