#pragma once

#include "app/shell/pane/VTRLPaneTableCellView.h"

// A member's row while the member is busy: the same as VTRLPaneTableCellView with a small
// spinner at the right end, turning from the moment the cell view is made.
class VTRLPaneProgressTableCellView : public VTRLPaneTableCellView
{
public:
    static constexpr qreal kIndicatorSide = 16.0;

    VTRLPaneProgressTableCellView();
    ~VTRLPaneProgressTableCellView() override;

    void layoutElements(const QRectF& bounds) override;
    // The table made the cell view to show it: the spinner starts.
    void awakeFromNib() override;

    VTRLCellViewElement* indicator() const { return m_indicator; }

protected:
    // The title ends 8 before the spinner.
    qreal titleRight(const QRectF& bounds) const override;

private:
    VTRLCellViewElement* m_indicator;
};
