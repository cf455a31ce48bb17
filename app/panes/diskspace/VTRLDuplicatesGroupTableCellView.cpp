#include "app/panes/diskspace/VTRLDuplicatesGroupTableCellView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLFilesizeFormatter.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupStateView.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

constexpr qreal kMargin = 8;
constexpr qreal kIconSide = 32;
constexpr qreal kBadgeSide = 24;
constexpr qreal kLineGap = 2;

std::shared_ptr<VTRLDuplicatesGroup> groupOf(const QVariant& object)
{
    return std::dynamic_pointer_cast<VTRLDuplicatesGroup>(VTRLModelObject::fromVariant(object));
}

QVariant iconOfGroup(const QVariant& object)
{
    const auto group = groupOf(object);
    if (!group || !group->icon())
        return {};
    return VTRLIconValueTransformer::transformedValue(QVariant::fromValue(group->icon()));
}

// "Copies: 3 · 1.2 MB each"
QVariant infoOfGroup(const QVariant& object)
{
    const auto group = groupOf(object);
    if (!group)
        return {};
    const QString size = VTRLFilesizeFormatter::stringForObjectValue(
                             QVariant::fromValue<quint64>(group->filesize().value_or(0)))
                             .value_or(QString());
    return KitStrings::localizedFormat(QStringLiteral("_DUPLICATE_FILES_PANE_GROUP_INFO_"),
                                       {QString::number(group->duplicates().size()), size});
}

} // namespace

VTRLDuplicatesGroupTableCellView::VTRLDuplicatesGroupTableCellView()
{
    setIdentifier(QLatin1String(kIdentifier));
    m_icon = addImageView(QStringLiteral("icon"));
    m_icon->bindValue(QStringLiteral("self"), &iconOfGroup);
    m_type = addTextField(QStringLiteral("type"));
    m_type->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 13));
    m_type->textCell()->setTextColor(KitStyle::textGreyColor());
    m_type->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    m_type->bindValue(QStringLiteral("localizedFiletype"));
    m_info = addTextField(QStringLiteral("info"));
    m_info->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 11));
    m_info->textCell()->setTextColor(KitStyle::secondaryGreyColor());
    m_info->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    m_info->bindValue(QStringLiteral("self"), &infoOfGroup);
    auto state = std::make_unique<VTRLDuplicatesGroupStateView>();
    m_stateView = state.get();
    addElement(std::move(state));
}

VTRLDuplicatesGroupTableCellView::~VTRLDuplicatesGroupTableCellView()
{
    m_stateView->setGroup(nullptr);
}

void VTRLDuplicatesGroupTableCellView::setObjectValue(const QVariant& value)
{
    VTRLTableCellView::setObjectValue(value);
    m_stateView->setGroup(groupOf(value));
}

void VTRLDuplicatesGroupTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    VTRLTableCellView::setBackgroundStyle(style);
    m_stateView->setHighlighted(isRowSelected());
}

void VTRLDuplicatesGroupTableCellView::layoutElements(const QRectF& bounds)
{
    m_icon->setFrame(QRectF(bounds.x() + kMargin, bounds.center().y() - kIconSide / 2, kIconSide, kIconSide));
    m_stateView->setFrame(QRectF(bounds.right() - kMargin - kBadgeSide, bounds.center().y() - kBadgeSide / 2,
                                 kBadgeSide, kBadgeSide));
    const qreal x = m_icon->frame().right() + kMargin;
    const qreal width = std::max<qreal>(0, m_stateView->frame().x() - kMargin - x);
    const qreal typeHeight = QFontMetricsF(m_type->textCell()->font()).height();
    const qreal infoHeight = QFontMetricsF(m_info->textCell()->font()).height();
    const qreal top = bounds.center().y() - (typeHeight + kLineGap + infoHeight) / 2;
    m_type->setFrame(QRectF(x, top, width, typeHeight));
    m_info->setFrame(QRectF(x, top + typeHeight + kLineGap, width, infoHeight));
}

qreal VTRLDuplicatesGroupTableCellView::fittingWidth() const
{
    qreal wanted = 0;
    for (VTRLCellViewElement* field : {m_type, m_info}) {
        field->applyBindings(objectValue());
        const qreal natural =
            field->textCell()->cellSizeForBounds(QRectF(0, 0, 100000, field->frame().height())).width();
        wanted = std::max(wanted, frame().width() + natural - field->frame().width());
    }
    return wanted;
}
