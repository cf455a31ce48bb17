#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

// Image drawing that the kit's cells share.
namespace KitImages {

// Draws the image stretched into the rectangle over a shadow of it: its shape in the
// colour, moved by the offset (y down) and blurred with the radius (a Gaussian of that
// standard deviation). The painter's state is left as it was.
void drawImageWithShadow(QPainter& painter, const QImage& image, const QRectF& rect,
                         const QColor& color = QColor(0, 0, 0, 128), const QPointF& offset = QPointF(0, 1),
                         qreal blurRadius = 1.0);

} // namespace KitImages
