/*
 * Turns a volume's used and total bytes into a disc and paints it. disc() computes the geometry
 * and colour without drawing, drawDisc() paints those parts, and paint() supplies the element's
 * frame and the copy kept by setVolume(). The used part has no shape of its own: it is what the
 * white free wedge leaves uncovered of a full coloured circle, so the circle must be painted
 * first.
 */
#include "app/panes/maintenance/VTRLVolumeSpaceView.h"

#include "app/kit/cells/VTRLTableCellView.h"

#include <QPainter>

namespace {

// Degrees of used space: 270 is three quarters full and 180 is half. The comparisons are strict,
// so exactly 270 is still yellow and exactly 180 still green.
constexpr double kRedAbove = 270.0;
constexpr double kYellowAbove = 180.0;

} // namespace

QColor VTRLVolumeSpaceView::colorForAngle(double angle)
{
    if (angle > kRedAbove)
        return QColor(255, 0, 0);
    if (angle > kYellowAbove)
        return QColor(255, 255, 0);
    return QColor(0, 255, 0);
}

QPainterPath VTRLVolumeSpaceView::freeWedge(const QRectF& rect, double angle)
{
    // The height alone sets the radius, so the wedge fits the ellipse of drawDisc() only when the
    // rectangle is square.
    const qreal radius = rect.height() / 2;
    const QPointF centre = rect.center();
    QPainterPath wedge;
    wedge.moveTo(centre);
    // Qt's angles run counter-clockwise on screen from 3 o'clock: 90° is 12 o'clock.
    wedge.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90.0,
                360.0 - angle);
    wedge.closeSubpath();
    return wedge;
}

VTRLVolumeSpaceView::Disc VTRLVolumeSpaceView::disc(const QRectF& bounds, const VTRLVolume& volume)
{
    Disc disc;
    disc.rect = bounds.adjusted(kInset, kInset, -kInset, -kInset);
    // An unknown total counts as 0. Leaving here avoids dividing by zero, and the empty angle
    // tells drawDisc() to skip the fill.
    const quint64 total = volume.totalBytes().value_or(0);
    if (total == 0)
        return disc;
    // An unknown used size counts as 0. For example, 75 used of 100 gives 0.75 × 360 = 270°, a
    // yellow disc with a white wedge of 90°.
    const double used = double(volume.usedBytes().value_or(0));
    const double angle = used / double(total) * 360.0;
    disc.angle = angle;
    disc.color = colorForAngle(angle);
    disc.freeWedge = freeWedge(disc.rect, angle);
    return disc;
}

void VTRLVolumeSpaceView::drawDisc(QPainter& painter, const QRectF& bounds, const VTRLVolume& volume)
{
    const Disc parts = disc(bounds, volume);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (parts.angle) {
        painter.setBrush(parts.color);
        painter.drawEllipse(parts.rect);
        painter.setBrush(Qt::white);
        painter.drawPath(parts.freeWedge);
    }
    // Dark grey: white at a third.
    QPen outline(QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3), kOutlineWidth);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(parts.rect);
    painter.restore();
}

VTRLVolumeSpaceView::VTRLVolumeSpaceView()
    : VTRLCellViewElement(Kind::Custom, QStringLiteral("volumeSpaceView"))
{}

void VTRLVolumeSpaceView::setVolume(const VTRLVolumePtr& volume)
{
    m_volume = volume ? VTRLCopyOf(*volume) : nullptr;
    // An element not yet placed in a cell has no view to redraw.
    if (VTRLTableCellView* view = cellView())
        view->setNeedsDisplay();
}

void VTRLVolumeSpaceView::paint(QPainter& painter, const VTRLCellContext& context)
{
    Q_UNUSED(context)
    if (m_volume)
        drawDisc(painter, frame(), *m_volume);
}
