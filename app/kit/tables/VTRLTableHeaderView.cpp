/*
 * Paints the whole header strip without the base class's painting: the background across the full
 * viewport first, then the visible sections that touch the damaged area. Each section is drawn by
 * its column's header cell, or by a temporary cell when it has no column.
 */
#include "app/kit/tables/VTRLTableHeaderView.h"

#include "app/kit/cells/VTRLTableHeaderCell.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableViewBase.h"

#include <QPaintEvent>
#include <QPainter>

VTRLTableHeaderView::VTRLTableHeaderView(VTRLTableViewBase* table)
    : QHeaderView(Qt::Horizontal, table), m_table(table)
{
    setFixedHeight(kHeight);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHighlightSections(false);
    setSectionsClickable(true);
}

void VTRLTableHeaderView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area(0, 0, viewport()->width(), viewport()->height());
    VTRLTableHeaderCell::drawBackground(painter, area);
    for (int visual = 0; visual < count(); ++visual) {
        // The loop runs in visual order, but position, size and column are all looked up by
        // logical index, which differs once sections have been moved.
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const QRect rect(sectionViewportPosition(logical), 0, sectionSize(logical), viewport()->height());
        if (rect.intersects(event->rect()))
            paintSection(&painter, rect, logical);
    }
}

void VTRLTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (VTRLTableColumn* column = m_table->tableColumnAtSection(logicalIndex)) {
        column->headerCell()->drawWithFrame(*painter, rect);
        return;
    }
    // Made for this one paint; without a model the title is empty.
    VTRLTableHeaderCell cell(model() ? model()->headerData(logicalIndex, orientation()).toString()
                                     : QString());
    cell.drawWithFrame(*painter, rect);
}

QSize VTRLTableHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    VTRLTableHeaderCell cell(model() ? model()->headerData(logicalIndex, orientation()).toString()
                                     : QString());
    // Leaves room for the title inset on both sides; the sum is cut to whole pixels.
    return QSize(int(cell.cellSize().width() + 2 * VTRLTableHeaderCell::kTitleInset), kHeight);
}
