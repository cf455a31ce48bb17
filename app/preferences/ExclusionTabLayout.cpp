/*
 * Holds a tab's starting frames, makes room for a taller label by shrinking the container while
 * the view keeps its size, and rounds flipped frames to whole pixels.
 */
#include "app/preferences/ExclusionTabLayout.h"

#include <cmath>

namespace ExclusionTabLayout {

Frames nibFrames()
{
    Frames f;
    f.view = QRectF(0, 0, 560, 340);
    f.label = QRectF(17, 300, 526, 32);
    f.container = QRectF(17, 0, 526, 292);
    return f;
}

Frames fitLabel(const Frames& frames, qreal fittedHeight)
{
    Frames f = frames;
    const qreal d = fittedHeight - f.label.height();
    if (d <= 0)
        return f;
    // y-up: the container keeps its origin (its bottom), so it gives up its top.
    f.container.setHeight(f.container.height() - d);
    // For a needed height of 48, d is 16: the origin goes from 300 to 284 and the upper edge stays
    // at 332.
    f.label.moveTop(f.label.top() - d);
    f.label.setHeight(f.label.height() + d);
    return f;
}

QRect flipped(const QRectF& frame, qreal parentHeight)
{
    return QRect(int(std::lround(frame.x())), int(std::lround(parentHeight - frame.y() - frame.height())),
                 int(std::lround(frame.width())), int(std::lround(frame.height())));
}

} // namespace ExclusionTabLayout
