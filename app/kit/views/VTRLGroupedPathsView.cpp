/*
 * Lays out, paints and hit tests groups of paths from one set of static geometry functions, so
 * that what is drawn and what can be clicked stay in step. The data source supplies the groups,
 * their path counts go through groupRects and contentRects, and the resulting rows are split into
 * icon, text and two buttons. A press stores its target in m_eventTarget, moves only toggle that
 * target's mouseOver flag, and a release clears it and then calls the delegate if it lands on the
 * same button. No layout is cached, so a change of metrics or groups needs only a reload().
 */
#include "app/kit/views/VTRLGroupedPathsView.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/kit/views/VTRLGroupedPathsViewDataSource.h"
#include "app/kit/views/VTRLGroupedPathsViewDelegate.h"
#include "app/svg/SVGData.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Taken off at both sides, so a row is 8 narrower than the view.
constexpr qreal kRowInset = 4.0;
constexpr qreal kTextGap = 4.0;
constexpr double kTitlePoints = 16.0;
constexpr double kContentPoints = 12.0;
// Also the grey of the path text, so a change here affects more than the pressed button.
constexpr qreal kPressedWhite = 0.5;
constexpr qreal kButtonWhite = 0.25;
// A box for measuring text, large enough that ordinary titles and paths report their full size
// instead of a shortened one.
constexpr QSizeF kUnlimited{100000, 100000};

QFont titleFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kTitlePoints);
}

QFont contentFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kContentPoints);
}

QColor white(qreal w)
{
    return QColor::fromRgbF(float(w), float(w), float(w));
}

// The text a row shows: the item's display path (its own path when it has none).
QString displayedPath(const VTRLPathPtr& path)
{
    // path() drops the scheme and decodes percent escapes, so a file URL with "%20" in it shows a
    // plain space.
    const QUrl url = path->localizedURL().isEmpty() ? path->url() : path->localizedURL();
    return url.path();
}

} // namespace

// ---- Layout ---------------------------------------------------------------------------------

QList<QRectF> VTRLGroupedPathsView::contentRects(const Metrics& metrics, qreal width, qsizetype pathCount,
                                                 qreal y0)
{
    // Index 0 is the header and path i sits at index i + 1, an offset that the callers undo with
    // row - 1. The header is present even for a group without paths.
    QList<QRectF> rects;
    rects.reserve(pathCount + 1);
    rects.append(QRectF(0, y0, width, metrics.headerHeight));
    qreal y = y0 + metrics.headerHeight;
    // The spacing is part of the row, so rows touch and no gap lies between them. With the default
    // metrics and y0 = 0 the header takes 0 to 20, the first row 20 to 48 and the second 48 to 76.
    const qreal rowHeight = metrics.pathSpacing + metrics.pathHeight;
    for (qsizetype i = 0; i < pathCount; ++i) {
        rects.append(QRectF(kRowInset, y, width - 2 * kRowInset, rowHeight));
        y += rowHeight;
    }
    return rects;
}

QList<QRectF> VTRLGroupedPathsView::groupRects(const Metrics& metrics, qreal width,
                                               const QList<qsizetype>& pathCounts)
{
    QList<QRectF> rects;
    rects.reserve(pathCounts.size());
    qreal y = 0;
    for (qsizetype count : pathCounts) {
        // Must stay equal to the sum of the heights contentRects hands out, or rows would spill
        // out of their group and miss painting and clicks. By default two paths give 20 + 2 * 28 =
        // 76, and the next group starts at 76 + 16 = 92.
        const qreal height = metrics.headerHeight + count * (metrics.pathSpacing + metrics.pathHeight);
        rects.append(QRectF(kRowInset, y, width - 2 * kRowInset, height));
        y += height + metrics.groupSpacing;
    }
    return rects;
}

