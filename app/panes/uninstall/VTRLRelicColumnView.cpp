/*
 * Stacks a header over an entry list and passes sizes between them. The header height is set from
 * outside and must be known before either the required height or the layout is asked for.
 */
#include "app/panes/uninstall/VTRLRelicColumnView.h"

#include "app/panes/uninstall/VTRLRelicColumnHeaderView.h"
#include "app/panes/uninstall/VTRLRelicEntryView.h"

VTRLRelicColumnView::Layout VTRLRelicColumnView::layout(const QSizeF& bounds, qreal headerViewHeight)
{
    // With a header of 24 in a column 100 high, the entries start at 24 and get 76.
    return Layout{QRectF(0, 0, bounds.width(), headerViewHeight),
                  QRectF(0, headerViewHeight, bounds.width(), bounds.height() - headerViewHeight)};
}

VTRLRelicColumnView::VTRLRelicColumnView(QWidget* parent)
    : QWidget(parent), m_headerView(new VTRLRelicColumnHeaderView(this)),
      m_entryView(new VTRLRelicEntryView(this))
{}

qreal VTRLRelicColumnView::requiredHeight() const
{
    return m_headerViewHeight + m_entryView->requiredHeight();
}

void VTRLRelicColumnView::setFrame(const QRectF& frame)
{
    // Kept unrounded, because the widget's own geometry holds whole numbers and the parts are laid
    // out from the exact size.
    m_frame = frame;
    setGeometry(frame.toRect());
    layoutContentViews();
}

void VTRLRelicColumnView::layoutContentViews()
{
    const Layout parts = layout(m_frame.size(), m_headerViewHeight);
    m_headerView->setGeometry(parts.header.toRect());
    m_entryView->setGeometry(parts.entries.toRect());
}
