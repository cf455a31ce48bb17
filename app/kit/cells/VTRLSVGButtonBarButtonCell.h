#pragma once

#include "app/kit/cells/VTRLSVGButtonCell.h"

// The cell of a bar button: icon and title in the accent blue, or in red for destructive
// actions; lighter while pressed; white 0.25 at alpha 0.3 when disabled in both colours.
// Its title is "Helvetica Light" 12, middle-truncated, under the icon.
class VTRLSVGButtonBarButtonCell : public VTRLSVGButtonCell
{
public:
    explicit VTRLSVGButtonBarButtonCell(const QString& title = QString());

    bool useAlternateColor() const { return m_useAlternateColor; }
    void setUseAlternateColor(bool alternate) { m_useAlternateColor = alternate; }
    // With false the title is not drawn; the button's width does not change.
    bool drawsTitle() const { return m_drawsTitle; }
    void setDrawsTitle(bool draws);

    QColor baseColor() const override;
    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

private:
    bool m_useAlternateColor = false;
    bool m_drawsTitle = true;
};
