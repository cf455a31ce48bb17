/*
 * Draws a row of equally wide tabs in one rounded box, the selected one filled blue with a white
 * label, and selects a tab on a mouse press. The static functions do the geometry from plain
 * rectangles and sizes; painting and hit testing both start from boxRect() and columnRect(), so
 * what is drawn and what can be pressed stay in step. Selection runs through selectTab(), which
 * stores the index and tells the delegate but does not repaint, so its callers call update().
 */
#include "app/kit/views/VTRLTabView.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLTabViewDelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLabelPoints = 12.0;
constexpr qreal kCornerRadius = 3.0;
// Added to the widest label for each tab. As labels are centred, half of it falls on either side.
constexpr qreal kLabelPaddingX = 24.0;
constexpr qreal kLabelPaddingY = 12.0;

QFont labelFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kLabelPoints);
}

// The smallest rectangle of whole pixels that holds the rectangle.
QRectF integral(const QRectF& rect)
{
    // Rounds the edges, not the width: 0.5 to 33.5 becomes 0 to 34, while rounding up the width of
    // 33 alone would cut off the right end.
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

} // namespace

QRectF VTRLTabView::boxRect(const QRectF& bounds)
{
    // Puts the edges on pixel centres, so that the one-pixel outline covers whole pixels: a 100 by
    // 24 widget gives a box at 0.5, 0.5 of 99 by 23.
    return bounds.adjusted(0.5, 0.5, -0.5, -0.5);
}

QRectF VTRLTabView::columnRect(const QRectF& box, int count, int index)
{
    // The count must not be zero. A box 99 wide at 0.5 with three tabs puts column 1 at 33.5, 33
    // wide.
    const qreal width = box.width() / count;
    return QRectF(box.x() + index * width, box.y(), width, box.height());
}

QRectF VTRLTabView::hitRect(const QRectF& box, int count, int index)
{
    return columnRect(box, count, index).adjusted(kHitInset, kHitInset, -kHitInset, -kHitInset);
}

QRectF VTRLTabView::labelRect(const QRectF& column, const QSizeF& labelSize)
{
    // A label wider than its column gets the column's width, and drawing then truncates it; the
    // height is not limited. A label 19.2 wide in a column from 0 to 34 becomes 20 wide at x 7.
    const qreal width = std::ceil(std::min(labelSize.width(), column.width()));
    const qreal height = std::ceil(labelSize.height());
    const qreal x = KitGeometry::roundedToNearest(column.x() + (column.width() - width) * 0.5);
    const qreal y = KitGeometry::roundedToNearest(column.y() + (column.height() - height) * 0.5);
    return QRectF(x, y, width, height);
}

QSizeF VTRLTabView::sizeThatFits(const QList<QSizeF>& labelSizes)
{
    if (labelSizes.isEmpty())
        return QSizeF(0, 0);
    qreal widest = 0;
    qreal tallest = 0;
    for (const QSizeF& size : labelSizes) {
        widest = std::max(widest, size.width());
        tallest = std::max(tallest, size.height());
    }
    // Every tab gets the widest label's room because the columns are equal: labels of 30 by 14 and
    // 50 by 15 need 2 * (50 + 24) = 148 by 15 + 12 = 27.
    return QSizeF(std::ceil(labelSizes.size() * (widest + kLabelPaddingX)),
                  std::ceil(tallest + kLabelPaddingY));
}

VTRLTabView::VTRLTabView(QWidget* parent) : QWidget(parent) {}

VTRLTabView::~VTRLTabView() = default;

QColor VTRLTabView::blueColor()
{
    return KitStyle::tabBlueColor();
}

void VTRLTabView::addTabWithLabel(const QString& label)
{
    // Only a null string is refused; an empty but non-null one still adds a tab.
    if (label.isNull())
        return;
    m_labels.append(label);
    updateGeometry();
    // The label is already in the list here, so a delegate told of the selection finds the tab
    // present.
    if (m_selectedTabIndex == kNotFound)
        selectTab(0);
    update();
}

QSizeF VTRLTabView::sizeThatFits() const
{
    QList<QSizeF> sizes;
    for (int i = 0; i < m_labels.size(); ++i)
        sizes.append(labelSize(i));
    return sizeThatFits(sizes);
}

QSize VTRLTabView::sizeHint() const
{
    const QSizeF size = sizeThatFits();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void VTRLTabView::mousePressEvent(QMouseEvent* event)
{
    const QRectF box = boxRect(rect());
    for (int i = 0; i < numberOfTabs(); ++i) {
        if (hitRect(box, numberOfTabs(), i).contains(event->position())) {
            // Pressing the selected tab again neither repaints nor tells the delegate.
            if (i != m_selectedTabIndex) {
                selectTab(i);
                update();
            }
            break;
        }
    }
    // The base class ignores the event, so it goes on to the parent widget even when a tab was
    // hit.
    QWidget::mousePressEvent(event);
}

void VTRLTabView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect(rect());
    const int count = numberOfTabs();
    QPainterPath outline;
    outline.addRoundedRect(box, kCornerRadius, kCornerRadius);
    if (count > 0 && m_selectedTabIndex != kNotFound) {
        painter.save();
        const qreal width = box.width() / count;
        // Filling the whole outline through a clip keeps the rounded corners on the outer tabs and
        // gives straight edges between tabs. The restore below lifts the clip before the lines are
        // drawn.
        painter.setClipRect(QRectF(m_selectedTabIndex * width, 0, width, height()));
        painter.fillPath(outline, blueColor());
        painter.restore();
    }
    // Stroked after the fill, so that the lines stay on top of it. Separators start at 1, as the
    // outline already draws the outer edges: three tabs have two.
    QPainterPath strokes = outline;
    for (int i = 1; i < count; ++i) {
        const qreal x = box.x() + i * box.width() / count;
        strokes.moveTo(x, box.top());
        strokes.lineTo(x, box.bottom());
    }
    painter.strokePath(strokes, QPen(blueColor(), 1.0));

    const QFont font = labelFont();
    for (int i = 0; i < count; ++i) {
        const bool selected = i == m_selectedTabIndex;
        const QRectF column = integral(columnRect(box, count, i));
        KitStyle::drawString(painter, m_labels[i], labelRect(column, labelSize(i)), font,
                             selected ? QColor(Qt::white) : blueColor(),
                             KitStyle::LineBreakMode::TruncateTail);
    }
}

void VTRLTabView::selectTab(int index)
{
    // Set before the delegate is told, so that it sees the new selection if it asks. The index is
    // not checked here.
    m_selectedTabIndex = index;
    // The cast gives null both for no delegate and for an object without the interface, so one
    // test covers both.
    if (auto* delegate = dynamic_cast<VTRLTabViewDelegate*>(m_delegate.data()))
        delegate->tabViewDidSelectTabAtIndex(this, index);
}

QSizeF VTRLTabView::labelSize(int index) const
{
    // Selected and other labels share the font; the selected one only draws white.
    return KitStyle::boundingSize(m_labels.value(index), labelFont(), QSizeF(10000, 10000),
                                  KitStyle::LineBreakMode::TruncateTail);
}
