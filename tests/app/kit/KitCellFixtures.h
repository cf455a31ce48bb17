#pragma once

#include "app/kit/VTRLCellContext.h"
#include "app/svg/SVGData.h"
#include "core/model/VTRLPath.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>

// What the cell and button tests share: the folder of pictures for review, icons, and
// pixel probes.
namespace KitCellFixtures {

// build/Testing/Temporary/kit, made when missing.
QString reviewFolder();

// An icon whose view box (24 × 24) is filled by one square in "main_color", so that a
// probe anywhere inside the icon's rectangle reads the colour the cell gave it.
std::shared_ptr<SVGData> solidIcon();
// An icon of the application's resources by file name ("AddIcon.svg").
std::shared_ptr<SVGData> resourceIcon(const QString& name);

// A transparent ARGB image of the size, with device pixel ratio 1.
QImage transparentImage(int width, int height);

// The cell drawn into a transparent image of the size, its frame the whole image.
template <class Cell> QImage drawnCell(Cell& cell, const QSize& size, const VTRLCellContext& context = {})
{
    QImage image = transparentImage(size.width(), size.height());
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(QPointF(0, 0), size), context);
    painter.end();
    return image;
}

// Whether any pixel of the image within the area is not transparent.
bool anyInk(const QImage& image, const QRectF& area);

// Whether two colours agree within a tolerance in every component (alpha included),
// components in 0..255.
bool nearColor(const QColor& actual, const QColor& expected, int tolerance = 2);

// Makes the path /home/anna/<name>, shown by that name, of the size (or none), with the
// image as its icon.
void fillPath(VTRLPath& path, const QString& name, std::optional<quint64> size, const QImage& icon);

// The colour as #AARRGGBB, for failure messages.
std::string colorText(const QColor& color);

} // namespace KitCellFixtures
