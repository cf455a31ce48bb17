/*
 * Draws an image of one colour and encodes it as PNG entirely in memory.
 */
#include "tests/support/ImageFixtures.h"

#include <QBuffer>
#include <QImage>

QByteArray pngOf(const QColor& color, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
