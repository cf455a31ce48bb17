#pragma once

#include "app/kit/cells/VTRLPathTableCellView.h"

#include <QRectF>

class VTRLRatingIndicatorCell;

// The row of an application that a file belongs to: its icon and name, the gauge of how
// surely the file is its, and a button that inspects the application.
class VTRLRelatedApplicationTableCellView : public VTRLPathTableCellView
{
public:
    static constexpr qreal kIconX = 4.0;
    static constexpr qreal kIconSide = 32.0;
    static constexpr qreal kTextX = 44.0;
    static constexpr qreal kRatingSide = 26.0;
    static constexpr qreal kButtonSide = 24.0;
    static constexpr qreal kRightMargin = 16.0;
    static constexpr qreal kGap = 8.0;
    static constexpr double kFontPoints = 14.0;

    // Where the parts go in a row of those bounds.
    struct Layout
    {
        QRectF icon;
        QRectF text;
        QRectF rating;
        QRectF button;
    };
    static Layout layout(const QRectF& bounds, qreal lineHeight);

    VTRLRelatedApplicationTableCellView();
    ~VTRLRelatedApplicationTableCellView() override;

    VTRLCellViewElement* imageView() const { return m_imageView; }
    VTRLCellViewElement* textField() const { return m_textField; }
    // The gauge's element and the cell that draws it.
    VTRLCellViewElement* ratingIndicator() const { return m_ratingIndicator; }
    VTRLRatingIndicatorCell& ratingCell() const;
    VTRLCellViewElement* inspectButton() const { return m_inspectButton; }

    void layoutElements(const QRectF& bounds) override;

private:
    VTRLCellViewElement* m_imageView;
    VTRLCellViewElement* m_textField;
    VTRLCellViewElement* m_ratingIndicator;
    VTRLCellViewElement* m_inspectButton;
};