qreal VTRLGroupedPathsView::requiredHeight(const Metrics& metrics, const QList<qsizetype>& pathCounts)
{
    // Width 0 will do, because only the vertical extent is read. Path counts of 2 and 1 give 92 +
    // 20 + 28 = 140; no spacing follows the last group.
    const QList<QRectF> rects = groupRects(metrics, 0, pathCounts);
    return rects.isEmpty() ? 0 : rects.last().bottom();
}

VTRLGroupedPathsView::ButtonRects VTRLGroupedPathsView::buttonRects(const Metrics& metrics, const QRectF& row)
{
    const QSizeF size = metrics.buttonSize;
    // The squares hang from the row's top and are not centred in it: a default row is 28 high and
    // a button 20. In a view 200 wide the row ends at 196, so reveal covers x 177 to 195 and
    // delete 157 to 175 after the inset, with a strip of 2 between them that belongs to neither.
    const QRectF reveal(QPointF(row.right() - size.width(), row.top()), size);
    const QRectF remove = reveal.translated(-size.width(), 0);
    return {reveal.adjusted(1, 1, -1, -1), remove.adjusted(1, 1, -1, -1)};
}

QRectF VTRLGroupedPathsView::iconRect(const QRectF& row)
{
    // The side follows the row's height, so a default row of 28 gets an icon 26 square.
    return QRectF(row.x(), row.y(), row.height(), row.height()).adjusted(1, 1, -1, -1);
}

QRectF VTRLGroupedPathsView::textRect(const QRectF& row, const ButtonRects& buttons, qreal textHeight)
{
    const QRectF icon = iconRect(row);
    const qreal x = icon.right() + kTextGap;
    // Measured to whichever button lies further left, so the order of the buttons may change
    // without touching this. In a view 200 wide the text runs from 35 to 153.
    const qreal width = std::min(buttons.reveal.x(), buttons.remove.x()) - x - kTextGap;
    // A view too narrow for icon and buttons would give a negative width; 0 leaves an empty
    // rectangle instead.
    return QRectF(x, row.y() + (row.height() - textHeight) * 0.5, std::max<qreal>(width, 0), textHeight);
}

VTRLEventTarget VTRLGroupedPathsView::targetAt(const Metrics& metrics, qreal width,
                                               const QList<qsizetype>& pathCounts, const QPointF& point)
{
    const QList<QRectF> groups = groupRects(metrics, width, pathCounts);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (!groups[g].contains(point))
            continue;
        const QList<QRectF> content = contentRects(metrics, width, pathCounts[g], groups[g].y());
        // Starts at 1 to skip the header. QRectF::contains counts the edges as inside, so a point
        // exactly on the line between two rows goes to the upper one.
        for (qsizetype row = 1; row < content.size(); ++row) {
            if (!content[row].contains(point))
                continue;
            const ButtonRects buttons = buttonRects(metrics, content[row]);
            if (buttons.reveal.contains(point))
                return {g, row - 1, VTRLEventTarget::kReveal, true};
            if (buttons.remove.contains(point))
                return {g, row - 1, VTRLEventTarget::kDelete, true};
            // The point is in this row but on no button, and no later row needs a look.
            return {};
        }
    }
    return {};
}

std::pair<qreal, qreal> VTRLGroupedPathsView::buttonWhites(const VTRLEventTarget& target, qint64 groupIndex,
                                                           qint64 pathIndex)
{
    // Both indexes have to match, since every group has a row 0. With the pointer dragged off the
    // pressed button the target is kept but mouseOver is false, which brings back the resting
    // grey.
    if (target.groupIndex != groupIndex || target.pathIndex != pathIndex || !target.mouseOver)
        return {kButtonWhite, kButtonWhite};
    if (target.button == VTRLEventTarget::kReveal)
        return {kPressedWhite, kButtonWhite};
    if (target.button == VTRLEventTarget::kDelete)
        return {kButtonWhite, kPressedWhite};
    return {kButtonWhite, kButtonWhite};
}

