/*
 * Paints a bar button's icon and title through the base cell's drawing, which asks baseColor() for
 * the blue, red or grey.
 */
#include "app/kit/cells/VTRLSVGButtonBarButtonCell.h"

VTRLSVGButtonBarButtonCell::VTRLSVGButtonBarButtonCell(const QString& title) : VTRLSVGButtonCell(title)
{
    setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
    setImagePosition(ImagePosition::ImageAbove);
    setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
}

void VTRLSVGButtonBarButtonCell::setDrawsTitle(bool draws)
{
    m_drawsTitle = draws;
    updateControlView();
}

QColor VTRLSVGButtonBarButtonCell::baseColor() const
{
    // Disabled is tested first, so it wins over both the alternate colour and a highlight.
    if (!isEnabled())
        return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.3f);
    if (m_useAlternateColor)
        return isHighlighted() ? KitStyle::pressedRedColor() : KitStyle::redColor();
    return isHighlighted() ? KitStyle::pressedAccentColor() : KitStyle::accentColor();
}

void VTRLSVGButtonBarButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                               const VTRLCellContext& context)
{
    if (svgData())
        drawImage(painter, frame, context);
    // Hiding the title skips its painting alone; the icon's rectangle still leaves room for it and
    // keeps its size.
    if (m_drawsTitle && !title().isEmpty())
        drawTitle(painter, attributedTitle(), frame);
}
