/*
 * Places a row's parts from both sides: the icon at a fixed offset on the left, the button and
 * then the gauge counted back from the right edge, and the name in what remains between them. Icon
 * and name are bound to the row's object here, while the gauge's value and the button's picture
 * and action are left to whoever makes the row. The gauge is a custom element that owns a rating
 * cell and paints through it.
 */
#include "app/panes/uninstall/VTRLRelatedApplicationTableCellView.h"

#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/operations/VTRLRatingIndicatorCell.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// The gauge, drawn by the rating cell.
class RatingElement : public VTRLCellViewElement
{
public:
    RatingElement() : VTRLCellViewElement(Kind::Custom, QStringLiteral("ratingIndicator")) {}
    VTRLRatingIndicatorCell cell;

    void paint(QPainter& painter, const VTRLCellContext& context) override
    {
        Q_UNUSED(context)
        cell.drawInteriorWithFrame(painter, frame());
    }
};

} // namespace

VTRLRelatedApplicationTableCellView::Layout VTRLRelatedApplicationTableCellView::layout(const QRectF& bounds,
                                                                                        qreal lineHeight)
{
    Layout parts;
    // Every part is centred on this line. The icon and the text have fixed x values while the
    // right side follows bounds.right(), so the bounds are expected to start at x 0.
    const qreal middle = bounds.y() + bounds.height() / 2;
    parts.icon = QRectF(kIconX, middle - kIconSide / 2, kIconSide, kIconSide);
    parts.button = QRectF(bounds.right() - kRightMargin - kButtonSide, middle - kButtonSide / 2, kButtonSide,
                          kButtonSide);
    parts.rating =
        QRectF(parts.button.left() - kGap - kRatingSide, middle - kRatingSide / 2, kRatingSide, kRatingSide);
    // In a row 400 wide the button starts at 360, the gauge at 326, and the text gets 326 − 8 − 44
    // = 274. Below a width of 126 the difference turns negative, and the text is held at zero
    // width.
    parts.text = QRectF(kTextX, middle - lineHeight / 2,
                        std::max<qreal>(0, parts.rating.left() - kGap - kTextX), lineHeight);
    return parts;
}

VTRLRelatedApplicationTableCellView::VTRLRelatedApplicationTableCellView()
    : m_imageView(addImageView(QStringLiteral("imageView"))),
      m_textField(addTextField(QStringLiteral("textField"))),
      m_ratingIndicator(addElement(std::make_unique<RatingElement>())),
      m_inspectButton(addButton(QStringLiteral("inspectButton"), std::make_unique<VTRLSVGButtonCell>()))
{
    // The key "self" hands the whole object to the transformer, not one of its properties.
    m_imageView->bindValue(QStringLiteral("self"),
                           ValueTransformers::named(QStringLiteral("VTRLIconValueTransformer")));
    m_textField->bindValue(QStringLiteral("displayName"));
    VTRLTextCell* cell = m_textField->textCell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kFontPoints));
    cell->setTextColor(KitStyle::textColor());
    cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
}

VTRLRelatedApplicationTableCellView::~VTRLRelatedApplicationTableCellView() = default;

VTRLRatingIndicatorCell& VTRLRelatedApplicationTableCellView::ratingCell() const
{
    // Valid because the constructor made this element as a RatingElement; a different element
    // there would need a change here.
    return static_cast<RatingElement*>(m_ratingIndicator)->cell;
}

void VTRLRelatedApplicationTableCellView::layoutElements(const QRectF& bounds)
{
    // One line of the face, whatever the text (which is bound only when drawn).
    const qreal lineHeight = std::ceil(QFontMetricsF(m_textField->textCell()->font()).height());
    const Layout parts = layout(bounds, lineHeight);
    m_imageView->setFrame(parts.icon);
    m_textField->setFrame(parts.text);
    m_ratingIndicator->setFrame(parts.rating);
    m_inspectButton->setFrame(parts.button);
}
