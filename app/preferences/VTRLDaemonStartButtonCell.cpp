/*
 * Draws a switch as one SVG chosen by the cell's state and highlight. A draw picks the file name,
 * loads the drawing and scales its view box to the frame's size.
 */
#include "app/preferences/VTRLDaemonStartButtonCell.h"

#include "app/svg/SVGData.h"

VTRLDaemonStartButtonCell::VTRLDaemonStartButtonCell()
{
    // A click does not turn the switch: it shows the service's state, which the pane sets
    // once the service has changed.
    setImagePosition(ImagePosition::ImageOnly);
}

QString VTRLDaemonStartButtonCell::iconName(bool on, bool highlighted)
{
    if (on)
        return highlighted ? QStringLiteral("AlternateDeamonStartButtonOnButton.svg")
                           : QStringLiteral("DeamonStartButtonOnButton.svg");
    return highlighted ? QStringLiteral("AlternateDeamonStartButtonOffButton.svg")
                       : QStringLiteral("DeamonStartButtonOffButton.svg");
}

std::shared_ptr<SVGData> VTRLDaemonStartButtonCell::icon() const
{
    return SVGData::svgNamed(iconName(state() == kOnState, isHighlighted()));
}

QTransform VTRLDaemonStartButtonCell::iconTransform(const QRectF& frame, const QRectF& viewBox)
{
    // An empty view box would mean a division by zero, so the identity is returned. Otherwise each
    // axis scales alone: an 80 by 80 box in a 40 by 20 frame gives 0.5 and 0.25.
    if (viewBox.width() <= 0 || viewBox.height() <= 0)
        return QTransform();
    return QTransform::fromScale(frame.width() / viewBox.width(), frame.height() / viewBox.height());
}

void VTRLDaemonStartButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext&)
{
    const std::shared_ptr<SVGData> drawing = icon();
    if (!drawing)
        return;
    painter.save();
    // The scale is added to the painter's own transform, and the restore below keeps it from later
    // drawing.
    painter.setTransform(iconTransform(frame, drawing->viewBox()), true);
    drawing->drawInCGContext(painter);
    painter.restore();
}

QRectF VTRLDaemonStartButtonCell::drawTitle(QPainter&, const VTRLAttributedTitle&, const QRectF&)
{
    return QRectF();
}
