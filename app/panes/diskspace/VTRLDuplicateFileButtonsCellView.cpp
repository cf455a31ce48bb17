/*
 * Builds a row's two icon buttons and shows or hides them through their alpha alone, so that both
 * keep their frames while unseen. The pointer events turn them on; the pointer leaving, a change
 * of the view bounds and the loss of key status turn them off. Each of these handlers runs the
 * base class first and sets the alpha last.
 */
#include "app/panes/diskspace/VTRLDuplicateFileButtonsCellView.h"

#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/svg/SVGData.h"

#include "core/model/VTRLPath.h"

namespace {

constexpr qreal kGap = 6;
constexpr qreal kRightMargin = 8;

std::unique_ptr<VTRLSVGButtonCell> iconButtonCell(const QString& svgName)
{
    // The cell draws its icon in white 0.25.
    auto cell = std::make_unique<VTRLSVGButtonCell>();
    cell->setImagePosition(VTRLButtonCell::ImagePosition::ImageOnly);
    cell->setSvgData(SVGData::svgNamed(svgName));
    return cell;
}

} // namespace

VTRLDuplicateFileButtonsCellView::VTRLDuplicateFileButtonsCellView()
{
    setIdentifier(QLatin1String(kIdentifier));
    m_revealButton =
        addButton(QStringLiteral("revealButton"), iconButtonCell(QStringLiteral("FinderIcon.svg")));
    m_quickLookButton = addButton(QStringLiteral("quickLookButton"),
                                  iconButtonCell(QStringLiteral("DuplicatesGroupViewed.svg")));
    hideButtons();
}

void VTRLDuplicateFileButtonsCellView::showButtons()
{
    m_revealButton->setAlphaValue(1.0);
    m_quickLookButton->setAlphaValue(1.0);
}

void VTRLDuplicateFileButtonsCellView::hideButtons()
{
    m_revealButton->setAlphaValue(0.0);
    m_quickLookButton->setAlphaValue(0.0);
}

bool VTRLDuplicateFileButtonsCellView::buttonsShown() const
{
    return m_revealButton->alphaValue() > 0 && m_quickLookButton->alphaValue() > 0;
}

void VTRLDuplicateFileButtonsCellView::setFrame(const QRectF& frame)
{
    VTRLTableCellView::setFrame(QRectF(frame.topLeft(), QSizeF(frame.width(), kHeight)));
}

void VTRLDuplicateFileButtonsCellView::layoutElements(const QRectF& bounds)
{
    // Centred vertically: in bounds 30 high that start at 0, the buttons start at 15 - 9 = 6.
    const qreal y = bounds.center().y() - kButtonSide / 2;
    // Placed from the right edge inwards. In bounds 100 wide from 0, Quick Look starts at 100 - 8
    // - 18 = 74 and Reveal at 74 - 6 - 18 = 50. Quick Look goes first because Reveal reads its
    // frame.
    m_quickLookButton->setFrame(
        QRectF(bounds.right() - kRightMargin - kButtonSide, y, kButtonSide, kButtonSide));
    m_revealButton->setFrame(
        QRectF(m_quickLookButton->frame().x() - kGap - kButtonSide, y, kButtonSide, kButtonSide));
}

QString VTRLDuplicateFileButtonsCellView::toolTip() const
{
    // The cast gives null when the row's object is not a path; the base class then supplies the
    // tip.
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(objectValue()));
    return path ? VTRLTooltipAuxiliaries::tooltipStringForPath(path) : VTRLTableCellView::toolTip();
}

void VTRLDuplicateFileButtonsCellView::mouseEntered(const QPointF& point)
{
    VTRLTableCellView::mouseEntered(point);
    showButtons();
}

void VTRLDuplicateFileButtonsCellView::mouseMoved(const QPointF& point)
{
    VTRLTableCellView::mouseMoved(point);
    // Repeated on every move: a scroll hides the buttons while the pointer may still be over the
    // row, and the next move brings them back.
    showButtons();
}

void VTRLDuplicateFileButtonsCellView::mouseExited()
{
    VTRLTableCellView::mouseExited();
    hideButtons();
}

void VTRLDuplicateFileButtonsCellView::viewBoundsDidChange()
{
    VTRLTableCellView::viewBoundsDidChange();
    hideButtons();
}

void VTRLDuplicateFileButtonsCellView::windowDidResignKey()
{
    VTRLTableCellView::windowDidResignKey();
    hideButtons();
}
