/*
 * Turns the dialog's Qt values into the plain request that the package writer takes, and supplies
 * the Qt-dependent parts: drawing, PNG encoding and file naming. An export copies the texts to
 * UTF-8, encodes a custom icon, stamps the time and hands over to exportPackage. Only after that
 * succeeds does it pass an image to the icon setter, drawing the default one if no custom icon was
 * given. The functions share no mutable state; the naming helpers work on text alone and touch no
 * disk.
 */
#include "packaging/ExportJob.h"

#include "ide/state/LogWriter.h"
#include "ui/Theme.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace tolvarine::TAppExporter {

namespace {

// The first two user-perceived characters (the whole text when shorter).
QString firstTwoCharacters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < 2; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // At the end of the text the finder returns -1, so for "A" the second step stops here and
        // end stays 1.
        if (next < 0) break;
        end = next;
    }
    return text.left(end);
}

std::optional<Bytes> pngOf(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || data.isEmpty()) return std::nullopt;
    return Bytes(data.begin(), data.end());
}

} // namespace

QImage defaultIcon(const QString& name) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the corners outside the rounded square are
    // never painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From the upper left to the lower right.
    QLinearGradient gradient(QPointF(0, 0), QPointF(256, 256));
    gradient.setColorAt(0, QColor::fromRgbF(0.45f, 0.2f, 0.9f));
    gradient.setColorAt(1, QColor::fromRgbF(0.3f, 0.1f, 0.7f));
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 256, 256), 48, 48);
    painter.fillPath(square, gradient);
    painter.setFont(theme::systemFont(100, QFont::Bold));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 256, 256), Qt::AlignCenter, firstTwoCharacters(name).toUpper());
    return image;
}

QString packageFileName(const QString& appName) {
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    QString name = appName.trimmed();
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || unsafe.contains(c)) c = QLatin1Char('-');
    if (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('-');
    // A file name holds 255 bytes: a longer one is refused by the file system (and the save panel), so
    // the name is shortened, at the end of a whole character.
    constexpr qsizetype kRoom = 255 - 5; // ".tApp"
    // Measured in UTF-8, since QString counts UTF-16 units and not the bytes the limit is about.
    if (name.toUtf8().size() > kRoom) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        qsizetype end = 0;
        qsizetype bytes = 0;
        // With 130 characters of three bytes each, 83 make 249 bytes and the 84th would make 252,
        // so end stays after the 83rd.
        for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
            bytes += QStringView(name).mid(end, next - end).toUtf8().size();
            if (bytes > kRoom) break;
            end = next;
        }
        // The cut may fall just after a space, hence the second trim.
        name = name.left(end).trimmed();
    }
    // Checked last, because shortening can also leave nothing: a single first character of over
    // 250 bytes keeps end at 0.
    if (name.isEmpty()) name = QStringLiteral("App");
    return name + QStringLiteral(".tApp");
}

QString withPackageSuffix(const QString& destination) {
    return destination.endsWith(QLatin1String(".tApp")) ? destination : destination + QStringLiteral(".tApp");
}

std::optional<ExportError> exportApp(const ExportValues& values, const FileIconSetter& setIcon) {
    ExportRequest request;
    request.projectFolder = values.projectFolder.toStdString();
    request.destination = values.destination.toStdString();
    request.name = values.appName.toStdString();
    request.version = values.version.toStdString();
    request.author = values.author.toStdString();
    // Without a custom icon iconPng stays empty, and the archive then gets no icon entry; the
    // drawn default goes only to setIcon.
    if (values.customIcon) request.iconPng = pngOf(*values.customIcon);
    request.createdAt = LogWriter::timestamp().toStdString();
    request.passphrase = values.passphrase;
    if (auto error = exportPackage(request)) return error;
    if (setIcon)
        setIcon(values.destination, values.customIcon ? *values.customIcon : defaultIcon(values.appName));
    return std::nullopt;
}

} // namespace tolvarine::TAppExporter
