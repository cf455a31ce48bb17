/*
 * Works out where an overlay sits on a base image and paints it there, smoothly scaled, changing
 * the base in place.
 */
#include "app/kit/drawing/VTRLIconOverlayImageDrawer.h"

#include "app/kit/drawing/KitGeometry.h"

#include <QPainter>

namespace {

constexpr qreal kOverlayFactor = 1.6;

} // namespace

QRectF VTRLIconOverlayImageDrawer::overlayRect(const QSizeF& overlay, const QSizeF& base)
{
    qreal w = 0;
    qreal h = 0;
    // A 40 × 20 overlay on a 160 × 160 base gets w = 100 and h = 50. Square overlays take the
    // other branch, sized from the base's height.
    if (overlay.width() > overlay.height()) {
        w = base.width() / kOverlayFactor;
        h = w / overlay.width() * overlay.height();
    } else {
        h = base.height() / kOverlayFactor;
        w = h / overlay.height() * overlay.width();
    }
    // Designed y up, at (bw - w, 0): the bottom right corner.
    return KitGeometry::flipRect(QRectF(base.width() - w, 0, w, h), base.height());
}

void VTRLIconOverlayImageDrawer::drawIcon(const QImage& overlay, QImage& base)
{
    if (overlay.isNull() || base.isNull() || overlay.size().isEmpty())
        return;
    // QPainter cannot paint on some formats, such as indexed ones, so a base outside these three
    // is converted before the painter opens on it.
    if (base.format() != QImage::Format_ARGB32_Premultiplied && base.format() != QImage::Format_ARGB32 &&
        base.format() != QImage::Format_RGB32)
        base.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&base);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(overlayRect(overlay.deviceIndependentSize(), base.deviceIndependentSize()), overlay);
}