// ---- The view -------------------------------------------------------------------------------

VTRLGroupedPathsView::VTRLGroupedPathsView(QWidget* parent)
    : QWidget(parent), m_revealImage(SVGData::svgNamed(QStringLiteral("RoundedMagnifierIcon.svg"))),
      m_deleteImage(SVGData::svgNamed(QStringLiteral("RoundedDeleteIcon.svg")))
{
    // Moves also arrive with no mouse button held; m_eventTarget is then empty, matches no button,
    // and causes no repaint.
    setMouseTracking(true);
}

VTRLGroupedPathsView::~VTRLGroupedPathsView() = default;

void VTRLGroupedPathsView::setDataSource(QObject* dataSource)
{
    // Neither repaints nor resizes; a reload() has to follow for the new source's groups to show
    // at the right height.
    m_dataSource = dataSource;
}

VTRLGroupedPathsView::Metrics VTRLGroupedPathsView::metrics() const
{
    // Collected through the virtuals, so an override in a subclass reaches painting, hit testing
    // and the required height alike.
    return {headerHeight(), pathHeight(), groupSpacing(), pathSpacing(), buttonSize()};
}

quint64 VTRLGroupedPathsView::numberOfPathGroups() const
{
    // The interface is not a QObject, so the weak pointer holds the object and the cast finds the
    // interface in it. A source that was destroyed, never set or does not implement it gives no
    // groups.
    auto* source = dynamic_cast<VTRLGroupedPathsViewDataSource*>(m_dataSource.data());
    return source ? source->numberOfGroupsInGroupedPathsView(const_cast<VTRLGroupedPathsView*>(this)) : 0;
}

VTRLPathGroupPtr VTRLGroupedPathsView::pathGroupAtIndex(quint64 index) const
{
    auto* source = dynamic_cast<VTRLGroupedPathsViewDataSource*>(m_dataSource.data());
    return source ? source->groupedPathsViewGroupAtIndex(const_cast<VTRLGroupedPathsView*>(this), index)
                  : nullptr;
}

qsizetype VTRLGroupedPathsView::numberOfPathsInGroup(const VTRLPathGroupPtr& group)
{
    return group ? group->paths().size() : 0;
}

VTRLPathPtr VTRLGroupedPathsView::pathAtIndexInGroup(qsizetype index, const VTRLPathGroupPtr& group)
{
    if (!group || index < 0 || index >= group->paths().size())
        return nullptr;
    return group->paths().at(index);
}

VTRLPathGroupPtr VTRLGroupedPathsView::pathGroupOfPath(const VTRLPathPtr& path) const
{
    const quint64 count = numberOfPathGroups();
    for (quint64 i = 0; i < count; ++i) {
        // Asks the data source for each group in turn, so the cost grows with the paths of all
        // groups up to the match.
        VTRLPathGroupPtr group = pathGroupAtIndex(i);
        if (indexOfPathInGroup(path, group) != kNotFound)
            return group;
    }
    return nullptr;
}

qsizetype VTRLGroupedPathsView::indexOfPathInGroup(const VTRLPathPtr& path, const VTRLPathGroupPtr& group)
{
    if (!group)
        return kNotFound;
    const QList<VTRLPathPtr>& paths = group->paths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // Null entries are compared apart, so that isEqual is never called on one; a null path
        // matches the first null entry.
        if (paths[i] ? paths[i]->isEqual(path) : !path)
            return i;
    }
    return kNotFound;
}

qsizetype VTRLGroupedPathsView::indexOfPathInGroup(const VTRLPathPtr& path) const
{
    // Gives the row within the first group that holds the path, not which group that was. If no
    // group does, the null group passed on yields kNotFound.
    return indexOfPathInGroup(path, pathGroupOfPath(path));
}

qreal VTRLGroupedPathsView::pathsHeightOfGroup(const VTRLPathGroupPtr& group) const
{
    // Leaves out the header and the spacing inside each row: three default paths give 78, while
    // their laid out rows take 84.
    return numberOfPathsInGroup(group) * pathHeight();
}

