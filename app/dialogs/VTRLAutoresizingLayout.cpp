/*
 * Keeps a frame and springs for each view in y-up coordinates and changes only those numbers until
 * apply() writes them to the widgets. Callers add the views, adjust frames and content size in any
 * number of steps, then apply once. Views are keys only: they are neither owned nor watched, so
 * they must outlive the calls to apply().
 */
#include "app/dialogs/VTRLAutoresizingLayout.h"

#include "app/dialogs/DialogTextMetrics.h"
#include "app/kit/drawing/KitGeometry.h"

#include <QLabel>
#include <QWidget>

#include <cmath>

VTRLAutoresizingLayout::VTRLAutoresizingLayout(const QSizeF& contentSize) : m_contentSize(contentSize) {}

void VTRLAutoresizingLayout::add(QWidget* view, const QRectF& frame, int springs)
{
    // Adding a view again replaces its frame and springs.
    m_entries.insert(view, Entry{frame, springs});
}

QRectF VTRLAutoresizingLayout::frame(QWidget* view) const
{
    // A view that was never added answers a null frame.
    return m_entries.value(view).frame;
}

void VTRLAutoresizingLayout::setFrame(QWidget* view, const QRectF& frame)
{
    auto it = m_entries.find(view);
    if (it != m_entries.end())
        it->frame = frame;
}

void VTRLAutoresizingLayout::resizeContentBy(qreal dw, qreal dh)
{
    m_contentSize += QSizeF(dw, dh);
    for (Entry& entry : m_entries) {
        // With y up the bottom edge is the origin, so only views tied to the top react to dh.
        // PinTop wins over FlexibleHeight, as PinRight does over FlexibleWidth.
        if (entry.springs & PinTop)
            entry.frame.translate(0, dh);
        else if (entry.springs & FlexibleHeight)
            entry.frame.setHeight(entry.frame.height() + dh);
        if (entry.springs & PinRight)
            entry.frame.translate(dw, 0);
        else if (entry.springs & FlexibleWidth)
            entry.frame.setWidth(entry.frame.width() + dw);
    }
}

void VTRLAutoresizingLayout::roundContentSize()
{
    m_contentSize = QSizeF(std::round(m_contentSize.width()), std::round(m_contentSize.height()));
}

void VTRLAutoresizingLayout::fitLabelHeight(QLabel* label, qreal limit)
{
    QRectF frame = this->frame(label);
    const qreal dh = DialogTextMetrics::heightForWidth(label, frame.width(), limit) - frame.height();
    // setY() moves the lower edge and leaves y + height alone. A frame at 94, 34 high, whose text
    // needs 50 gets dh = 16: it becomes 78 to 128, and the resize below then lifts a PinTop label
    // to 94 to 144. The label needs PinTop for that lift.
    frame.setY(frame.y() - dh);
    setFrame(label, frame);
    resizeContentBy(0, dh);
}

void VTRLAutoresizingLayout::apply(QWidget* content) const
{
    content->resize(qRound(m_contentSize.width()), qRound(m_contentSize.height()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const QRectF flipped = KitGeometry::flipRect(it->frame, m_contentSize.height());
        it.key()->setGeometry(flipped.toRect());
    }
}
