#include "app/kit/views/VTRLBarView.h"

#include "app/kit/drawing/KitStyle.h"

#include <QPaintEvent>
#include <QPainter>

VTRLBarView::VTRLBarView(QWidget* parent) : QWidget(parent)
{
    // The content scrolling underneath shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void VTRLBarView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(event->rect(), QColor::fromRgbF(1, 1, 1, 0.95f));
    // The line is centred on the top edge; its lower half is the top row of pixels.
    painter.fillRect(QRectF(0, 0, width(), 1), KitStyle::separatorColor());
}
