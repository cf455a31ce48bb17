#pragma once

#include "app/kit/cells/VTRLProgressIndicatingButtonCell.h"

#include <QLineF>
#include <QPolygonF>

// The kit's own check box: a thin dark grey box and a blue tick that leaves the box at its
// top right, or a blue bar when mixed; a quarter as opaque when disabled, the tick white
// in a selected row. A click on a mixed box turns it on. While it indicates progress the
// spinner shows in place of the box.
class VTRLCheckBoxCell : public VTRLProgressIndicatingButtonCell
{
public:
    explicit VTRLCheckBoxCell(const QString& title = QString());

    // On when not on, else off: mixed → on → off → on.
    int nextState() const override;

    // The base cell's title rectangle moved 4 right, no further than the bounds' right
    // edge: a title that the bounds cut is 4 narrower.
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    // The box: the base cell's image rectangle inset by 2.5 on every side.
    QRectF imageRectForBounds(const QRectF& bounds) const override;

    // The title in white 0.25.
    VTRLAttributedTitle attributedTitle() const override;

    // The colours of the box and of the tick where the context says.
    QColor boxColor() const;
    QColor tickColor(const VTRLCellContext& context) const;
    // The tick through three points of the box r: (r.x + 2, r.y + 2), (r.x + r.w / 2,
    // r.bottom − 3), (r.right − 1, r.y − 6); the mixed bar across the box's middle, 2 in
    // from each side.
    static QPolygonF tickPoints(const QRectF& box);
    static QLineF mixedLine(const QRectF& box);

    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

protected:
    void drawCheckBoxWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context);
};
