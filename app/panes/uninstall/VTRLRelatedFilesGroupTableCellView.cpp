/*
 * Draws a group's row and ties its check box to the group's state. The constructor creates the box
 * and the title and binds both to the row's object, so the view keeps no state of its own.
 * layoutElements() measures the title's font and lets layoutForBounds(), which depends on its
 * arguments alone, place the two.
 */
#include "app/panes/uninstall/VTRLRelatedFilesGroupTableCellView.h"

#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/uninstall/RelatedFileDisplay.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"

#include <QFontMetricsF>

namespace {

constexpr qreal kCheckBoxX = 4;
constexpr qreal kCheckBoxSide = 18;
constexpr qreal kTitleGap = 4;

} // namespace

// For bounds of 200 × 30 at the origin and a title height of 16, the box spans x 4 to 22 from y 6,
// and the title starts at x 26, y 7 and is 174 wide. In a row narrower than 26 the title's width
// stops at 0 instead of going negative.
VTRLRelatedFilesGroupTableCellView::Layout
VTRLRelatedFilesGroupTableCellView::layoutForBounds(const QRectF& bounds, qreal titleHeight)
{
    Layout layout;
    layout.checkBox = QRectF(bounds.x() + kCheckBoxX, bounds.center().y() - kCheckBoxSide / 2, kCheckBoxSide,
                             kCheckBoxSide);
    const qreal titleX = layout.checkBox.right() + kTitleGap;
    layout.title = QRectF(titleX, bounds.center().y() - titleHeight / 2,
                          std::max<qreal>(0, bounds.right() - titleX), titleHeight);
    return layout;
}

VTRLRelatedFilesGroupTableCellView::VTRLRelatedFilesGroupTableCellView()
{
    auto box = std::make_unique<VTRLCheckBoxCell>(QString());
    box->setButtonType(VTRLButtonCell::ButtonType::Switch);
    box->setAllowsMixedState(true);
    m_checkBox = addButton(QStringLiteral("checkBox"), std::move(box));
    m_checkBox->bindMixedState(
        [](const QVariant& object) {
            // An object that is not a group reads as off here, and the setter below ignores it.
            const VTRLRelatedFilesGroupItem* group = VTRLRelatedFilesGroupItem::fromItem(object);
            return group ? group->state() : VTRLRelatedFilesGroupItem::kOffState;
        },
        [](const QVariant& object, int state) {
            if (VTRLRelatedFilesGroupItem* group = VTRLRelatedFilesGroupItem::fromItem(object))
                group->setState(state);
        });

    m_title = addTextField(QStringLiteral("title"));
    VTRLTextCell* title = m_title->textCell();
    title->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 13));
    title->setTextColor(KitStyle::secondaryGreyColor());
    title->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    m_title->bindValue(QStringLiteral("self"), &RelatedFileDisplay::groupTitle);
}

void VTRLRelatedFilesGroupTableCellView::layoutElements(const QRectF& bounds)
{
    const Layout layout = layoutForBounds(bounds, QFontMetricsF(m_title->textCell()->font()).height());
    m_checkBox->setFrame(layout.checkBox);
    m_title->setFrame(layout.title);
}

void VTRLRelatedFilesGroupTableCellView::paint(QPainter& painter, const VTRLCellContext& context)
{
    // The fill must come first, or it would cover the box and the title.
    painter.fillRect(frame(), Qt::white);
    VTRLTableCellView::paint(painter, context);
}
