/*
 * Draws one volume row with a QPainter: the icon's square follows from the cell's height, and the
 * title's rectangle follows from the icon's. The geometry functions are static and hold no state,
 * so layout depends only on the cell and the measured text height.
 */
#include "app/preferences/VTRLApplicationSearchPathsVolumeCell.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/preferences/model/ApplicationSearchPaths.h"

#include <QImage>

namespace {

constexpr qreal kIconX = 7;
constexpr qreal kIconY = 3;
constexpr qreal kIconInset = 6;
constexpr qreal kGap = 4;
constexpr QSizeF kMeasuringArea(10000, 10000);

} // namespace

QFont VTRLApplicationSearchPathsVolumeCell::titleFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kTitleFontSize);
}

QRectF VTRLApplicationSearchPathsVolumeCell::iconRectForBounds(const QRectF& cell)
{
    const qreal side = std::max<qreal>(0, cell.height() - kIconInset);
    return QRectF(cell.x() + kIconX, cell.y() + kIconY, side, side);
}

QRectF VTRLApplicationSearchPathsVolumeCell::titleRectForBounds(const QRectF& cell, qreal textHeight)
{
    const qreal x = iconRectForBounds(cell).right() + kGap;
    // In a cell 300 wide and 46 high at the origin, the icon is 40 square and ends at 47, so the
    // title starts at 51 and is 245 wide. A narrow cell gives 0, not a negative width.
    const qreal width = std::max<qreal>(0, cell.right() - x - kGap);
    return QRectF(x, cell.y() + (cell.height() - textHeight) / 2 - 1, width, textHeight);
}

void VTRLApplicationSearchPathsVolumeCell::drawWithFrame(QPainter& painter, const QRectF& cell,
                                                         const QVariantMap& row) const
{
    using namespace ApplicationSearchPaths;
    if (row.isEmpty())
        return;
    painter.save();
    const QImage icon = row.value(key(kIconKey)).value<QImage>();
    // A missing icon leaves its square blank; the title keeps its place.
    if (!icon.isNull())
        painter.drawImage(iconRectForBounds(cell), icon);
    const QString title = row.value(key(kTitleKey)).toString();
    const QFont font = titleFont();
    const qreal height =
        KitStyle::boundingSize(title, font, kMeasuringArea, KitStyle::LineBreakMode::TruncateMiddle).height();
    KitStyle::drawString(painter, title, titleRectForBounds(cell, height), font, KitStyle::textGreyColor(),
                         KitStyle::LineBreakMode::TruncateMiddle);
    painter.restore();
}
