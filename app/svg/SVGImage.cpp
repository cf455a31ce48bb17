/*
 * Reads an image element's box and reference, and loads the picture only when it is drawn. The
 * picture comes from the cache, from inline Base64 data or from a local file, and the last two
 * pass through one decoder that limits the decoded size. When no picture results, the box is
 * filled instead.
 */
#include "app/svg/SVGImage.h"

#include "platform/fs/FileContents.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

SVGImage::SVGImage() = default;

SVGImage::~SVGImage() = default;

std::shared_ptr<SVGStandardElement> SVGImage::copy() const
{
    auto copy = std::make_shared<SVGImage>(*this);
    copy->m_cachedImage = QImage();
    return copy;
}

bool SVGImage::parseSVGElement(const SVGAttributeMap& attributes, const QUrl& fileURL)
{
    using SVGAttributes::presentNumber;
    m_originalURL = fileURL;
    // imageToDraw() prefers the cache to the reference, so a picture left from an earlier parse
    // would be drawn in place of the new one.
    m_cachedImage = QImage();
    m_x = presentNumber(attributes, QStringLiteral("x")).value_or(0);
    m_y = presentNumber(attributes, QStringLiteral("y")).value_or(0);
    m_width = presentNumber(attributes, QStringLiteral("width")).value_or(100);
    m_height = presentNumber(attributes, QStringLiteral("height")).value_or(100);
    const auto href = attributes.constFind(QStringLiteral("xlink:href"));
    m_xlinkHref = href == attributes.constEnd() ? QString() : *href;
    return SVGStandardElement::parseSVGElement(attributes);
}

QImage SVGImage::readImage(const QByteArray& bytes, const QList<QByteArray>& formats)
{
    // An empty format name lets QImageReader detect the format from the data, and gives the loop
    // its one pass.
    const QList<QByteArray> tried = formats.isEmpty() ? QList<QByteArray>{QByteArray()} : formats;
    for (const QByteArray& format : tried) {
        // A new buffer for each format, so that every attempt starts at the first byte.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        if (!reader.canRead())
            continue;
        // A small file can describe an enormous image: its size is known before any pixel
        // is decoded, and an image that would take too much memory is never made.
        const QSize size = reader.size();
        // Counted at four bytes a pixel: 4096 by 4096 comes to exactly 64 MiB and passes, 4097 by
        // 4096 does not. The casts come before the multiplication so that large dimensions cannot
        // overflow an int. A size the reader cannot tell is refused too.
        if (!size.isValid() || qint64(size.width()) * qint64(size.height()) * 4 > kMaxSVGImageBytes)
            continue;
        QImage image;
        if (reader.read(&image) && !image.isNull())
            return image;
    }
    return QImage();
}

QImage SVGImage::readImageFile(const QString& path, const QList<QByteArray>& formats)
{
    const std::optional<QByteArray> bytes = platform::readFileUpTo(path, kMaxSVGImageBytes);
    return bytes ? readImage(*bytes, formats) : QImage();
}

QImage SVGImage::imageToDraw()
{
    if (!m_cachedImage.isNull())
        return m_cachedImage;
    if (m_xlinkHref.isEmpty())
        return QImage();
    static const QString kDataPrefix = QStringLiteral("data:image/png;base64,");
    QImage image;
    if (m_xlinkHref.startsWith(u"http")) {
        // Web references are never read: a resource file must not make drawing wait on the
        // network, nor tell a server that it was drawn.
        return QImage();
    } else if (m_xlinkHref.startsWith(kDataPrefix)) {
        const QByteArray encoded = QStringView(m_xlinkHref).sliced(kDataPrefix.size()).toLatin1();
        if (encoded.isEmpty())
            return QImage();
        image = readImage(QByteArray::fromBase64(encoded), {QByteArrayLiteral("png")});
    } else {
        QString path;
        if (m_xlinkHref.startsWith(u'/')) {
            path = m_xlinkHref;
        } else {
            if (!m_originalURL.isLocalFile())
                return QImage();
            // For a document at /a/b.svg the reference c.png becomes /a/c.png.
            path = QFileInfo(m_originalURL.toLocalFile()).path() + u'/' + m_xlinkHref;
        }
        image = readImageFile(path, {QByteArrayLiteral("jpeg"), QByteArrayLiteral("png")});
    }
    // A failed read stores a null image, which the check at the top treats as nothing cached.
    m_cachedImage = image;
    return image;
}

void SVGImage::drawInCGContext(QPainter& painter)
{
    const QTransform t = transform();
    if (!isFinite(t))
        return;
    const QRectF box(m_x, m_y, m_width, m_height);
    const QImage image = imageToDraw();
    painter.save();
    // Combined with the painter's current transform, not replacing it, so that scaling and
    // centring set up by the caller still apply.
    painter.setTransform(t, true);
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, image);
    } else if (setFillStyleForContext(painter, std::nullopt)) {
        QPainterPath path;
        path.addRect(box);
        // The fill is taken from the brush that setFillStyleForContext() has just set on the
        // painter.
        painter.fillPath(path, painter.brush());
    }
    painter.restore();
}
