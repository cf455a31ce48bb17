/*
 * Lays out and paints one folder row from the values of its entry. drawWithFrame() picks the icon
 * and the path, measures the text's height and asks the rectangle helpers where both go; the
 * path's rectangle is derived from the icon's, so moving the icon moves the text too.
 */
#include "app/preferences/VTRLApplicationSearchPathsDirectoryCell.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/preferences/model/ApplicationSearchPaths.h"

#include <QImage>

namespace {

constexpr qreal kIconX = 6;
constexpr qreal kGap = 4;
// Far larger than a row, so the row's size does not limit the measured height.
constexpr QSizeF kMeasuringArea(10000, 10000);

} // namespace

QFont VTRLApplicationSearchPathsDirectoryCell::pathFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kPathFontSize);
}

QRectF VTRLApplicationSearchPathsDirectoryCell::iconRectForBounds(const QRectF& cell)
{
    return QRectF(cell.x() + kIconX, cell.y(), cell.height(), cell.height());
}

QRectF VTRLApplicationSearchPathsDirectoryCell::pathRectForBounds(const QRectF& cell, qreal textHeight)
{
    const qreal x = iconRectForBounds(cell).right() + kGap;
    // In a cell from 0 to 200 that is 20 high, the icon ends at 26, the path starts at 30 and is
    // 200 - 30 - 4 = 166 wide. A cell too narrow gives 0, not a negative width.
    const qreal width = std::max<qreal>(0, cell.right() - x - kGap);
    return QRectF(x, cell.y() + (cell.height() - textHeight) / 2 - 1, width, textHeight);
}

void VTRLApplicationSearchPathsDirectoryCell::drawWithFrame(QPainter& painter, const QRectF& cell,
                                                            const QVariantMap& entry) const
{
    using namespace ApplicationSearchPaths;
    if (entry.isEmpty())
        return;
    painter.save();
    const QImage icon = entry.value(key(kIconKey)).value<QImage>();
    if (!icon.isNull())
        painter.drawImage(iconRectForBounds(cell), icon);
    QUrl shown = urlValue(entry.value(key(kLocalizedURLKey)));
    if (shown.isEmpty())
        shown = urlValue(entry.value(key(kURLKey)));
    const QString path = shown.toLocalFile();
    const QFont font = pathFont();
    const qreal height =
        KitStyle::boundingSize(path, font, kMeasuringArea, KitStyle::LineBreakMode::TruncateMiddle).height();
    KitStyle::drawString(painter, path, pathRectForBounds(cell, height), font, KitStyle::textGreyColor(),
                         KitStyle::LineBreakMode::TruncateMiddle);
    painter.restore();
}
