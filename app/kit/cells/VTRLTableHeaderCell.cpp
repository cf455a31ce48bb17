/*
 * Draws a column title on a white strip edged by two lines. drawWithFrame() paints the background
 * first, then the title in the rectangle from titleRectForBounds(). The background is static and
 * reads no cell state, so it can be painted without a cell.
 */
#include "app/kit/cells/VTRLTableHeaderCell.h"

#include <QPen>

VTRLTableHeaderCell::VTRLTableHeaderCell(const QString& title) : VTRLTextCell(title)
{
    setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
    setTextColor(KitStyle::textGreyColor());
    setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
}

QRectF VTRLTableHeaderCell::titleRectForBounds(const QRectF& frame) const
{
    // A space stands in for an empty title, which so keeps the height of a line.
    const qreal textHeight =
        KitStyle::boundingSize(stringValue().isEmpty() ? QStringLiteral(" ") : stringValue(), font(),
                               QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip)
            .height();
    // A frame at y 0, 24 high, with a text 14 high gives 12 - 7 = 5. Below, a frame 6 wide would
    // give 6 - 8 = -2, which is raised to 0.
    const qreal y = frame.y() + frame.height() / 2 - textHeight / 2;
    return QRectF(frame.x() + kTitleInset, y, std::max<qreal>(frame.width() - 2 * kTitleInset, 0),
                  textHeight);
}

void VTRLTableHeaderCell::drawBackground(QPainter& painter, const QRectF& frame)
{
    painter.save();
    painter.fillRect(frame, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(KitStyle::headerLineColor());
    pen.setWidthF(1.0);
    // A flat cap ends the line at the frame's edge; a square one would reach half a pixel further.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // A 1-pixel line at y + 0.5 covers exactly the pixel row y.
    const qreal top = frame.top() + 0.5;
    const qreal bottom = frame.bottom() - 0.5;
    painter.drawLine(QPointF(frame.left(), top), QPointF(frame.right(), top));
    painter.drawLine(QPointF(frame.left(), bottom), QPointF(frame.right(), bottom));
    painter.restore();
}

void VTRLTableHeaderCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext&)
{
    drawBackground(painter, frame);
    KitStyle::drawString(painter, stringValue(), titleRectForBounds(frame), font(), textColor(),
                         lineBreakMode(), Qt::AlignLeft | Qt::AlignTop);
}
