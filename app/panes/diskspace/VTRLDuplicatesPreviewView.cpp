/*
 * Paints one image inside the widget, less an inset on each side. The setters store their value
 * and ask for a repaint; paintEvent then hands the image's size, the inset bounds and the scaling
 * to imageRect, which does the geometry without touching the widget.
 */
#include "app/panes/diskspace/VTRLDuplicatesPreviewView.h"

#include <QPainter>

#include <algorithm>

namespace {

// The room left around the image.
constexpr qreal kInset = 8;

} // namespace

VTRLDuplicatesPreviewView::VTRLDuplicatesPreviewView(QWidget* parent) : QWidget(parent) {}

void VTRLDuplicatesPreviewView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void VTRLDuplicatesPreviewView::setScaling(Scaling scaling)
{
    m_scaling = scaling;
    update();
}

QRectF VTRLDuplicatesPreviewView::imageRect(const QSizeF& imageSize, const QRectF& bounds, Scaling scaling)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    // The smaller ratio lets both sides fit: 400 x 200 in 100 x 100 gives min(0.25, 0.5), so 100 x
    // 50.
    qreal factor = std::min(bounds.width() / imageSize.width(), bounds.height() / imageSize.height());
    if (scaling == Scaling::ProportionallyDown)
        factor = std::min<qreal>(factor, 1.0);
    const QSizeF size = imageSize * factor;
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void VTRLDuplicatesPreviewView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Not the pixel size: 200 pixels at a ratio of 2 count as 100.
    const QSizeF size = m_image.deviceIndependentSize();
    painter.drawImage(imageRect(size, QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset), m_scaling),
                      m_image);
}
