/*
 * Draws one part of a container as a row with an icon, a title and a delete button. The
 * constructor creates the three elements and binds the title to the row's object; layoutElements()
 * then measures the title's font and places the elements by the pure calculation in layout().
 */
#include "app/panes/uninstall/VTRLAppDataContentTableCellView.h"

#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/uninstall/ContainerContentDisplay.h"

#include "core/model/VTRLContainerContent.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// Centres each part vertically and gives the title the room left between icon and button. In a row
// 300 wide and 40 high at the origin, with a title height of 16, the icon is at (8, 8), the button
// at (274, 11), and the title at (40, 12) with a width of 226.
VTRLAppDataContentTableCellView::Layout VTRLAppDataContentTableCellView::layout(const QRectF& bounds,
                                                                                qreal titleHeight)
{
    Layout layout;
    layout.icon =
        QRectF(bounds.x() + kIconX, bounds.y() + (bounds.height() - kIconSide) / 2, kIconSide, kIconSide);
    layout.deleteButton =
        QRectF(bounds.right() - kRightMargin - kDeleteButtonSide,
               bounds.y() + (bounds.height() - kDeleteButtonSide) / 2, kDeleteButtonSide, kDeleteButtonSide);
    const qreal titleRight = layout.deleteButton.left() - kRightMargin;
    // A row narrower than 74 leaves no room for the title, so its width stops at 0 instead of
    // turning negative.
    layout.title = QRectF(bounds.x() + kTitleX, bounds.y() + (bounds.height() - titleHeight) / 2,
                          std::max<qreal>(0, titleRight - bounds.x() - kTitleX), titleHeight);
    return layout;
}

VTRLAppDataContentTableCellView::VTRLAppDataContentTableCellView()
    : m_svgView(addSVGView(QStringLiteral("svgView"))), m_titleField(addTextField(QStringLiteral("title"))),
      m_deleteButton(addButton(QStringLiteral("deleteButton"), std::make_unique<VTRLSVGButtonCell>()))
{
    m_svgView->setUseViewPortScale(true);
    VTRLTextCell* cell = m_titleField->textCell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kTitlePoints));
    cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    // A row object that is not a container part gives an empty title.
    m_titleField->bindValue(QStringLiteral("self"), [](const QVariant& value) -> QVariant {
        const auto content =
            std::dynamic_pointer_cast<VTRLContainerContent>(VTRLModelObject::fromVariant(value));
        return content ? ContainerContentDisplay::title(*content) : QString();
    });
}

void VTRLAppDataContentTableCellView::layoutElements(const QRectF& bounds)
{
    // One line of the title's face, whatever the text is when the row is laid out.
    const qreal titleHeight = std::ceil(QFontMetricsF(m_titleField->textCell()->font()).height());
    const Layout parts = layout(bounds, titleHeight);
    m_svgView->setFrame(parts.icon);
    m_titleField->setFrame(parts.title);
    m_deleteButton->setFrame(parts.deleteButton);
}
