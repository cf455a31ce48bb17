/*
 * Draws the small badge at the right of a group row and keeps it up to date. setGroup() swaps the
 * observed group, and setHighlighted() changes the colour; both ask the owning cell view to redraw
 * rather than paint themselves. paint() then works everything out afresh from badge() and
 * drawingColor(), so no drawn state is kept that could go stale.
 */
#include "app/panes/diskspace/VTRLDuplicatesGroupStateView.h"

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/svg/SVGData.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

const QString kCheckMark = QString(QChar(0x2713));

} // namespace

VTRLDuplicatesGroupStateView::VTRLDuplicatesGroupStateView()
    : VTRLCellViewElement(Kind::Custom, QStringLiteral("stateView")),
      m_viewedSVG(SVGData::svgNamed(QStringLiteral("DuplicatesGroupViewed.svg")))
{}

VTRLDuplicatesGroupStateView::~VTRLDuplicatesGroupStateView() = default;

void VTRLDuplicatesGroupStateView::setGroup(const std::shared_ptr<VTRLDuplicatesGroup>& group)
{
    // The same group keeps its observations, so setting a row's value again costs no new
    // subscription and no repaint.
    if (group == m_group)
        return;
    // Both observations of the old group end before m_group lets go of it; with a null group they
    // stay empty.
    m_deletedObservation.reset();
    m_viewedObservation.reset();
    m_group = group;
    if (group) {
        // The cell view outlives neither the element nor these observations.
        const auto repaint = [this](const QString&) {
            // The cell view is looked up when a change arrives, not captured, and may be null.
            if (VTRLTableCellView* view = cellView())
                view->setNeedsDisplay();
        };
        m_deletedObservation = VTRLModelObservation(group, QStringLiteral("duplicatesWereDeleted"), repaint,
                                                    VTRLModelObject::ObserverDelivery::MainThread);
        m_viewedObservation = VTRLModelObservation(group, QStringLiteral("viewed"), repaint,
                                                   VTRLModelObject::ObserverDelivery::MainThread);
    }
    if (VTRLTableCellView* view = cellView())
        view->setNeedsDisplay();
}

void VTRLDuplicatesGroupStateView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    if (VTRLTableCellView* view = cellView())
        view->setNeedsDisplay();
}

VTRLDuplicatesGroupStateView::Badge VTRLDuplicatesGroupStateView::badge() const
{
    if (!m_group)
        return Badge::None;
    // Deletion is tested first, so a group that was both viewed and cleaned shows the check mark.
    if (m_group->duplicatesWereDeleted())
        return Badge::Deleted;
    return m_group->viewed() ? Badge::Viewed : Badge::None;
}

QColor VTRLDuplicatesGroupStateView::drawingColor() const
{
    return m_highlighted ? QColor(Qt::white) : KitStyle::textGreyColor();
}

QPointF VTRLDuplicatesGroupStateView::checkMarkOrigin(const QRectF& frame, const QSizeF& markSize)
{
    // A mark of 15 by 29 in a 24 by 24 frame at (0, 0) gives 4.5 and -2.5, rounded away from zero
    // to (5, -3): a mark taller than the frame starts above it.
    return QPointF(std::round(frame.x() + (frame.width() - markSize.width()) / 2),
                   std::round(frame.y() + (frame.height() - markSize.height()) / 2));
}

void VTRLDuplicatesGroupStateView::paint(QPainter& painter, const VTRLCellContext& context)
{
    Q_UNUSED(context)
    const QColor color = drawingColor();
    switch (badge()) {
    case Badge::None:
        return;
    case Badge::Deleted: {
        const QFont font = KitStyle::font(QLatin1String(kCheckMarkFont), kCheckMarkPoints);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(kCheckMark), metrics.height());
        const QPointF origin = checkMarkOrigin(frame(), size);
        painter.save();
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(origin, size), Qt::AlignCenter, kCheckMark);
        painter.restore();
        return;
    }
    case Badge::Viewed:
        if (!m_viewedSVG)
            return;
        // The colour is set at each paint, because the highlight may have changed since the last
        // one.
        m_viewedSVG->setMainColor(color);
        drawSVGInRect(painter, *m_viewedSVG, frame());
        return;
    }
}
