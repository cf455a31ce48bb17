#pragma once

#include "app/kit/cells/VTRLCellViewElement.h"

#include "core/model/VTRLModelObservation.h"

#include <QColor>

#include <memory>

class SVGData;
class VTRLDuplicatesGroup;

// The badge of a group row: a check mark once files of the group were deleted, else the
// viewed mark once the group was looked at, else nothing; white while the row is
// selected (highlighted), white 0.25 otherwise. It observes the group's
// "duplicatesWereDeleted" and "viewed" and repaints its row when either changes, so an
// unselected row follows too. Main thread.
class VTRLDuplicatesGroupStateView : public VTRLCellViewElement
{
public:
    // The check mark's font and size.
    static constexpr char kCheckMarkFont[] = "Helvetica Neue Light";
    static constexpr double kCheckMarkPoints = 24;

    enum class Badge
    {
        None,
        Viewed,
        Deleted,
    };

    VTRLDuplicatesGroupStateView();
    ~VTRLDuplicatesGroupStateView() override;

    std::shared_ptr<VTRLDuplicatesGroup> group() const { return m_group; }
    // Observes the group instead of the one before (none for null) and repaints.
    void setGroup(const std::shared_ptr<VTRLDuplicatesGroup>& group);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // What the badge shows now, and in which colour.
    Badge badge() const;
    QColor drawingColor() const;
    // The check mark's top-left for its size, centred in the frame, both coordinates rounded.
    static QPointF checkMarkOrigin(const QRectF& frame, const QSizeF& markSize);

    void paint(QPainter& painter, const VTRLCellContext& context) override;

private:
    std::shared_ptr<VTRLDuplicatesGroup> m_group;
    VTRLModelObservation m_deletedObservation;
    VTRLModelObservation m_viewedObservation;
    std::shared_ptr<SVGData> m_viewedSVG;
    bool m_highlighted = false;
};
