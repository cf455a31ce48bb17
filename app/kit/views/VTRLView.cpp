#include "app/kit/views/VTRLView.h"

#include <QEvent>

VTRLView::VTRLView(QWidget* parent) : QWidget(parent) {}

VTRLView::~VTRLView() = default;

void VTRLView::setFrame(const QRect& frame)
{
    if (frame == geometry())
        return;
    setGeometry(frame);
    // A hidden view gets its move and resize events only when shown; it lays out now.
    layoutForGeometry();
}

bool VTRLView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // Qt sends both for a change of both; the second finds the geometry laid out.
        layoutForGeometry();
        break;
    case QEvent::ParentChange:
        if (parentWidget())
            layoutSubviews();
        break;
    default:
        break;
    }
    return handled;
}

void VTRLView::layoutForGeometry()
{
    if (geometry() == m_laidOutGeometry)
        return;
    m_laidOutGeometry = geometry();
    layoutSubviews();
}
