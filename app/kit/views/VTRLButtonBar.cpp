/*
 * Keeps a list of buttons ordered by group and gives each a place computed from the widths they
 * ask for. Changes to the list run updateItems() and then layoutButtons(), which hands plain
 * numbers to calculateButtonFrames() and applies the result. A resized holder reaches the bar
 * through the event filter, which changes the bar's geometry and so brings on a layout through
 * resizeEvent(). The list holds guarded pointers, so a button destroyed elsewhere drops out.
 */
#include "app/kit/views/VTRLButtonBar.h"

#include "app/kit/views/VTRLButtonBarButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qreal kButtonGap = 8.0;
constexpr qreal kEdgeMargin = 8.0;
constexpr qreal kVerticalInset = 8.0;

} // namespace

// Lays each group out from x 0, then shifts it as a whole. In a 400 by 50 bar with left buttons of
// 30 and 30, a centre one of 40 and a right one of 60, all are 42 high at y 4, and their x
// positions are 8, 46, 180 and 332.
QList<QRectF> VTRLButtonBar::calculateButtonFrames(const QRectF& bounds, const QList<LayoutItem>& items)
{
    // Frames start out null; an item whose alignment is not -1, 0 or 1 matches no group and keeps
    // that null frame.
    QList<QRectF> frames(items.size());
    struct Group
    {
        int alignment;
        QRectF frame;
        QList<qsizetype> members;
    };
    // The order matters: the overlap rule below takes index 0 as the left group and index 1 as the
    // centre.
    std::array<Group, 3> groups{{{-1, {}, {}}, {0, {}, {}}, {1, {}, {}}}};
    for (Group& group : groups) {
        qreal x = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].alignment != group.alignment)
                continue;
            const qreal height = bounds.height() - kVerticalInset;
            const qreal y = bounds.height() * 0.5 - height * 0.5;
            const qreal width = std::ceil(items[i].requiredWidth);
            frames[i] = QRectF(x, y, width, height);
            group.frame = group.members.isEmpty() ? frames[i] : group.frame.united(frames[i]);
            group.members.append(i);
            x += width + kButtonGap;
        }
        qreal offset = 0;
        switch (group.alignment) {
        case -1:
            offset = kEdgeMargin;
            break;
        case 0:
            offset = (bounds.x() + bounds.width() * 0.5) - (group.frame.x() + group.frame.width() * 0.5);
            break;
        default:
            offset = bounds.x() + bounds.width() - kEdgeMargin - group.frame.width();
            break;
        }
        group.frame.translate(offset, 0);
        for (qsizetype i : group.members)
            frames[i].translate(offset, 0);
    }

    // A centre group that would run into the left group moves right of it, and when that
    // takes it past the right margin its buttons give up the distance each and close up.
    const Group& left = groups[0];
    Group& centre = groups[1];
    if (!left.members.isEmpty() && !centre.members.isEmpty()) {
        const qreal leftEnd = left.frame.x() + left.frame.width() + kButtonGap;
        // Take a bar 168 wide, a left button of 30 and two centre buttons of 60. The centre group
        // would start at 20 but the left group needs it at 46, so push is 26. It would then end at
        // 174, past 160, so both buttons shrink to 34 and stand at 46 and 88, still 8 apart.
        if (centre.frame.x() < leftEnd) {
            const qreal push = leftEnd - centre.frame.x();
            centre.frame.translate(push, 0);
            for (qsizetype i : centre.members)
                frames[i].translate(push, 0);
            if (centre.frame.x() + centre.frame.width() > bounds.width() - kEdgeMargin) {
                for (qsizetype n = 0; n < centre.members.size(); ++n) {
                    QRectF& frame = frames[centre.members[n]];
                    // A button squeezed below nothing is shown as nothing.
                    frame.setWidth(std::max<qreal>(frame.width() - push, 0));
                    // Each button before this one gave up push in width, so the nth moves left by
                    // n times that to keep the gap.
                    frame.translate(-n * push, 0);
                }
            }
        }
    }
    for (QRectF& frame : frames)
        frame.moveLeft(std::ceil(frame.x()));
    return frames;
}

// The holder is watched from construction; eventFilter() acts only while the sender is the bar's
// parent.
VTRLButtonBar::VTRLButtonBar(QWidget* parent) : QWidget(parent)
{
    if (parent)
        parent->installEventFilter(this);
}

