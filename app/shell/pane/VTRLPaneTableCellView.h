#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/shell/model/VTRLPaneDescription.h"

// The row of one member in a group pane's list: the member's icon (scaled into 32 × 32,
// grey, white while its row is selected) and its title. Its object value is the member's description
// (a VTRLPaneDescriptionPtr in the QVariant).
class VTRLPaneTableCellView : public VTRLTableCellView
{
public:
    static constexpr qreal kIconSide = 32.0;
    static constexpr qreal kIconX = 8.0;
    static constexpr qreal kTitleX = 48.0;
    static constexpr qreal kRightMargin = 8.0;
    static constexpr double kTitlePoints = 14.0;

    VTRLPaneTableCellView();
    ~VTRLPaneTableCellView() override;

    // The description's icon (a document of the cell's own, grey) and title; the same
    // description again changes nothing.
    void setObjectValue(const QVariant& value) override;
    // The icon white on a selected row, else grey; then as every cell view.
    void setBackgroundStyle(BackgroundStyle style) override;
    void layoutElements(const QRectF& bounds) override;

    VTRLCellViewElement* titleLabel() const { return m_titleLabel; }
    VTRLCellViewElement* svgView() const { return m_svgView; }

    // The description a row's object value holds; null for anything else (a section's
    // title).
    static VTRLPaneDescriptionPtr descriptionOfValue(const QVariant& value);

protected:
    // Where the title ends: 8 before the right edge here.
    virtual qreal titleRight(const QRectF& bounds) const;

private:
    VTRLCellViewElement* m_svgView;
    VTRLCellViewElement* m_titleLabel;
    VTRLPaneDescriptionPtr m_shown;
};
