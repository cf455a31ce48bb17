/*
 * Builds and lays out one row of the related-files outline. The constructor creates the elements
 * and binds the check box, icon and name to the row's object, so those follow whatever file the
 * row represents, while the rating is pushed in through a setter. Layout is a pure function of the
 * bounds and the height of a name line, and its result is copied onto the elements. Pointer,
 * scroll and window events do no more than switch the opacity of the two buttons before or beside
 * the base class's own handling.
 */
#include "app/panes/uninstall/VTRLRelatedFilesTableCellView.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/operations/VTRLRatingIndicatorCell.h"
#include "app/panes/uninstall/RelatedFileDisplay.h"
#include "app/svg/SVGData.h"
#include "core/model/VTRLRelatedFile.h"

#include <QFontMetricsF>

namespace {

// All in the units of the row's bounds. The layout chains them from both edges inward, so changing
// one shifts each part further in on that side and the width left for the name.
constexpr qreal kCheckBoxX = 4;
constexpr qreal kCheckBoxSide = 18;
constexpr qreal kIconSide = 24;
constexpr qreal kButtonSide = 18;
constexpr qreal kRatingSide = 20;
constexpr qreal kGap = 6;
constexpr qreal kRightMargin = 8;

QRectF centredSquare(qreal x, qreal side, const QRectF& bounds)
{
    return QRectF(x, bounds.center().y() - side / 2, side, side);
}

// Null when the variant holds a model object of another class, so callers test the result before
// using it.
VTRLRelatedFilePtr relatedFileOf(const QVariant& object)
{
    return std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(object));
}

// The cell is configured before it is handed over, because addButton takes ownership of it.
std::unique_ptr<VTRLSVGButtonCell> iconButtonCell(const QString& svgName)
{
    auto cell = std::make_unique<VTRLSVGButtonCell>();
    cell->setImagePosition(VTRLButtonCell::ImagePosition::ImageOnly);
    cell->setSvgData(SVGData::svgNamed(svgName));
    return cell;
}

// The gauge as an element of the row: the rating indicator's cell drawn into its frame.
class RatingIndicatorElement : public VTRLCellViewElement
{
public:
    RatingIndicatorElement() : VTRLCellViewElement(Kind::Custom, QStringLiteral("ratingIndicator")) {}

    double rating() const { return m_cell.rating(); }
    void setRating(double rating) { m_cell.setObjectValue(rating); }

    void paint(QPainter& painter, const VTRLCellContext&) override
    {
        m_cell.drawInteriorWithFrame(painter, frame());
    }

private:
    VTRLRatingIndicatorCell m_cell;
};

} // namespace

// Places parts from the left edge and from the right edge, then gives the name what remains. For
// bounds 300 wide at x 0, the box spans 4 to 22, the icon 28 to 52 and the name starts at 58;
// delete starts at 274, reveal at 250 and the gauge at 224, which leaves the name 224 - 6 - 58 =
// 160.
VTRLRelatedFilesTableCellView::Layout VTRLRelatedFilesTableCellView::layoutForBounds(const QRectF& bounds,
                                                                                     qreal nameHeight)
{
    Layout layout;
    layout.checkBox = centredSquare(bounds.x() + kCheckBoxX, kCheckBoxSide, bounds);
    layout.icon = centredSquare(layout.checkBox.right() + kGap, kIconSide, bounds);
    layout.deleteButton = centredSquare(bounds.right() - kRightMargin - kButtonSide, kButtonSide, bounds);
    layout.revealButton = centredSquare(layout.deleteButton.x() - kGap - kButtonSide, kButtonSide, bounds);
    layout.ratingIndicator = centredSquare(layout.revealButton.x() - kGap - kRatingSide, kRatingSide, bounds);
    const qreal nameX = layout.icon.right() + kGap;
    // The fixed parts and gaps take 140, so a narrower row would give a negative width; it becomes
    // 0 instead.
    const qreal nameWidth = std::max<qreal>(0, layout.ratingIndicator.x() - kGap - nameX);
    layout.name = QRectF(nameX, bounds.center().y() - nameHeight / 2, nameWidth, nameHeight);
    return layout;
}

