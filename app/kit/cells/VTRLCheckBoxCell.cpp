/*
 * Draws a check box with painter lines instead of the style's indicator: a square outline, a tick
 * or a bar for the state, and a grey title moved slightly right. The base class supplies the
 * rectangles, which are adjusted here, and takes over the whole drawing while progress is
 * indicated.
 */
#include "app/kit/cells/VTRLCheckBoxCell.h"

#include <QPen>

#include <algorithm>

namespace {

constexpr qreal kBoxInset = 2.5;
constexpr qreal kTitleShift = 4.0;
constexpr qreal kBoxLineWidth = 1.0;
constexpr qreal kTickLineWidth = 2.0;
constexpr float kDisabledAlpha = 0.25f;

} // namespace

VTRLCheckBoxCell::VTRLCheckBoxCell(const QString& title) : VTRLProgressIndicatingButtonCell(title)
{
    setButtonType(ButtonType::Switch);
}

// Two-state whatever allowsMixedState() says: a click on a mixed box turns it on, and no click
// leads back to mixed.
int VTRLCheckBoxCell::nextState() const
{
    return state() == kOnState ? kOffState : kOnState;
}

QRectF VTRLCheckBoxCell::titleRectForBounds(const QRectF& bounds) const
{
    // The base rectangle is only as wide as the title: moved right whole, it stops at the
    // bounds' right edge, so only a title the bounds already cut loses the 4.
    QRectF rect = VTRLProgressIndicatingButtonCell::titleRectForBounds(bounds);
    if (rect.isNull())
        return rect;
    rect.translate(kTitleShift, 0);
    // With bounds ending at 100, a title from 20 to 60 moves to 24 to 64, while one from 20 to 100
    // becomes 24 to 100. The inner max keeps the width from going negative when the shifted left
    // edge lies beyond the bounds.
    rect.setRight(std::min(rect.right(), std::max(bounds.right(), rect.left())));
    return rect;
}

QRectF VTRLCheckBoxCell::imageRectForBounds(const QRectF& bounds) const
{
    // An 18 × 18 base rectangle leaves a 13 × 13 box.
    return VTRLProgressIndicatingButtonCell::imageRectForBounds(bounds).adjusted(kBoxInset, kBoxInset,
                                                                                 -kBoxInset, -kBoxInset);
}

VTRLAttributedTitle VTRLCheckBoxCell::attributedTitle() const
{
    VTRLAttributedTitle title = VTRLProgressIndicatingButtonCell::attributedTitle();
    title.color = KitStyle::textGreyColor();
    return title;
}

// Takes no context, so the outline stays grey on a selected row; only the tick turns white there.
QColor VTRLCheckBoxCell::boxColor() const
{
    QColor color = KitStyle::textGreyColor();
    if (!isEnabled())
        color.setAlphaF(kDisabledAlpha);
    return color;
}

QColor VTRLCheckBoxCell::tickColor(const VTRLCellContext& context) const
{
    QColor color = context.rowSelected ? QColor(Qt::white) : KitStyle::accentColor();
    if (!isEnabled())
        color.setAlphaF(kDisabledAlpha);
    return color;
}

QPolygonF VTRLCheckBoxCell::tickPoints(const QRectF& r)
{
    // For a 13 × 13 box at the origin the points are (2, 2), (6.5, 10) and (12, -6): the long arm
    // ends 6 above the box, so clipping to the box would cut it.
    return QPolygonF({QPointF(r.x() + 2, r.y() + 2), QPointF(r.x() + r.width() / 2, r.y() + r.height() - 3),
                      QPointF(r.x() + r.width() - 1, r.y() - 6)});
}

QLineF VTRLCheckBoxCell::mixedLine(const QRectF& r)
{
    const qreal y = r.y() + r.height() / 2;
    return QLineF(r.x() + 2, y, r.x() + r.width() - 2, y);
}

void VTRLCheckBoxCell::drawCheckBoxWithFrame(QPainter& painter, const QRectF& frame,
                                             const VTRLCellContext& context)
{
    const QRectF box = imageRectForBounds(frame);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a brush the row's background shows through the box.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(boxColor(), kBoxLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(box);
    const QPen tick(tickColor(context), kTickLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (state() == kOnState) {
        painter.setPen(tick);
        painter.drawPolyline(tickPoints(box));
    } else if (state() == kMixedState) {
        painter.setPen(tick);
        painter.drawLine(mixedLine(box));
    }
    painter.restore();
}

void VTRLCheckBoxCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context)
{
    if (indicatesProgress()) {
        VTRLProgressIndicatingButtonCell::drawWithFrame(painter, frame, context);
        return;
    }
    drawCheckBoxWithFrame(painter, frame, context);
    const VTRLAttributedTitle title = attributedTitle();
    // drawTitle() places the text through titleRectForBounds(), which brings in the shift made
    // above.
    if (!title.text.isEmpty())
        drawTitle(painter, title, frame);
}
