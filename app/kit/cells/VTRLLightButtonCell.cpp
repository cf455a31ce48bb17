/*
 * Lays out and paints a text button on a tinted rounded background. Title and background both
 * start from color(), so style and enabled state are decided in one place. The layout runs one
 * way: centredTitleRect places the title alone, titleRectForBounds shifts it to make room for an
 * image, and imageRectForBounds then hangs the image on the shifted title.
 */
#include "app/kit/cells/VTRLLightButtonCell.h"

#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kCornerRadius = 12.0;
constexpr qreal kImageGap = 4.0;

// The face's size in interface points (pixel-sized faces count their pixels).
qreal faceSize(const QFont& font)
{
    // pixelSize() is −1 for a font set in points, which selects the point size.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

} // namespace

VTRLLightButtonCell::VTRLLightButtonCell(const QString& title) : VTRLButtonCell(title) {}

void VTRLLightButtonCell::setAlternateStyle(bool alternate)
{
    m_alternateStyle = alternate;
    updateControlView();
}

QColor VTRLLightButtonCell::color() const
{
    QColor color = m_alternateStyle ? KitStyle::redColor() : KitStyle::accentColor();
    if (!isEnabled())
        color.setAlphaF(0.4f);
    return color;
}

QColor VTRLLightButtonCell::backgroundColor() const
{
    QColor color = this->color();
    // This replaces the alpha from color(), so a disabled button's background is as faint as an
    // enabled one's.
    color.setAlphaF(0.1f);
    return color;
}

QPainterPath VTRLLightButtonCell::bezelPath(const QRectF& frame) const
{
    QPainterPath path;
    path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    return path;
}

VTRLAttributedTitle VTRLLightButtonCell::attributedTitle() const
{
    return {title(), font(), color()};
}

QSizeF VTRLLightButtonCell::cellSize() const
{
    const QSizeF title = titleSize();
    return QSizeF(std::ceil(title.width() + 36), std::ceil(title.height() + 12));
}

QSizeF VTRLLightButtonCell::cellSizeForBounds(const QRectF&) const
{
    return cellSize();
}

QRectF VTRLLightButtonCell::baseImageRect(const QRectF& bounds) const
{
    if (image().isNull() || imagePosition() == ImagePosition::NoImage)
        return QRectF();
    return VTRLButtonCell::imageRectForBounds(bounds);
}

QRectF VTRLLightButtonCell::centredTitleRect(const QRectF& bounds) const
{
    // For bounds of 100 by 30 at (0, 0) and a title of 40.2 by 16: width 41, height 16, x =
    // ceil(50 − 20.5) = 30 and y = 15 − 8 = 7, or 5 with a 13-point face.
    const QSizeF size = titleSize();
    const qreal width = std::min<qreal>(std::ceil(size.width()), bounds.width());
    const qreal height = std::ceil(size.height());
    const qreal x = std::ceil(bounds.x() + bounds.width() * 0.5 - width * 0.5);
    qreal y = std::ceil(bounds.y() + bounds.height() * 0.5 - height * 0.5);
    if (faceSize(font()) <= 16)
        y -= 2;
    return QRectF(x, y, width, height);
}

QRectF VTRLLightButtonCell::titleRectForBounds(const QRectF& bounds) const
{
    QRectF title = centredTitleRect(bounds);
    const QRectF image = baseImageRect(bounds);
    // With a 16-wide image that title goes from x = 30 to 10; the image then starts at 10 + 41 + 4
    // = 55 and ends at 71, where the title alone would have ended.
    if (!image.isEmpty())
        title.translate(-(image.width() + kImageGap), 0);
    return title;
}

QRectF VTRLLightButtonCell::imageRectForBounds(const QRectF& bounds) const
{
    // titleRectForBounds also starts from baseImageRect; if it called this method instead, the two
    // would recurse without end.
    QRectF image = baseImageRect(bounds);
    if (image.isEmpty())
        return image;
    const QRectF title = titleRectForBounds(bounds);
    image.moveLeft(title.x() + title.width() + kImageGap);
    image.translate(0, 2);
    return image;
}

void VTRLLightButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext&)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bezelPath(frame), backgroundColor());
    const QRectF image = imageRectForBounds(frame);
    if (!image.isEmpty())
        painter.drawImage(image, this->image());
    // Restoring first hands drawTitle the painter as the caller set it up, without the hint set
    // here.
    painter.restore();
    drawTitle(painter, attributedTitle(), frame);
}
