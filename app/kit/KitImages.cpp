/*
 * Draws an image over a blurred, tinted copy of its own shape. The copy is made off screen in
 * device pixels, blurred, then drawn at the offset before the image covers it.
 */
#include "app/kit/KitImages.h"

#include "app/kit/VTRLGaussianBlurFilter.h"

#include <QPaintDevice>

#include <cmath>

namespace KitImages {

void drawImageWithShadow(QPainter& painter, const QImage& image, const QRectF& rect, const QColor& color,
                         const QPointF& offset, qreal blurRadius)
{
    if (image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shape is drawn at the device's resolution with room for the blur to spread.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Three standard deviations hold nearly all of a Gaussian. Radius 1 gives a margin of 4, so a
    // 20 by 20 rectangle needs a 28 by 28 shape.
    const qreal margin = std::ceil(3 * std::max<qreal>(blurRadius, 0)) + 1;
    const QSizeF logical = rect.size() + QSizeF(2 * margin, 2 * margin);
    QImage shape((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::SmoothPixmapTransform);
        shapePainter.scale(ratio, ratio);
        shapePainter.drawImage(QRectF(QPointF(margin, margin), rect.size()), image);
        // SourceIn keeps the alpha already drawn and replaces the colour, so half-clear pixels
        // cast a fainter shadow.
        shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shapePainter.fillRect(QRectF(QPointF(0, 0), logical), color);
    }
    // The shape is in device pixels, so the radius is scaled to match.
    QImage shadow = VTRLGaussianBlurFilter(blurRadius * ratio).apply(shape);
    shadow.setDevicePixelRatio(ratio);
    painter.drawImage(rect.topLeft() - QPointF(margin, margin) + offset, shadow);
    painter.drawImage(rect, image);
    painter.restore();
}

} // namespace KitImages
