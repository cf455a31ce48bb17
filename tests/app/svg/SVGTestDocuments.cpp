/*
 * Gives the SVG tests their input and their measurements. Text goes through a temporary file into
 * a parsed SVGData, drawn() paints that onto a transparent image, and the pixel functions reduce
 * the image to strings, rectangles or a colour. Drawn and expected pixels are both written by
 * hexPixel, the form closePixels reads back.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "platform/system/SystemLog.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <cstdlib>

CapturedLog::CapturedLog()
{
    // The sink keeps a pointer to this object, which is why the class cannot be copied. The mutex
    // lets lines() be called while another thread logs.
    platform::setSystemLogSink([this](const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

CapturedLog::~CapturedLog()
{
    // Must happen before the members go, since the sink writes to them.
    platform::setSystemLogSink({});
}

QStringList CapturedLog::lines() const
{
    std::lock_guard lock(m_mutex);
    // Copied while the lock is held, so the caller can walk the list without it.
    return m_lines;
}

std::shared_ptr<SVGData> documentFromText(const QByteArray& svg)
{
    // The folder and its file are removed when this function returns, so the document is converted
    // before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.svg"));
    QFile file(path);
    // A short write counts as a failure too and gives null.
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size())
        return nullptr;
    // Closing flushes the buffered bytes before the file is read again by its path.
    file.close();
    auto document = std::make_shared<SVGData>(QUrl::fromLocalFile(path));
    document->convertPathesFromXmlDoc();
    return document;
}

std::shared_ptr<SVGData> documentWithBody(const QByteArray& body)
{
    return documentFromText(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "viewBox=\"0 0 24 24\">" +
        body + "</svg>");
}

QString components(const std::optional<QColor>& color)
{
    if (!color)
        return QStringLiteral("none");
    const QRgba64 c = color->rgba64();
    return QStringLiteral("%1 %2 %3 %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString components(double red, double green, double blue, double alpha)
{
    // Going through QColor gives expected values the same rounding as parsed ones: (1, 0, 0)
    // becomes "65535 0 0 65535".
    return components(QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)));
}

QImage drawn(const SVGData& document, QSize size, const QTransform& transform)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would otherwise show up as ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(transform);
    document.drawInCGContext(painter);
    return image;
}

namespace {

QString hexPixel(QRgb pixel)
{
    // Padded to eight digits, so a transparent pixel is "#00000000" and the length is fixed at
    // nine.
    return QStringLiteral("#%1").arg(pixel, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString pixelAt(const QImage& image, int x, int y)
{
    // pixel() hands out a premultiplied format's pixels as they are stored.
    return image.valid(x, y) ? hexPixel(image.pixel(x, y)) : QStringLiteral("outside");
}

QString premultiplied(const QColor& color, double alpha)
{
    // Opaque red at alpha 0.5 gives a = 0.5; red and alpha both round from 127.5 to 128, so the
    // text is "#80800000".
    const double a = color.alphaF() * alpha;
    const auto channel = [a](double value) { return int(std::lround(value * a * 255)); };
    return hexPixel(qRgba(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
                          int(std::lround(a * 255))));
}

bool closePixels(const QString& a, const QString& b, int tolerance)
{
    // Turns away "outside" and other text that is not a pixel, even when both sides are equal.
    if (a.size() != 9 || b.size() != 9)
        return false;
    const QRgb x = a.mid(1).toUInt(nullptr, 16);
    const QRgb y = b.mid(1).toUInt(nullptr, 16);
    return std::abs(qAlpha(x) - qAlpha(y)) <= tolerance && std::abs(qRed(x) - qRed(y)) <= tolerance &&
           std::abs(qGreen(x) - qGreen(y)) <= tolerance && std::abs(qBlue(x) - qBlue(y)) <= tolerance;
}

QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QColor strongestInk(const QImage& image)
{
    QColor strongest;
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Strictly greater: the first pixel in row order wins a tie, and a fully transparent
            // image leaves the colour invalid.
            if (qAlpha(image.pixel(x, y)) > alpha) {
                alpha = qAlpha(image.pixel(x, y));
                strongest = image.pixelColor(x, y);
            }
        }
    }
    return strongest;
}
