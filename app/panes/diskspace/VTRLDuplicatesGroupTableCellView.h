#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

class VTRLDuplicatesGroupStateView;

// A row of the groups list: the group's icon, its kind, the number of its files and their
// size, and the state badge at the right, which gets the group and is highlighted while
// the row is selected.
class VTRLDuplicatesGroupTableCellView : public VTRLTableCellView
{
public:
    static constexpr char kIdentifier[] = "DuplicatesGroupTableCellView";
    static constexpr int kRowHeight = 44;

    VTRLDuplicatesGroupTableCellView();
    ~VTRLDuplicatesGroupTableCellView() override;

    VTRLDuplicatesGroupStateView* stateView() const { return m_stateView; }
    VTRLCellViewElement* typeField() const { return m_type; }
    VTRLCellViewElement* infoField() const { return m_info; }

    void setObjectValue(const QVariant& value) override;
    void setBackgroundStyle(BackgroundStyle style) override;
    void layoutElements(const QRectF& bounds) override;

    // The width the cell wants so that every text field shows whole: the cell's width plus,
    // for each field, its natural width for its height less its width now (the largest).
    qreal fittingWidth() const;

private:
    VTRLCellViewElement* m_icon = nullptr;
    VTRLCellViewElement* m_type = nullptr;
    VTRLCellViewElement* m_info = nullptr;
    VTRLDuplicatesGroupStateView* m_stateView = nullptr;
};