VTRLButtonBar::~VTRLButtonBar() = default;

QList<VTRLButtonBarButton*> VTRLButtonBar::buttons() const
{
    QList<VTRLButtonBarButton*> buttons;
    for (const QPointer<VTRLButtonBarButton>& button : m_items)
        if (button)
            buttons.append(button);
    return buttons;
}

// The present buttons are destroyed before the new ones are added, so the list must not contain a
// button that is already in the bar.
void VTRLButtonBar::setButtons(const QList<VTRLButtonBarButton*>& buttons)
{
    removeAllButtons();
    for (VTRLButtonBarButton* button : buttons)
        addButton(button);
    updateItems();
    layoutButtons();
}

void VTRLButtonBar::addButton(VTRLButtonBarButton* button)
{
    if (!button)
        return;
    m_items.append(button);
    button->setParent(this);
    // Changing a widget's parent hides it, so it has to be shown again.
    button->show();
    updateItems();
    layoutButtons();
}

void VTRLButtonBar::removeButton(VTRLButtonBarButton* button)
{
    if (!button || !m_items.contains(button))
        return;
    // Bindings go first, while the button is whole, and the list entry goes before the deletion.
    button->clean();
    m_items.removeAll(button);
    delete button;
    updateItems();
    layoutButtons();
}

void VTRLButtonBar::removeAllButtons()
{
    // The list is emptied before any button is destroyed, so code reached meanwhile finds an empty
    // bar rather than buttons on their way out.
    const QList<QPointer<VTRLButtonBarButton>> items = std::exchange(m_items, {});
    for (const QPointer<VTRLButtonBarButton>& button : items) {
        if (!button)
            continue;
        button->clean();
        delete button.data();
    }
    updateItems();
    layoutButtons();
}

void VTRLButtonBar::updateItems()
{
    // Cleared pointers must go before sorting, because the comparison dereferences both sides. The
    // sort is stable to keep the order of adding: alignments 1, -1, -1 become the two -1 buttons
    // in their old order, then the 1.
    m_items.removeAll(nullptr);
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const QPointer<VTRLButtonBarButton>& a, const QPointer<VTRLButtonBarButton>& b) {
                         return a->buttonAlignment() < b->buttonAlignment();
                     });
}

void VTRLButtonBar::layoutButtons()
{
    ++m_layoutCount;
    const QList<VTRLButtonBarButton*> buttons = this->buttons();
    QList<LayoutItem> items;
    items.reserve(buttons.size());
    for (const VTRLButtonBarButton* button : buttons)
        items.append({button->buttonAlignment(), button->requiredWidthForHeight(height())});
    // Frames come back in the order of the items, so one index serves both lists. A null frame
    // leaves its button where it was, whereas a button squeezed to zero width normally keeps its
    // height and is still placed.
    const QList<QRectF> frames = calculateButtonFrames(QRectF(rect()), items);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (!frames[i].isNull())
            buttons[i]->setGeometry(frames[i].toRect());
}

void VTRLButtonBar::mousePressEvent(QMouseEvent* event)
{
    // A press between the buttons ends here.
    event->accept();
}

void VTRLButtonBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void VTRLButtonBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

bool VTRLButtonBar::eventFilter(QObject* watched, QEvent* event)
{
    // The bar keeps its share of the holder's size and of its margins.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSize old = resize->oldSize();
        // Scaling needs an old size to divide by. When the holder grows from 400 by 200 to 400 by
        // 300, a bar at y 150 and 50 high moves to y 225 and becomes 75 high.
        if (old.width() > 0 && old.height() > 0) {
            const qreal sx = qreal(resize->size().width()) / old.width();
            const qreal sy = qreal(resize->size().height()) / old.height();
            setGeometry(QRectF(x() * sx, y() * sy, width() * sx, height() * sy).toRect());
        } else if (geometry().isEmpty()) {
            // A holder without a size yet (or one sized before it was shown, whose first
            // resize comes without an old size) gave the bar no share to keep: it takes
            // the whole holder, as a bar made over its holder's bounds would.
            setGeometry(QRect(QPoint(), resize->size()));
        }
    }
    return QWidget::eventFilter(watched, event);
}
