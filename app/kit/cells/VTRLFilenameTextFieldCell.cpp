/*
 * Turns one object value, a path or a map, into an icon and a name and draws them side by side.
 * drawWithFrame takes both from the value at every draw, so nothing is cached here. textAttributes
 * supplies the name both for measuring and for painting, which keeps the rectangle and the drawn
 * string in step.
 */
#include "app/kit/cells/VTRLFilenameTextFieldCell.h"

#include "app/kit/drawing/KitImages.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "core/model/VTRLPath.h"

#include <QFontMetricsF>

namespace {

// The gap between the icon and the name.
constexpr qreal kTextGap = 2.0;

} // namespace

VTRLFilenameTextFieldCell::VTRLFilenameTextFieldCell() = default;

VTRLAttributedTitle VTRLFilenameTextFieldCell::textAttributes(const VTRLCellContext& context) const
{
    const bool highlighted = isHighlighted() || context.rowSelected;
    return {displayedText(), font(),
            highlighted ? KitStyle::alternateSelectedControlTextColor() : KitStyle::textColor()};
}

QString VTRLFilenameTextFieldCell::displayedText() const
{
    const QVariant value = objectValue();
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return value.toMap().value(QStringLiteral("localizedFilename")).toString();
    const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(value));
    if (!path)
        return {};
    const QString name = path->localizedFilename();
    // Only a null localised name falls back to the file name; one that is empty but not null is
    // kept and draws as blank.
    return name.isNull() ? path->filename() : name;
}

QImage VTRLFilenameTextFieldCell::displayedIcon() const
{
    const QVariant value = objectValue();
    const QVariant icon = value.metaType() == QMetaType::fromType<QVariantMap>()
                              ? value.toMap().value(QStringLiteral("icon"))
                              : value;
    // A map hands over its "icon" entry, other values go in whole; a result that cannot become an
    // image gives a null QImage, which drawWithFrame skips.
    return VTRLIconValueTransformer::transformedValue(icon).value<QImage>();
}

QRectF VTRLFilenameTextFieldCell::iconRectForFrame(const QRectF& frame)
{
    return QRectF(frame.x(), frame.y(), frame.height(), frame.height());
}

QRectF VTRLFilenameTextFieldCell::textRectForFrame(const QRectF& frame) const
{
    const VTRLAttributedTitle text = textAttributes();
    // An empty name is measured by its font, so the rectangle keeps a line's height.
    const qreal height = text.text.isEmpty() ? QFontMetricsF(text.font).height()
                                             : KitStyle::boundingSize(text.text, text.font, QSizeF(1e6, 1e6),
                                                                      KitStyle::LineBreakMode::Clip)
                                                   .height();
    // In a frame of 200 by 20 at (0, 0), a name 14 high starts at x = 20 + 2 = 22 and y = 10 − 7 =
    // 3 and may be 200 − 20 − 2 = 178 wide.
    return QRectF(frame.x() + frame.height() + kTextGap, frame.y() + frame.height() / 2 - height / 2,
                  frame.width() - frame.height() - kTextGap, height);
}

QRectF VTRLFilenameTextFieldCell::expansionFrameWithFrame(const QRectF&) const
{
    return {};
}

void VTRLFilenameTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                              const VTRLCellContext& context)
{
    const QImage icon = displayedIcon();
    if (!icon.isNull())
        KitImages::drawImageWithShadow(painter, icon, iconRectForFrame(frame));
    const VTRLAttributedTitle text = textAttributes(context);
    KitStyle::drawString(painter, text.text, textRectForFrame(frame), text.font, text.color, lineBreakMode(),
                         Qt::AlignLeft | Qt::AlignTop);
}