qreal VTRLGroupedPathsView::requiredHeight() const
{
    return requiredHeight(metrics(), pathCounts());
}

void VTRLGroupedPathsView::reload()
{
    // A scroll area's document is a child of its viewport, not of the area itself, hence the two
    // steps up. The comparison below rules out a view that merely sits in some other child of a
    // scroll area.
    QWidget* viewport = parentWidget();
    auto* scrollArea = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    if (scrollArea && scrollArea->viewport() == viewport) {
        // Rounded up so that a fractional metric cannot cut off the last row. Filling at least the
        // viewport keeps the white background complete when there are few groups: needing 140 in a
        // viewport 300 high gives 300.
        const int height = int(std::ceil(std::max<qreal>(requiredHeight(), viewport->height())));
        resize(width(), height);
    }
    // Needed even after the resize, because groups can change without changing the height.
    update();
}

QList<qsizetype> VTRLGroupedPathsView::pathCounts() const
{
    QList<qsizetype> counts;
    const quint64 count = numberOfPathGroups();
    for (quint64 i = 0; i < count; ++i)
        counts.append(numberOfPathsInGroup(pathGroupAtIndex(i)));
    return counts;
}

VTRLEventTarget VTRLGroupedPathsView::targetOfPoint(const QPointF& point) const
{
    return targetAt(metrics(), width(), pathCounts(), point);
}

// ---- Drawing --------------------------------------------------------------------------------

void VTRLGroupedPathsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF dirty = event->rect();
    const quint64 count = numberOfPathGroups();
    // Each group is fetched once per paint and kept, so the rectangles and the rows drawn in them
    // come from the same objects.
    QList<VTRLPathGroupPtr> groups;
    QList<qsizetype> counts;
    for (quint64 i = 0; i < count; ++i) {
        groups.append(pathGroupAtIndex(i));
        counts.append(numberOfPathsInGroup(groups.last()));
    }
    const QList<QRectF> rects = groupRects(metrics(), width(), counts);
    for (qsizetype g = 0; g < rects.size(); ++g) {
        if (rects[g].intersects(dirty))
            drawPathGroup(painter, g, groups[g], rects[g], dirty);
    }
}

void VTRLGroupedPathsView::drawPathGroup(QPainter& painter, qint64 groupIndex, const VTRLPathGroupPtr& group,
                                         const QRectF& rect, const QRectF& dirty)
{
    const QList<QRectF> content = contentRects(metrics(), width(), numberOfPathsInGroup(group), rect.y());
    // content[0] exists for any group, null ones included, since contentRects starts with the
    // header.
    if (content[0].intersects(dirty))
        drawHeader(painter, group, content[0]);
    for (qsizetype row = 1; row < content.size(); ++row) {
        if (content[row].intersects(dirty))
            drawPath(painter, row - 1, groupIndex, pathAtIndexInGroup(row - 1, group), content[row]);
    }
}

void VTRLGroupedPathsView::drawHeader(QPainter& painter, const VTRLPathGroupPtr& group, const QRectF& rect)
{
    const QString title = group ? group->label() : QString();
    // An untitled group still keeps its header's height, as the layout does not look at titles.
    if (title.isEmpty())
        return;
    const QFont font = titleFont();
    const QSizeF size =
        KitStyle::boundingSize(title, font, kUnlimited, KitStyle::LineBreakMode::TruncateMiddle);
    // At its own size, centred; a title wider than the header is shortened in its middle.
    const qreal width = std::min(size.width(), rect.width());
    const QRectF titleRect(rect.x() + (rect.width() - width) * 0.5,
                           rect.y() + (rect.height() - size.height()) * 0.5, width, size.height());
    KitStyle::drawString(painter, title, titleRect, font, KitStyle::textGreyColor(),
                         KitStyle::LineBreakMode::TruncateMiddle);
}

