/*
 * Builds the row of pane buttons, centres it and turns clicks into selections. Each button's
 * action leads to open(), which asks the delegate, records the selection and switches the other
 * buttons off; the clicked button then flips itself. The buttons are not stored in a list but
 * found among the view's direct children, so child order is also layout order.
 */
#include "app/shell/bar/VTRLPaneSelectionView.h"

#include "app/shell/bar/VTRLPaneSelectionButton.h"
#include "app/shell/bar/VTRLPaneSelectionViewDelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {
constexpr qreal kButtonWidthFactor = 1.3;
constexpr qreal kButtonGap = 16.0;
constexpr qreal kButtonMargin = 8.0;
} // namespace

VTRLPaneSelectionView::VTRLPaneSelectionView(QWidget* parent) : VTRLView(parent) {}

VTRLPaneSelectionView::~VTRLPaneSelectionView() = default;

void VTRLPaneSelectionView::setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions)
{
    m_paneDescriptions = descriptions;
    updateButtons();
}

void VTRLPaneSelectionView::setSelection(const VTRLPaneDescriptionPtr& selection)
{
    m_selection = selection;
    // A null selection turns all the buttons off.
    for (VTRLPaneSelectionButton* button : buttons())
        button->setState(selection && selection->isEqual(button->paneDescription()) ? 1 : 0);
}

QList<VTRLPaneSelectionButton*> VTRLPaneSelectionView::buttons() const
{
    return findChildren<VTRLPaneSelectionButton*>(Qt::FindDirectChildrenOnly);
}

void VTRLPaneSelectionView::updateButtons()
{
    // The buttons are deleted at once rather than later, because buttons() reads the child list
    // and would otherwise still find the old ones during layout.
    qDeleteAll(buttons());
    for (const VTRLPaneDescriptionPtr& description : m_paneDescriptions) {
        auto* button = new VTRLPaneSelectionButton(this);
        button->setPaneDescription(description);
        button->setTarget(this);
        button->setAction([this](VTRLPaneSelectionButton* sender) { open(sender); });
        button->show();
    }
    layoutSubviews();
    const QList<VTRLPaneSelectionButton*> made = buttons();
    // Only the button's look changes here; neither the selection nor the delegate hears of it.
    if (!made.isEmpty())
        made.first()->setState(1);
}

void VTRLPaneSelectionView::open(VTRLPaneSelectionButton* button)
{
    const VTRLPaneDescriptionPtr description = button->paneDescription();
    // Having no delegate counts as a refusal. A refused click on a button that is off sets it to 1
    // here, and the button's own flip brings it back to 0.
    if (!m_delegate || !m_delegate->paneSelectionViewShouldSelectPaneWithDescription(this, description)) {
        // The button toggles itself after this: turned the other way now, it ends as it was.
        button->setState(button->state() == 1 ? 0 : 1);
        return;
    }
    m_selection = description;
    m_delegate->paneSelectionViewDidSelectPaneWithDescription(this, description);
    for (VTRLPaneSelectionButton* other : buttons()) {
        // The clicked button is left out because its own flip follows: from 0 it goes to 1.
        if (other != button)
            other->setState(0);
    }
}

QList<QRect> VTRLPaneSelectionView::buttonFrames(int count, const QSize& barSize, qreal titleBarInset)
{
    QList<QRect> frames;
    if (count <= 0)
        return frames;
    // Four buttons in a bar of 800 by 70 without inset: each is 91 wide and 54 high, and the row
    // takes 4 * 91 + 3 * 16 = 412. It starts at 400 - 206 = 194, each next button is 107 further
    // on, and the last one ends at 606, which leaves 194 on the right as well.
    const qreal usable = barSize.height() - titleBarInset;
    const int width = int(std::lround(float(usable * kButtonWidthFactor)));
    const int height = int(usable - 2 * kButtonMargin);
    const qreal total = std::ceil(count * usable * kButtonWidthFactor + (count - 1) * kButtonGap);
    int x = int(std::ceil(barSize.width() / 2.0 - total / 2.0));
    // The row's bottom sits 8 above the bar's bottom edge.
    const int y = int(barSize.height() - kButtonMargin - height);
    for (int i = 0; i < count; ++i) {
        frames.append(QRect(x, y, width, height));
        x += width + int(kButtonGap);
    }
    return frames;
}

QColor VTRLPaneSelectionView::bottomLineColor()
{
    return QColor(0, 0, 0, 51);
}

void VTRLPaneSelectionView::layoutSubviews()
{
    const QList<VTRLPaneSelectionButton*> all = buttons();
    // One frame comes back per button, so the same index fits both lists.
    const QList<QRect> frames = buttonFrames(int(all.size()), size());
    for (qsizetype i = 0; i < all.size(); ++i)
        all[i]->setGeometry(frames[i]);
}

void VTRLPaneSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(bottomLineColor(), 1.0));
    // A pen one unit wide is centred on its line, so half a pixel up fills the last row: at height
    // 70 the line at 69.5 covers 69 to 70.
    const qreal y = height() - 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

void VTRLPaneSelectionView::mousePressEvent(QMouseEvent* event)
{
    // The native window handle is null until the window has been created; the press then goes to
    // the base class. Presses on a button do not arrive here, since the button accepts them.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    VTRLView::mousePressEvent(event);
}
