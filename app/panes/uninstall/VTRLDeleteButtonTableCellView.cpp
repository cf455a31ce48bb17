/*
 * Gives the row a single light button in the alternate style and places it at the size its cell
 * reports. The frame is worked out from the bounds at each layout, with both coordinates rounded
 * to whole units.
 */
#include "app/panes/uninstall/VTRLDeleteButtonTableCellView.h"

#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/drawing/KitStyle.h"

#include <cmath>

QRectF VTRLDeleteButtonTableCellView::deleteButtonFrame(const QRectF& bounds, const QSizeF& cellSize, qreal y)
{
    // For bounds from 0 that are 301 wide and a cell 100 wide: 150.5 − 50 = 100.5, rounded to 101.
    const qreal x = std::round(bounds.x() + bounds.width() * 0.5 - cellSize.width() * 0.5);
    return QRectF(x, y, cellSize.width(), cellSize.height());
}

VTRLDeleteButtonTableCellView::VTRLDeleteButtonTableCellView()
    : m_deleteButton(addButton(QStringLiteral("deleteButton"), std::make_unique<VTRLLightButtonCell>()))
{
    VTRLLightButtonCell* cell = deleteButtonCell();
    cell->setAlternateStyle(true);
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Bold"), kTitlePoints));
}

VTRLLightButtonCell* VTRLDeleteButtonTableCellView::deleteButtonCell() const
{
    // The unchecked cast relies on the cell type given to addButton() in the constructor.
    return static_cast<VTRLLightButtonCell*>(m_deleteButton->buttonCell());
}

void VTRLDeleteButtonTableCellView::layoutElements(const QRectF& bounds)
{
    const QSizeF size = deleteButtonCell()->cellSize();
    const qreal y = std::round(bounds.y() + (bounds.height() - size.height()) / 2);
    m_deleteButton->setFrame(deleteButtonFrame(bounds, size, y));
}
