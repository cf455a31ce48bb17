/*
 * Measures and draws one legend entry. The constructor measures the title once, and both the size
 * reported to the legend and the drawing rely on that measurement, made in the font used to draw.
 * Drawing lays out the swatch first and places the title from its resulting edges, so an outline,
 * which insets the swatch, also moves the title.
 */
#include "app/panes/diskspace/VTRLDiskUsageColorCaption.h"

#include "app/kit/drawing/KitStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

VTRLDiskUsageColorCaption::VTRLDiskUsageColorCaption(const QString& title, std::optional<QColor> borderColor,
                                                     std::optional<QColor> fillColor)
    : m_title(title), m_borderColor(std::move(borderColor)), m_fillColor(std::move(fillColor))
{
    const QFontMetricsF metrics(titleFont());
    m_titleSize = QSizeF(metrics.horizontalAdvance(m_title), metrics.height());
}

QFont VTRLDiskUsageColorCaption::titleFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), 12);
}

QColor VTRLDiskUsageColorCaption::titleColor()
{
    return QColor::fromRgbF(0.25, 0.25, 0.25);
}

QSizeF VTRLDiskUsageColorCaption::sizeThatFits() const
{
    return QSizeF(m_titleSize.width() + kTitleOffset + 2, std::max(m_titleSize.height(), kMinimumHeight));
}

// At (8, 8) with an outline, the swatch spans 9 to 29.68 across, is rounded out to 9 and 30, and
// ends up from 8.5 to 30.5. Without one it runs from 7.5 to 31.5.
QRectF VTRLDiskUsageColorCaption::swatchRect(const QPointF& point, bool bordered)
{
    QRectF swatch(point.x(), point.y(), kSwatchWidth, kSwatchHeight);
    if (bordered)
        swatch.adjust(1, 1, -1, -1);
    // Whole pixels that cover it, then half a pixel more, so that a one-pixel outline lies on
    // pixel centres.
    const double left = std::floor(swatch.left());
    const double top = std::floor(swatch.top());
    const double right = std::ceil(swatch.right());
    const double bottom = std::ceil(swatch.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-0.5, -0.5, 0.5, 0.5);
}

QRectF VTRLDiskUsageColorCaption::titleRect(const QRectF& swatch, const QSizeF& titleSize,
                                            const QPointF& point, float maximumWidth)
{
    const double x = swatch.right() + kTitleGap;
    double width = titleSize.width();
    if (x + width > double(maximumWidth))
        width = point.x() + double(maximumWidth) - x;
    // Should the room end before the title starts, the width stops at 0 instead of going negative.
    return QRectF(x, swatch.center().y() - titleSize.height() / 2, std::max(0.0, width), titleSize.height());
}

void VTRLDiskUsageColorCaption::drawAtPoint(QPainter& painter, const QPointF& point, float maximumWidth) const
{
    // The legend draws its entries with one painter, so the pen, brush, font and hint set here are
    // put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF swatch = swatchRect(point, m_borderColor.has_value());
    if (m_fillColor)
        painter.fillRect(swatch, *m_fillColor);
    // Drawn after the fill, which would otherwise cover the inner half of the line.
    if (m_borderColor) {
        painter.setPen(QPen(*m_borderColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch);
    }
    const QRectF title = titleRect(swatch, m_titleSize, point, maximumWidth);
    painter.setFont(titleFont());
    painter.setPen(titleColor());
    const QString shown = QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, title.width());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.restore();
}
