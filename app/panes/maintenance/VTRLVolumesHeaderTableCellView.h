#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QColor>
#include <QRectF>

// The all-volumes row: the pane's icon, drawn in the accent blue (white while the row is
// selected), and a label.
class VTRLVolumesHeaderTableCellView : public VTRLTableCellView
{
public:
    static constexpr qreal kIconX = 12;
    static constexpr qreal kIconSide = 24;
    static constexpr qreal kTextX = 50;
    static constexpr qreal kRightMargin = 12;
    static constexpr double kLabelPoints = 14;

    // Where the parts go in a row of those bounds.
    struct Layout
    {
        QRectF icon;
        QRectF label;
    };
    static Layout layout(const QRectF& bounds, qreal labelHeight);

    // The icon's colour while its row is not selected: (13, 139, 248)/255.
    static QColor iconColor();

    VTRLVolumesHeaderTableCellView();

    VTRLCellViewElement* iconView() const { return m_iconView; }
    VTRLCellViewElement* label() const { return m_label; }

    void layoutElements(const QRectF& bounds) override;
    // Recolours the icon for the row's selection, then as every cell view does.
    void setBackgroundStyle(BackgroundStyle style) override;

private:
    VTRLCellViewElement* m_iconView;
    VTRLCellViewElement* m_label;
};
