#pragma once

#include "app/svg/SVGData.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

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

// Whether two colours agree within a tolerance in every component (alpha included),
// components in 0..255.
bool nearColor(const QColor& actual, const QColor& expected, int tolerance = 2);

} // namespace KitCellFixtures
