/*
 * Filters images into new bitmaps and loads images from local files. The three filter functions
 * share one path: the input is made premultiplied at ratio 1, filtered, cut to its first size and
 * drawn into a cleared bitmap.
 */
#include "app/kit/drawing/ImageAdditions.h"

#include "app/kit/drawing/CIImageAdditions.h"
#include "app/kit/drawing/VTRLCoreGraphicsAuxiliaries.h"
#include "app/svg/SVGImage.h"

#include <QPainter>

namespace ImageAdditions {

QImage newCGImageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter)
{
    if (image.isNull())
        return QImage();
    const QSize pixels = image.size();
    QImage input = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At ratio 1 the filter and the later drawing work in plain pixels; the caller's image is not
    // changed.
    input.setDevicePixelRatio(1.0);
    // A filter may grow the image (a blur spreads past the edges): cut back to the input's
    // pixels.
    const QImage filtered =
        CIImageAdditions::imageByApplyingFilter(input, filter).copy(QRect(QPoint(0, 0), pixels));
    const QImage rendered = CIImageAdditions::newCGImage(filtered);
    // Sized from the input, not from the filter's result: 200 by 100 pixels in gives 200 by 100
    // out.
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.drawImage(QPoint(0, 0), rendered);
    return bitmap;
}

QImage NSImageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter)
{
    return newCGImageByApplyingFilter(image, filter);
}

QImage imageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter)
{
    return NSImageByApplyingFilter(image, filter);
}

QImage newCGImage(const QImage& image)
{
    return VTRLCoreGraphicsAuxiliaries::newCGImageFromNSImage(image, 1.0);
}

QImage imageWithContentsOfURL(const QUrl& url)
{
    // Checked before any reading, so a remote URL gives a null image without being fetched.
    if (!url.isLocalFile())
        return QImage();
    const QImage image = SVGImage::readImageFile(url.toLocalFile());
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace ImageAdditions
