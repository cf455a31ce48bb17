/*
 * Lays out a busy member's row by reserving room at its right end for a spinner, which runs from
 * the time the cell is loaded.
 */
#include "app/shell/pane/VTRLPaneProgressTableCellView.h"

VTRLPaneProgressTableCellView::VTRLPaneProgressTableCellView()
    : m_indicator(addSpinner(QStringLiteral("indicator")))
{}

VTRLPaneProgressTableCellView::~VTRLPaneProgressTableCellView() = default;

void VTRLPaneProgressTableCellView::layoutElements(const QRectF& bounds)
{
    VTRLPaneTableCellView::layoutElements(bounds);
    m_indicator->setFrame(QRectF(bounds.right() - kRightMargin - kIndicatorSide,
                                 bounds.y() + (bounds.height() - kIndicatorSide) / 2, kIndicatorSide,
                                 kIndicatorSide));
}

void VTRLPaneProgressTableCellView::awakeFromNib()
{
    VTRLPaneTableCellView::awakeFromNib();
    m_indicator->startAnimation();
}

qreal VTRLPaneProgressTableCellView::titleRight(const QRectF& bounds) const
{
    // With bounds.right() at 200 the spinner spans 176 to 192 and the title stops at 168.
    return bounds.right() - kRightMargin - kIndicatorSide - kRightMargin;
}
