#pragma once

#include <QRect>
#include <QRectF>

// The frames of an exclusions tab's view in y-up coordinates (the view's own): the
// explanatory label at the top and the container of the list and its buttons below it;
// the fitting of the label to its text; the turn to the widgets' y-down rectangles.
namespace ExclusionTabLayout {

struct Frames
{
    QRectF view;
    QRectF label;
    QRectF container;

    bool operator==(const Frames&) const = default;
};

// The nib's frames.
Frames nibFrames();

// The frames once the label fits a text that needs `fittedHeight`: only when that exceeds
// the label's height, with d the difference, the container loses d of its height (its
// origin kept) and the label's origin moves down by d while its height grows by d.
Frames fitLabel(const Frames& frames, qreal fittedHeight);

// A frame of the view as the y-down rectangle of a widget in a parent that high.
QRect flipped(const QRectF& frame, qreal parentHeight);

} // namespace ExclusionTabLayout
