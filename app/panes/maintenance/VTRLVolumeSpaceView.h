#pragma once

#include "app/kit/cells/VTRLCellViewElement.h"

#include "core/volumes/VTRLVolume.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <optional>

// The used-space disc of a volume row: a filled circle, red, yellow or green by how full
// the volume is, with the free part as a white wedge that starts at 12 o'clock and runs
// counter-clockwise, and a dark grey outline. Draws nothing without a volume; a volume
// without a positive total size gets the outline alone.
class VTRLVolumeSpaceView : public VTRLCellViewElement
{
public:
    // The disc's geometry and colours, in the element's (Qt, y-down) coordinates.
    struct Disc
    {
        // The bounds inset by 1 on each side.
        QRectF rect;
        // Used over total bytes × 360; none without a positive total size.
        std::optional<double> angle;
        QColor color;
        // The free part; empty without an angle.
        QPainterPath freeWedge;
    };

    static constexpr qreal kInset = 1.0;
    static constexpr qreal kOutlineWidth = 1.0;

    // Red above 270°, yellow above 180°, else green.
    static QColor colorForAngle(double angle);
    // The wedge from the centre of the rectangle with half its height as radius, from
    // 12 o'clock counter-clockwise over 360 − angle degrees, closed back to the centre.
    static QPainterPath freeWedge(const QRectF& rect, double angle);
    static Disc disc(const QRectF& bounds, const VTRLVolume& volume);
    // Draws the disc of the volume into the bounds, with the painter's state kept.
    static void drawDisc(QPainter& painter, const QRectF& bounds, const VTRLVolume& volume);

    VTRLVolumeSpaceView();

    // The copy of the volume the view holds; null before one is set.
    VTRLVolumePtr volume() const { return m_volume; }
    // Keeps a copy of the volume and redraws.
    void setVolume(const VTRLVolumePtr& volume);

    void paint(QPainter& painter, const VTRLCellContext& context) override;

private:
    VTRLVolumePtr m_volume;
};
