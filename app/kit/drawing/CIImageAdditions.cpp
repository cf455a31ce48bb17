/*
 * Runs images through filters one after another and copies images into fresh premultiplied
 * bitmaps.
 */
#include "app/kit/drawing/CIImageAdditions.h"

#include <QPainter>

namespace CIImageAdditions {

QImage imageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter)
{
    return filter.apply(image);
}

QImage imageByApplyingFilters(const QImage& image, const QList<std::shared_ptr<VTRLImageFilter>>& filters)
{
    QImage result = image;
    for (const auto& filter : filters) {
        if (filter)
            result = filter->apply(result);
    }
    return result;
}

QImage newCGImage(const QImage& image)
{
    if (image.isNull())
        return QImage();
    QImage bitmap(image.size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    // Source mode writes the image's pixels, alpha included, over the bitmap's instead of blending
    // them.
    QPainter painter(&bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Pixel for pixel, whatever scale the image was made for.
    QImage pixels = image;
    // Set on a copy, so the caller's image keeps its own ratio.
    pixels.setDevicePixelRatio(1.0);
    painter.drawImage(QPoint(0, 0), pixels);
    return bitmap;
}

} // namespace CIImageAdditions
