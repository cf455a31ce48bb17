/*
 * Draws a button as an SVG icon and a title that share one colour. baseColor() is virtual and
 * feeds both attributedTitle and drawImage, so a subclass recolours the whole button by overriding
 * it. With the image above, the title's rectangle is worked out first and the icon takes the room
 * left over.
 */
#include "app/kit/cells/VTRLSVGButtonCell.h"

#include "app/svg/SVGData.h"

#include <algorithm>

VTRLSVGButtonCell::VTRLSVGButtonCell(const QString& title) : VTRLButtonCell(title) {}

void VTRLSVGButtonCell::setSvgData(const std::shared_ptr<SVGData>& data)
{
    m_svgData = data;
    updateControlView();
}

QColor VTRLSVGButtonCell::baseColor() const
{
    if (!isEnabled())
        return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.3f);
    const float white = isHighlighted() ? 0.5f : 0.25f;
    return QColor::fromRgbF(white, white, white, 1.0f);
}

VTRLAttributedTitle VTRLSVGButtonCell::attributedTitle() const
{
    VTRLAttributedTitle title = VTRLButtonCell::attributedTitle();
    title.color = baseColor();
    return title;
}

QRectF VTRLSVGButtonCell::titleRectForBounds(const QRectF& bounds) const
{
    if (imagePosition() != ImagePosition::ImageAbove)
        return VTRLButtonCell::titleRectForBounds(bounds);
    const QSizeF size = titleSize();
    const qreal width = std::min(bounds.width(), size.width());
    return QRectF(bounds.x() + (bounds.width() - width) / 2, bounds.y() + bounds.height() - size.height(),
                  width, size.height());
}

QRectF VTRLSVGButtonCell::imageRectForBounds(const QRectF& bounds) const
{
    if (imagePosition() != ImagePosition::ImageAbove)
        return bounds.adjusted(2, 2, -2, -2);
    // Bounds of 60 by 50 with a title 14 high give min(60, 50 − 14 − 2) = 34, so the icon is inset
    // by 13 on each side. Bounds lower than the title make the side negative, and drawImage then
    // draws nothing.
    const qreal side = std::min(bounds.width(), bounds.height() - titleRectForBounds(bounds).height() - 2);
    return QRectF(bounds.x() + (bounds.width() - side) / 2, bounds.y(), side, side);
}

void VTRLSVGButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context)
{
    if (m_svgData)
        drawImage(painter, frame, context);
    if (!title().isEmpty())
        drawTitle(painter, attributedTitle(), frame);
}

void VTRLSVGButtonCell::drawImage(QPainter& painter, const QRectF& frame, const VTRLCellContext&)
{
    if (!m_svgData)
        return;
    const QRectF rect = imageRectForBounds(frame);
    if (!(rect.width() > 0 && rect.height() > 0))
        return;
    // Another cell may have left its own colour in the shared document, so this has to come right
    // before the draw.
    m_svgData->setMainColor(baseColor());
    drawSVGInRect(painter, *m_svgData, rect);
}
