/*
 * Lays out and paints a row for the path in the object value. drawWithFrame takes its rectangles
 * from layoutForFrame, which measures the same attributed strings that are then painted. The
 * context affects colours, not sizes, so titleRectForBounds can measure the name without one.
 * supplementString decides whether there is a size line: when it is empty, the name stays centred
 * alone.
 */
#include "app/kit/cells/VTRLPathCell.h"

#include "app/kit/bindings/VTRLFilesizeFormatter.h"
#include "core/icons/VTRLIcon.h"
#include "core/model/VTRLContainer.h"

namespace {

// The gap left of the icon, between the icon and the name, and at the right edge.
constexpr qreal kMargin = 4.0;
// The space between the name and the size line.
constexpr qreal kLineGap = 2.0;

QSizeF unboundedSize(const VTRLAttributedTitle& text)
{
    // The huge box keeps the bounds out of the measurement; callers cut the width themselves.
    return KitStyle::boundingSize(text.text, text.font, QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip);
}

} // namespace

VTRLPathCell::VTRLPathCell() = default;

void VTRLPathCell::setSupplementInfo(int info)
{
    m_supplementInfo = info;
    updateControlView();
}

std::shared_ptr<VTRLPath> VTRLPathCell::path() const
{
    return std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(objectValue()));
}

bool VTRLPathCell::drawsHighlighted(const VTRLCellContext& context) const
{
    return isHighlighted() || context.rowSelected;
}

VTRLAttributedTitle VTRLPathCell::attributedFilename(const VTRLCellContext& context) const
{
    const std::shared_ptr<VTRLPath> path = this->path();
    if (!path)
        return {};
    // A container arrives here as a path, so it has to be picked out before the general case.
    const auto* container = dynamic_cast<const VTRLContainer*>(path.get());
    const QString name = container ? container->name() : path->localizedFilename();
    if (name.isEmpty())
        return {};
    // A copy is resized, so the cell's own font keeps its size.
    QFont face = font();
    face.setPixelSize(16);
    return {name, face,
            drawsHighlighted(context) ? KitStyle::controlHighlightColor() : KitStyle::textGreyColor()};
}

QString VTRLPathCell::supplementString() const
{
    const std::shared_ptr<VTRLPath> path = this->path();
    if (m_supplementInfo != kFilesizeSupplement || !path)
        return {};
    const std::optional<quint64> size = path->filesize();
    // An unknown size gives no line, while a size of 0 is a value and goes to the formatter.
    if (!size)
        return {};
    return VTRLFilesizeFormatter::stringForObjectValue(QVariant::fromValue(*size)).value_or(QString());
}

VTRLAttributedTitle VTRLPathCell::attributedSupplementString(const VTRLCellContext& context) const
{
    const QString text = supplementString();
    if (text.isEmpty())
        return {};
    QFont face = font();
    face.setPixelSize(12);
    return {text, face,
            drawsHighlighted(context) ? KitStyle::controlHighlightColor() : KitStyle::secondaryGreyColor()};
}

QRectF VTRLPathCell::imageRectForBounds(const QRectF& bounds) const
{
    return QRectF(bounds.x() + kMargin, bounds.y(), bounds.height(), bounds.height());
}

QRectF VTRLPathCell::titleRectForBounds(const QRectF& bounds) const
{
    const QRectF image = imageRectForBounds(bounds);
    const QSizeF size = unboundedSize(attributedFilename());
    const qreal x = image.right() + kMargin;
    const qreal limit = bounds.right() - kMargin;
    // With bounds of 200 by 32 at (0, 0), x is 4 + 32 + 4 = 40 and the limit 196: a name 150 wide
    // ends at 190 and keeps its width, one 180 wide would end at 220 and is cut to 156.
    const qreal width = x + size.width() > limit ? limit - x : size.width();
    return QRectF(x, bounds.y() + bounds.height() / 2 - size.height() / 2, width, size.height());
}

QSizeF VTRLPathCell::cellSizeForBounds(const QRectF& bounds) const
{
    return QSizeF(titleRectForBounds(bounds).right() + kMargin, bounds.height());
}

VTRLPathCell::Layout VTRLPathCell::layoutForFrame(const QRectF& frame, const VTRLCellContext& context) const
{
    Layout layout{imageRectForBounds(frame), titleRectForBounds(frame), QRectF()};
    const VTRLAttributedTitle supplement = attributedSupplementString(context);
    if (supplement.text.isEmpty())
        return layout;
    const QSizeF size = unboundedSize(supplement);
    QRectF rect(layout.title.x(), 0, size.width(), size.height());
    if (rect.right() > frame.right() - kMargin)
        rect.setWidth(frame.right() - layout.title.x() - kMargin);
    layout.title.translate(0, -(size.height() + kLineGap) / 2);
    rect.moveTop(layout.title.bottom() + kLineGap);
    layout.supplement = rect;
    return layout;
}

void VTRLPathCell::drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context)
{
    const std::shared_ptr<VTRLPath> path = this->path();
    if (!path)
        return;
    const Layout layout = layoutForFrame(frame, context);
    const KitStyle::LineBreakMode mode = lineBreakMode();
    // The rectangles are already placed vertically, so just the horizontal part of the cell's
    // alignment is kept.
    const Qt::Alignment align = (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    if (!layout.supplement.isEmpty()) {
        const VTRLAttributedTitle supplement = attributedSupplementString(context);
        KitStyle::drawString(painter, supplement.text, layout.supplement, supplement.font, supplement.color,
                             mode, align);
    }
    // A path without an icon, or with a null image, still gets its name drawn.
    if (const std::shared_ptr<VTRLIcon> icon = path->icon()) {
        const QImage image = icon->image();
        if (!image.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(layout.image, image);
            painter.restore();
        }
    }
    const VTRLAttributedTitle name = attributedFilename(context);
    KitStyle::drawString(painter, name.text, layout.title, name.font, name.color, mode, align);
}
