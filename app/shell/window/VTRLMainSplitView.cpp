/*
 * Stacks two containers, a bar of fixed height above the content, and lays them out again whenever
 * either is set. A container not yet set, or already destroyed, is skipped.
 */
#include "app/shell/window/VTRLMainSplitView.h"

#include "app/shell/bar/VTRLPaneSelectionView.h"

VTRLMainSplitView::VTRLMainSplitView(QWidget* parent) : VTRLView(parent) {}

VTRLMainSplitView::~VTRLMainSplitView() = default;

void VTRLMainSplitView::setContentContainer(QWidget* container)
{
    m_contentContainer = container;
    layoutSubviews();
}

void VTRLMainSplitView::setPaneSelectionViewContainer(QWidget* container)
{
    m_paneSelectionViewContainer = container;
    layoutSubviews();
}

// If the bar were 50 high, bounds of 800 × 600 at the origin would give the bar 800 × 50 and the
// content 800 × 550 from y 50.
VTRLMainSplitView::Frames VTRLMainSplitView::framesForBounds(const QRect& bounds)
{
    const int bar = VTRLPaneSelectionView::kBarHeight;
    return Frames{QRect(bounds.x(), bounds.y(), bounds.width(), bar),
                  QRect(bounds.x(), bounds.y() + bar, bounds.width(), bounds.height() - bar)};
}

void VTRLMainSplitView::layoutSubviews()
{
    const Frames frames = framesForBounds(rect());
    if (m_paneSelectionViewContainer)
        m_paneSelectionViewContainer->setGeometry(frames.paneSelectionViewContainer);
    if (m_contentContainer)
        m_contentContainer->setGeometry(frames.contentContainer);
}