VTRLRelatedFilesTableCellView::VTRLRelatedFilesTableCellView()
{
    // The button type has to be set through this pointer before the move below, which leaves it
    // empty.
    auto box = std::make_unique<VTRLCheckBoxCell>(QString());
    box->setButtonType(VTRLButtonCell::ButtonType::Switch);
    m_checkBox = addButton(QStringLiteral("checkBox"), std::move(box));
    // The flag is set first, then the pane's action (select) sees it.
    m_checkBox->bindState(
        [](const QVariant& object) {
            const VTRLRelatedFilePtr file = relatedFileOf(object);
            // A row without a related file shows the box unchecked.
            return file && file->selected();
        },
        [](const QVariant& object, bool on) {
            if (const VTRLRelatedFilePtr file = relatedFileOf(object))
                file->setSelected(on);
        });

    m_icon = addImageView(QStringLiteral("icon"));
    m_icon->bindValue(QStringLiteral("self"), &VTRLIconValueTransformer::transformedValue);

    m_name = addTextField(QStringLiteral("name"));
    VTRLTextCell* name = m_name->textCell();
    name->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 13));
    name->setTextColor(KitStyle::textGreyColor());
    name->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
    m_name->bindValue(QStringLiteral("self"), &RelatedFileDisplay::rowName);

    m_ratingIndicator = addElement(std::make_unique<RatingIndicatorElement>());

    m_revealButton =
        addButton(QStringLiteral("revealButton"), iconButtonCell(QStringLiteral("FinderIcon.svg")));
    m_deleteButton =
        addButton(QStringLiteral("deleteButton"), iconButtonCell(QStringLiteral("RoundedDeleteIcon.svg")));
    // Has to come after both buttons exist, as it dereferences their pointers. A new row thus
    // starts with them hidden.
    hideButtons();
}

void VTRLRelatedFilesTableCellView::showButtons()
{
    // Opacity alone changes, so the frames stay as laid out and the name does not shift when the
    // pointer enters.
    m_deleteButton->setAlphaValue(1.0);
    m_revealButton->setAlphaValue(1.0);
}

void VTRLRelatedFilesTableCellView::hideButtons()
{
    m_deleteButton->setAlphaValue(0.0);
    m_revealButton->setAlphaValue(0.0);
}

bool VTRLRelatedFilesTableCellView::buttonsShown() const
{
    // True only if both are visible to some degree; one button at opacity 0 is enough for false.
    return m_deleteButton->alphaValue() > 0 && m_revealButton->alphaValue() > 0;
}

void VTRLRelatedFilesTableCellView::layoutElements(const QRectF& bounds)
{
    // The height comes from the font and not from the text, so names sit at the same level in each
    // row, even when empty.
    const Layout layout = layoutForBounds(bounds, QFontMetricsF(m_name->textCell()->font()).height());
    m_checkBox->setFrame(layout.checkBox);
    m_icon->setFrame(layout.icon);
    m_name->setFrame(layout.name);
    m_ratingIndicator->setFrame(layout.ratingIndicator);
    m_revealButton->setFrame(layout.revealButton);
    m_deleteButton->setFrame(layout.deleteButton);
}

double VTRLRelatedFilesTableCellView::rating() const
{
    // The unchecked cast holds because the constructor is the one place that sets this pointer,
    // and it stores a RatingIndicatorElement. Replacing the element with another type means
    // changing both casts.
    return static_cast<const RatingIndicatorElement*>(m_ratingIndicator)->rating();
}

void VTRLRelatedFilesTableCellView::setRating(double rating)
{
    static_cast<RatingIndicatorElement*>(m_ratingIndicator)->setRating(rating);
    // The new value goes straight into the gauge's own cell, so the row is told to redraw here.
    m_ratingIndicator->cellView()->setNeedsDisplay();
}

QString VTRLRelatedFilesTableCellView::toolTip() const
{
    if (const VTRLRelatedFilePtr file = relatedFileOf(objectValue()))
        return RelatedFileDisplay::tooltip(file);
    return VTRLTableCellView::toolTip();
}

void VTRLRelatedFilesTableCellView::mouseEntered(const QPointF& point)
{
    showButtons();
    VTRLTableCellView::mouseEntered(point);
}

void VTRLRelatedFilesTableCellView::mouseMoved(const QPointF& point)
{
    // Scrolling or a window change can hide the buttons while the pointer stays inside the row. No
    // new enter event need follow, so the next movement brings them back.
    showButtons();
    VTRLTableCellView::mouseMoved(point);
}

void VTRLRelatedFilesTableCellView::mouseExited()
{
    hideButtons();
    VTRLTableCellView::mouseExited();
}

void VTRLRelatedFilesTableCellView::viewBoundsDidChange()
{
    // Scrolling can carry the row away from under a still pointer, so the buttons are not left to
    // wait for an exit event.
    hideButtons();
}

void VTRLRelatedFilesTableCellView::windowDidResignKey()
{
    hideButtons();
}
