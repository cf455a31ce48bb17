/*
 * Paints a row's background in layers, white, then selection, then menu frame, so the cells can be
 * drawn on top.
 */
#include "app/kit/tables/VTRLTableRowView.h"

#include "app/kit/drawing/KitStyle.h"

#include <QPen>

void VTRLTableRowView::drawSelectionInRect(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, KitStyle::accentColor());
}

void VTRLTableRowView::drawRect(QPainter& painter, const QRectF& bounds, const QRectF& dirty)
{
    painter.fillRect(dirty, Qt::white);
    if (m_selected)
        drawSelectionInRect(painter, dirty);
    if (m_displayMenuHighlight && !m_selected) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(KitStyle::accentColor());
        pen.setWidthF(kMenuHighlightWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half its width is taken off each side: in a row 20 high
        // the frame covers 0 to 3 and 17 to 20, clear of the neighbouring rows.
        const qreal inset = kMenuHighlightWidth / 2;
        painter.drawRect(bounds.adjusted(inset, inset, -inset, -inset));
        painter.restore();
    }
}
