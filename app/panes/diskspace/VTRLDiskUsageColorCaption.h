#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// One entry of the disk-usage legend: a colour swatch and its title to the right. The
// title is drawn in "Helvetica Light" 12 of white 0.25, cut at the tail when it does not fit.
class VTRLDiskUsageColorCaption
{
public:
    // The swatch's size and where the title's room starts, as the single-precision values
    // they are, widened.
    static constexpr double kSwatchWidth = double(22.68f);
    static constexpr double kSwatchHeight = 14;
    static constexpr double kTitleOffset = double(28.68f);
    static constexpr double kMinimumHeight = 18;
    // From the swatch's right edge to the title.
    static constexpr double kTitleGap = 4;

    // Either colour may be absent: no fill, no outline.
    VTRLDiskUsageColorCaption(const QString& title, std::optional<QColor> borderColor,
                              std::optional<QColor> fillColor);

    QString title() const { return m_title; }
    std::optional<QColor> borderColor() const { return m_borderColor; }
    std::optional<QColor> fillColor() const { return m_fillColor; }
    static QFont titleFont();
    static QColor titleColor();
    // The title's drawn size in the title font.
    QSizeF titleSize() const { return m_titleSize; }

    // Title width + 28.68 + 2 wide; the larger of the title's height and 18 high.
    QSizeF sizeThatFits() const;

    // The swatch at the point: 22.68 × 14, inset by 1 with an outline, made integral and
    // grown by 0.5 on every side.
    static QRectF swatchRect(const QPointF& point, bool bordered);
    // The title beside the swatch, 4 right of it, centred on it across, at its own width;
    // cut so that it ends at point.x + maximumWidth when it would pass that.
    static QRectF titleRect(const QRectF& swatch, const QSizeF& titleSize, const QPointF& point,
                            float maximumWidth);

    // Draws the entry with its top left at the point.
    void drawAtPoint(QPainter& painter, const QPointF& point, float maximumWidth) const;

private:
    QString m_title;
    QSizeF m_titleSize;
    std::optional<QColor> m_borderColor;
    std::optional<QColor> m_fillColor;
};
