/*
 * Draws the row of a relic application, with its icon and name bound to the row's object. The text
 * colour depends on both the application's related files and the selection, so it is worked out
 * again each time the background style is set. The width the row asks for is derived from the text
 * field's frame, so layout has to run before that width is read.
 */
#include "app/panes/uninstall/VTRLRelicApplicationTableCellView.h"

#include "app/kit/drawing/KitStyle.h"
#include "core/model/VTRLApplicationBundle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// The source bit of a related file that is the application's own bundle.
constexpr qint64 kOwnBundleSource = 1;
constexpr qreal kSearchedGrey = 0.5;
constexpr qreal kUnsearchedGrey = 0.25;

} // namespace

QColor VTRLRelicApplicationTableCellView::textColorFor(const QVariant& application, bool rowSelected)
{
    // Selection is decided first, so a selected row never looks at the related files.
    if (rowSelected)
        return Qt::white;
    const auto bundle =
        std::dynamic_pointer_cast<VTRLApplicationBundle>(VTRLModelObject::fromVariant(application));
    // A missing list and an empty one differ: without a list the text takes the 0.25 grey, while
    // an empty list has no own bundle in it and gives 0.5.
    if (bundle && bundle->relatedFiles()) {
        const auto& files = *bundle->relatedFiles();
        const bool ownBundleFound = std::any_of(files.begin(), files.end(), [](const auto& file) {
            // A bit test, so a file with source 5 (4 | 1) counts as the own bundle, and null
            // entries are passed over.
            return file && (file->source() & kOwnBundleSource) != 0;
        });
        if (!ownBundleFound)
            return QColor::fromRgbF(kSearchedGrey, kSearchedGrey, kSearchedGrey);
    }
    return QColor::fromRgbF(kUnsearchedGrey, kUnsearchedGrey, kUnsearchedGrey);
}

VTRLRelicApplicationTableCellView::VTRLRelicApplicationTableCellView()
    : m_imageView(addImageView(QStringLiteral("imageView"))),
      m_textField(addTextField(QStringLiteral("textField")))
{
    m_imageView->bindValue(QStringLiteral("self"),
                           ValueTransformers::named(QStringLiteral("VTRLIconValueTransformer")));
    m_textField->bindValue(QStringLiteral("displayName"));
    VTRLTextCell* cell = m_textField->textCell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kFontPoints));
    cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    // A starting colour for a row that has no application yet; setBackgroundStyle replaces it.
    cell->setTextColor(textColorFor(QVariant(), false));
}

VTRLRelicApplicationTableCellView::~VTRLRelicApplicationTableCellView() = default;

double VTRLRelicApplicationTableCellView::requiredWidth() const
{
    const QRectF field = m_textField->frame();
    // Measured in a field 10000 wide so that the present, perhaps truncated, width has no
    // influence. In a row 200 wide the field runs from 44 to 196, so a text of 120 asks for 44 +
    // 120 + 4 = 168.
    qreal needed = m_textField->textCell()->cellSizeForBounds(QRectF(0, 0, 10000, field.height())).width();
    if (!(needed > 0)) // negative or not a number
        needed = 0;
    return field.x() + needed + (bounds().width() - field.right());
}

void VTRLRelicApplicationTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    // The base class takes the style before the selection is asked for below.
    VTRLPathTableCellView::setBackgroundStyle(style);
    const QColor color = textColorFor(objectValue(), isRowSelected());
    // Goes through the text fields of the row instead of naming one, so a field added later gets
    // the same colour.
    for (VTRLCellViewElement* field : textFields())
        if (VTRLTextCell* cell = field->textCell())
            cell->setTextColor(color);
}

void VTRLRelicApplicationTableCellView::layoutElements(const QRectF& bounds)
{
    // Centred vertically: in a row 40 high the icon starts 4 below the top.
    m_imageView->setFrame(
        QRectF(kIconX, bounds.y() + (bounds.height() - kIconSide) / 2, kIconSide, kIconSide));
    // One line of the face, whatever the text (which is bound only when drawn).
    const qreal lineHeight = std::ceil(QFontMetricsF(m_textField->textCell()->font()).height());
    m_textField->setFrame(QRectF(kTextX, bounds.y() + (bounds.height() - lineHeight) / 2,
                                 std::max<qreal>(0, bounds.right() - kRightMargin - kTextX), lineHeight));
}
