#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QRectF>

class VTRLCellViewElement;

// The row of one part of a container: the kind's icon, the part's title (its kind and
// size) and, for parts that can be deleted alone, a round delete button at the right.
class VTRLAppDataContentTableCellView : public VTRLTableCellView
{
public:
    static constexpr qreal kIconX = 8;
    static constexpr qreal kIconSide = 24;
    static constexpr qreal kTitleX = 40;
    static constexpr qreal kDeleteButtonSide = 18;
    static constexpr qreal kRightMargin = 8;
    static constexpr double kTitlePoints = 13;

    // Where the parts go in a row of those bounds.
    struct Layout
    {
        QRectF icon;
        QRectF title;
        QRectF deleteButton;
    };
    static Layout layout(const QRectF& bounds, qreal titleHeight);

    VTRLAppDataContentTableCellView();

    VTRLCellViewElement* deleteButton() const { return m_deleteButton; }
    VTRLCellViewElement* svgView() const { return m_svgView; }
    VTRLCellViewElement* titleField() const { return m_titleField; }

    void layoutElements(const QRectF& bounds) override;

private:
    VTRLCellViewElement* m_svgView;
    VTRLCellViewElement* m_titleField;
    VTRLCellViewElement* m_deleteButton;
};
