#include "app/kit/views/VTRLSplitView.h"

#include "app/kit/drawing/KitStyle.h"

#include <QPainter>

namespace {

// The divider: filled with the divider colour, whatever the style would draw.
class VTRLSplitViewHandle : public QSplitterHandle
{
public:
    VTRLSplitViewHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent)
    {}

protected:
    // A thin handle is wider than it looks, so that it is easy to grab: its contents are
    // the line, the margins around them show what lies beneath.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(contentsRect(), VTRLSplitView::dividerColor());
    }
};

} // namespace

VTRLSplitView::VTRLSplitView(QWidget* parent) : VTRLSplitView(Qt::Horizontal, parent) {}

VTRLSplitView::VTRLSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    setHandleWidth(dividerThickness());
}

VTRLSplitView::~VTRLSplitView() = default;

QColor VTRLSplitView::dividerColor()
{
    return KitStyle::separatorColor();
}

int VTRLSplitView::dividerThickness()
{
    return 1;
}

QSplitterHandle* VTRLSplitView::createHandle()
{
    return new VTRLSplitViewHandle(orientation(), this);
}