void VTRLGroupedPathsView::drawPath(QPainter& painter, qint64 pathIndex, qint64 groupIndex,
                                    const VTRLPathPtr& path, const QRectF& row)
{
    const ButtonRects buttons = buttonRects(metrics(), row);
    const auto [revealWhite, deleteWhite] = buttonWhites(m_eventTarget, groupIndex, pathIndex);
    // The two documents serve every row: each row recolours them before it draws.
    if (m_revealImage) {
        m_revealImage->setMainColor(white(revealWhite));
        drawSVGInRect(painter, *m_revealImage, buttons.reveal);
    }
    if (m_deleteImage) {
        m_deleteImage->setMainColor(white(deleteWhite));
        drawSVGInRect(painter, *m_deleteImage, buttons.remove);
    }
    // A null entry keeps its row and its buttons but shows no icon or text; a click on it ends in
    // mouseReleaseEvent without a call.
    if (!path)
        return;
    const QImage icon =
        VTRLIconValueTransformer::transformedValue(VTRLModelObject::variant(path)).value<QImage>();
    if (!icon.isNull()) {
        // Source-over: on the opaque white background it gives what source-atop would.
        painter.save();
        // The icon is scaled to the square, whatever its own size; the save and restore keep this
        // hint from the drawing that follows.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(iconRect(row), icon);
        painter.restore();
    }
    const QString text = displayedPath(path);
    const QFont font = contentFont();
    const qreal textHeight =
        KitStyle::boundingSize(text, font, kUnlimited, KitStyle::LineBreakMode::TruncateMiddle).height();
    KitStyle::drawString(painter, text, textRect(row, buttons, textHeight), font, white(kPressedWhite),
                         KitStyle::LineBreakMode::TruncateMiddle);
}

// ---- Mouse tracking -------------------------------------------------------------------------

void VTRLGroupedPathsView::mousePressEvent(QMouseEvent* event)
{
    // A press beside the buttons stores the empty target, which isSameButton never matches, so the
    // release that follows clicks nothing.
    m_eventTarget = targetOfPoint(event->position());
    update();
    // Taken, so that the drag and the release come here.
    event->accept();
}

void VTRLGroupedPathsView::mouseMoveEvent(QMouseEvent* event)
{
    // Compared with the button first pressed: dragging onto another button highlights nothing, and
    // coming back highlights the first one again.
    const bool over = targetOfPoint(event->position()).isSameButton(m_eventTarget);
    if (over != m_eventTarget.mouseOver) {
        m_eventTarget.mouseOver = over;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void VTRLGroupedPathsView::mouseReleaseEvent(QMouseEvent* event)
{
    const VTRLEventTarget pressed = m_eventTarget;
    // Cleared before the early returns and the delegate call, so that no button stays pressed
    // whichever way this ends, or while the delegate works.
    m_eventTarget = VTRLEventTarget();
    update();
    if (!targetOfPoint(event->position()).isSameButton(pressed))
        return;
    // The groups may have changed since the press: indexes that no longer lie in the data
    // click nothing.
    if (quint64(pressed.groupIndex) >= numberOfPathGroups())
        return;
    // The cast cannot wrap around, because isSameButton has already required an index of 0 or
    // more.
    const VTRLPathGroupPtr group = pathGroupAtIndex(quint64(pressed.groupIndex));
    const VTRLPathPtr path = pathAtIndexInGroup(pressed.pathIndex, group);
    auto* delegate = dynamic_cast<VTRLGroupedPathsViewDelegate*>(m_delegate.data());
    if (!path || !delegate)
        return;
    if (pressed.button == VTRLEventTarget::kReveal)
        delegate->groupedPathsViewRevealPath(this, path);
    else if (pressed.button == VTRLEventTarget::kDelete)
        delegate->groupedPathsViewDeletePathFromGroup(this, path, group);
}
