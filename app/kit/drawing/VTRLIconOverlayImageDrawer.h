#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

// Draws a small overlay picture into the bottom right corner of an icon.
class VTRLIconOverlayImageDrawer
{
public:
    // Where an overlay of that size goes on a base of that size: its longer side the
    // base's corresponding side / 1.6, its proportions kept, in the bottom right corner.
    static QRectF overlayRect(const QSizeF& overlay, const QSizeF& base);
    // Draws the overlay source-over into the base, which changes in place. Nothing for a
    // null overlay or base.
    static void drawIcon(const QImage& overlay, QImage& base);
};
