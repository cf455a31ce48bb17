#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QVariantMap>

// Draws a volume row of the application search paths: the volume's icon in a square 6
// less than the row's height, 7 in from the left and 3 down, and its title beside it in
// grey, shortened in the middle when it does not fit.
class VTRLApplicationSearchPathsVolumeCell
{
public:
    static constexpr double kTitleFontSize = 16;

    // "Helvetica Light" at the title's size.
    static QFont titleFont();
    static QRectF iconRectForBounds(const QRectF& cell);
    // Starting 4 right of the icon and ending 4 before the cell's right edge, as high as
    // the text, centred vertically and raised by 1.
    static QRectF titleRectForBounds(const QRectF& cell, qreal textHeight);

    // Draws the row's "icon" and "title"; nothing for a row without values.
    void drawWithFrame(QPainter& painter, const QRectF& cell, const QVariantMap& row) const;
};
