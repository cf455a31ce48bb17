#pragma once

#include "app/kit/cells/VTRLButtonCell.h"

// A text button with a faint rounded background in the accent blue, or in red in its
// alternate style; the title is drawn in the full colour, both at alpha 0.4 when disabled.
class VTRLLightButtonCell : public VTRLButtonCell
{
public:
    explicit VTRLLightButtonCell(const QString& title = QString());

    bool alternateStyle() const { return m_alternateStyle; }
    void setAlternateStyle(bool alternate);

    // Blue (13, 139, 248) or, in the alternate style, red (189, 0, 0); alpha 0.4 when
    // disabled.
    QColor color() const;
    // color() at alpha 0.1, inside the frame inset by 0.5 with corners of radius 12.
    QColor backgroundColor() const;
    QPainterPath bezelPath(const QRectF& frame) const;

    VTRLAttributedTitle attributedTitle() const override;
    // The title's size plus 36 across and 12 down, each rounded up.
    QSizeF cellSize() const override;
    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    // The title centred in whole points (no wider than the frame), 2 higher for faces of 16
    // or less; with an image, the title moves left by the image's width and 4, and the
    // image sits 4 after it, 2 lower.
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QRectF imageRectForBounds(const QRectF& bounds) const override;

    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

private:
    // The rectangle the base cell gives the image, or an empty one without an image.
    QRectF baseImageRect(const QRectF& bounds) const;
    // The centred title rectangle before an image moves it.
    QRectF centredTitleRect(const QRectF& bounds) const;

    bool m_alternateStyle = false;
};
