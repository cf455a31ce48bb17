#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

// Image drawing that the kit's cells share.
namespace KitImages {

// The name under which the application's own icon is asked for.
inline constexpr char kApplicationIconName[] = "NSApplicationIcon";

// A named image of the application at the size: the application's icon for
// "NSApplicationIcon"; otherwise the main bundle's raster resource of that name (PNG),
// else its SVG resource of that name drawn at the size. A name may carry its extension.
// Null when none exists or the size is empty.
QImage imageNamed(const QString& name, const QSize& size = QSize(32, 32));

// Draws the image stretched into the rectangle over a shadow of it: its shape in the
// colour, moved by the offset (y down) and blurred with the radius (a Gaussian of that
// standard deviation). The painter's state is left as it was.
void drawImageWithShadow(QPainter& painter, const QImage& image, const QRectF& rect,
                         const QColor& color = QColor(0, 0, 0, 128), const QPointF& offset = QPointF(0, 1),
                         qreal blurRadius = 1.0);

} // namespace KitImages
