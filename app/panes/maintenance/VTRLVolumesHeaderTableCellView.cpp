/*
 * Lays out and colours the row that stands for all volumes. The static layout does the arithmetic
 * from the bounds and a label height, and layoutElements feeds it the font's height and applies
 * the frames. The icon's picture comes from outside, so its colour is set at each
 * setBackgroundStyle call.
 */
#include "app/panes/maintenance/VTRLVolumesHeaderTableCellView.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/svg/SVGData.h"

#include <QFontMetricsF>

#include <algorithm>

VTRLVolumesHeaderTableCellView::Layout VTRLVolumesHeaderTableCellView::layout(const QRectF& bounds,
                                                                              qreal labelHeight)
{
    Layout parts;
    const qreal middle = bounds.y() + bounds.height() / 2;
    parts.icon = QRectF(bounds.x() + kIconX, middle - kIconSide / 2, kIconSide, kIconSide);
    const qreal x = bounds.x() + kTextX;
    // The width stops at 0 in a narrow row: from x 0, a row 300 wide gives 300 - 12 - 50 = 238,
    // while 60 would give -2.
    parts.label = QRectF(x, middle - labelHeight / 2, std::max<qreal>(0, bounds.right() - kRightMargin - x),
                         labelHeight);
    return parts;
}

QColor VTRLVolumesHeaderTableCellView::iconColor()
{
    return QColor::fromRgbF(13 / 255.0, 139 / 255.0, 248 / 255.0, 1.0);
}

VTRLVolumesHeaderTableCellView::VTRLVolumesHeaderTableCellView()
    : m_iconView(addSVGView(QStringLiteral("iconView"))), m_label(addTextField(QStringLiteral("label")))
{
    setIdentifier(QStringLiteral("volumesHeaderTableCellView"));
    m_iconView->setUseViewPortScale(true);
    m_label->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), kLabelPoints));
    m_label->textCell()->setTextColor(KitStyle::textGreyColor());
    m_label->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
}

void VTRLVolumesHeaderTableCellView::layoutElements(const QRectF& bounds)
{
    const Layout parts = layout(bounds, QFontMetricsF(m_label->textCell()->font()).height());
    m_iconView->setFrame(parts.icon);
    m_label->setFrame(parts.label);
}

void VTRLVolumesHeaderTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    // An icon without SVG data has nothing to recolour; the base call below is made either way.
    if (const std::shared_ptr<SVGData> icon = m_iconView->svgData()) {
        icon->setMainColor(isRowSelected() ? QColor(Qt::white) : iconColor());
        setNeedsDisplay();
    }
    VTRLTableCellView::setBackgroundStyle(style);
}
