#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QVariantMap>

// Draws a folder row of the application search paths: the folder's icon in a square as
// high as the row, 6 in from the left, and the folder's displayed path beside it in grey,
// shortened in the middle when it does not fit.
class VTRLApplicationSearchPathsDirectoryCell
{
public:
    static constexpr double kPathFontSize = 12;

    // "Helvetica Light" at the path's size.
    static QFont pathFont();
    static QRectF iconRectForBounds(const QRectF& cell);
    // Starting 4 right of the icon and ending 4 before the cell's right edge, as high as
    // the text, centred vertically and raised by 1.
    static QRectF pathRectForBounds(const QRectF& cell, qreal textHeight);

    // Draws the entry's "icon" and the path of its "localizedURL" (its "url" while it has
    // none); nothing for an entry without values.
    void drawWithFrame(QPainter& painter, const QRectF& cell, const QVariantMap& entry) const;
};
