/*
 * Builds, fills and lays out a row of the groups list. The icon and both text lines are bound to
 * the row's whole object and computed by functions that accept any variant and give an empty
 * result when it holds no group. The badge is not bound: setObjectValue() and setBackgroundStyle()
 * pass it the group and the highlight after the base class has had them. fittingWidth() measures
 * the same two text fields against the frames they have at that moment.
 */
#include "app/panes/diskspace/VTRLDuplicatesGroupTableCellView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLFilesizeFormatter.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/panes/common/RepeatedTitles.h"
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
    // The cast gives null for an object of another class, and the callers treat that like an empty
    // row.
    return std::dynamic_pointer_cast<VTRLDuplicatesGroup>(VTRLModelObject::fromVariant(object));
}

QVariant iconOfGroup(const QVariant& object)
{
    const auto group = groupOf(object);
    // A group without an icon yields an empty variant, so the transformer runs only on a real one.
    if (!group || !group->icon())
        return {};
    return VTRLIconValueTransformer::transformedValue(QVariant::fromValue(group->icon()));
}

} // namespace

QString VTRLDuplicatesGroupTableCellView::titleOfGroup(const QVariant& object)
{
    const auto group = groupOf(object);
    if (!group)
        return {};
    const VTRLDuplicatesGroup::Duplicates files = group->duplicates();
    // The list may be empty or start with a null entry; both fall back to the kind.
    if (files.isEmpty() || !files.first())
        return group->localizedFiletype();
    const QString name = files.first()->localizedFilename();
    return name.isEmpty() ? files.first()->filename() : name;
}

// "PNG image · Copies: 3 · 1.2 MB each", or "~/Pictures/Backup · Copies: 3 · 1.2 MB each"
// where the title repeats.
QString VTRLDuplicatesGroupTableCellView::infoOfGroup(const QVariant& object, const RepeatedTitles* titles)
{
    const auto group = groupOf(object);
    if (!group)
        return {};
    const VTRLDuplicatesGroup::Duplicates files = group->duplicates();
    // An unknown size is formatted as 0 rather than left out.
    const QString size = VTRLFilesizeFormatter::stringForObjectValue(
                             QVariant::fromValue<quint64>(group->filesize().value_or(0)))
                             .value_or(QString());
    const QString copies = KitStrings::localizedFormat(QStringLiteral("_DUPLICATE_FILES_PANE_GROUP_INFO_"),
                                                       {QString::number(files.size()), size});
    QString place = group->localizedFiletype();
    // The folder comes from the file that gives the title, so it needs that first file as well as
    // a repeated title. Without titles the kind always stays.
    if (titles && !files.isEmpty() && files.first() && titles->repeatsTitleOf(object))
        place = RepeatedTitles::folderText(files.first()->url());
    // With neither kind nor folder the detail format is skipped, which would otherwise be filled
    // with an empty part.
    if (place.isEmpty())
        return copies;
    return KitStrings::localizedFormat(QStringLiteral("_DUPLICATE_FILES_PANE_GROUP_DETAIL_"),
                                       {place, copies});
}

VTRLDuplicatesGroupTableCellView::VTRLDuplicatesGroupTableCellView(
    std::shared_ptr<const RepeatedTitles> titles)
{
    setIdentifier(QLatin1String(kIdentifier));
    m_icon = addImageView(QStringLiteral("icon"));
    m_icon->bindValue(QStringLiteral("self"), &iconOfGroup);
    m_title = addTextField(QStringLiteral("title"));
    m_title->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 13));
    m_title->textCell()->setTextColor(KitStyle::textGreyColor());
    m_title->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
    m_title->bindValue(QStringLiteral("self"),
                       [](const QVariant& object) { return QVariant(titleOfGroup(object)); });
    m_info = addTextField(QStringLiteral("info"));
    m_info->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 11));
    m_info->textCell()->setTextColor(KitStyle::secondaryGreyColor());
    // The folder may be long: its middle goes first, the size at the end stays.
    m_info->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
    // The binding shares ownership of the titles, so they live at least as long as it does.
    m_info->bindValue(QStringLiteral("self"), [titles = std::move(titles)](const QVariant& object) {
        return QVariant(infoOfGroup(object, titles.get()));
    });
    auto state = std::make_unique<VTRLDuplicatesGroupStateView>();
    // The plain pointer is taken before the move, after which state is empty.
    m_stateView = state.get();
    addElement(std::move(state));
}

VTRLDuplicatesGroupTableCellView::~VTRLDuplicatesGroupTableCellView()
{
    // This body runs before the base class is destroyed, so the badge can still be reached to end
    // its observations and release the group.
    m_stateView->setGroup(nullptr);
}

void VTRLDuplicatesGroupTableCellView::setObjectValue(const QVariant& value)
{
    VTRLTableCellView::setObjectValue(value);
    // A value that is no group clears the badge, so a reused row shows nothing of its former
    // group.
    m_stateView->setGroup(groupOf(value));
}

void VTRLDuplicatesGroupTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    VTRLTableCellView::setBackgroundStyle(style);
    m_stateView->setHighlighted(isRowSelected());
}

void VTRLDuplicatesGroupTableCellView::layoutElements(const QRectF& bounds)
{
    // In bounds of 300 by 44 at (0, 0) the icon takes x 8 to 40 from y 6, and the badge x 268 to
    // 292 from y 10. The text starts at x 48 and is 268 - 8 - 48 = 212 wide.
    m_icon->setFrame(QRectF(bounds.x() + kMargin, bounds.center().y() - kIconSide / 2, kIconSide, kIconSide));
    m_stateView->setFrame(QRectF(bounds.right() - kMargin - kBadgeSide, bounds.center().y() - kBadgeSide / 2,
                                 kBadgeSide, kBadgeSide));
    const qreal x = m_icon->frame().right() + kMargin;
    // In a row too narrow for icon and badge the difference is negative; the text then gets width
    // 0.
    const qreal width = std::max<qreal>(0, m_stateView->frame().x() - kMargin - x);
    const qreal titleHeight = QFontMetricsF(m_title->textCell()->font()).height();
    const qreal infoHeight = QFontMetricsF(m_info->textCell()->font()).height();
    // The two lines are centred as one block: heights 16 and 13 with the gap make 31, so in a row
    // 44 high the title starts at 6.5 and the info at 24.5.
    const qreal top = bounds.center().y() - (titleHeight + kLineGap + infoHeight) / 2;
    m_title->setFrame(QRectF(x, top, width, titleHeight));
    m_info->setFrame(QRectF(x, top + titleHeight + kLineGap, width, infoHeight));
}

qreal VTRLDuplicatesGroupTableCellView::fittingWidth() const
{
    qreal wanted = 0;
    for (VTRLCellViewElement* field : {m_title, m_info}) {
        // The text is brought up to date with the current object before it is measured.
        field->applyBindings(objectValue());
        const qreal natural =
            field->textCell()->cellSizeForBounds(QRectF(0, 0, 100000, field->frame().height())).width();
        // What is not text keeps its width: a cell 300 wide with a field of 212 whose text needs
        // 260 wants 348. A text of 100 wants only 188, so the result can be less than the present
        // width.
        wanted = std::max(wanted, frame().width() + natural - field->frame().width());
    }
    return wanted;
}
