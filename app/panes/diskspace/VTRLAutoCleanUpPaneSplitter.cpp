/*
 * Builds the divider as an image, an opaque vertical gradient whose alpha is then cut by a
 * horizontal mask, and paints that image over the whole widget. The image builder keeps no state,
 * so a paint makes the picture anew for the widget's current size.
 */
#include "app/panes/diskspace/VTRLAutoCleanUpPaneSplitter.h"

#include <QLinearGradient>
#include <QPainter>

VTRLAutoCleanUpPaneSplitter::VTRLAutoCleanUpPaneSplitter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage VTRLAutoCleanUpPaneSplitter::image(const QSize& size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
    shade.setColorAt(0, QColor::fromRgbF(kTopWhite / 255.0, kTopWhite / 255.0, kTopWhite / 255.0));
    shade.setColorAt(1, Qt::white);
    painter.fillRect(bounds, shade);
    // The mask keeps of the shade what its alpha says.
    QLinearGradient mask(bounds.topLeft(), bounds.topRight());
    mask.setColorAt(0, QColor(255, 255, 255, 0));
    mask.setColorAt(0.5, QColor(255, 255, 255, 255));
    mask.setColorAt(1, QColor(255, 255, 255, 0));
    // DestinationIn multiplies what is already painted by the mask's alpha, so the shade has to be
    // filled first. A quarter of the way along, about half of it remains.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(bounds, mask);
    return image;
}

void VTRLAutoCleanUpPaneSplitter::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawImage(rect(), image(size()));
}
