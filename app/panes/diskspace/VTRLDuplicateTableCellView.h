#pragma once

#include "app/kit/cells/VTRLPathTableCellView.h"

// A row of the files list: the check box that marks the file for deletion (bound to the
// file's "selected", set before the box's action runs) and the file's path.
class VTRLDuplicateTableCellView : public VTRLPathTableCellView
{
public:
    static constexpr char kIdentifier[] = "DuplicateTableCellView";
    // The box's frame: 16 points are too small to hit.
    static constexpr qreal kCheckBoxSide = 24;

    VTRLDuplicateTableCellView();

    VTRLCellViewElement* checkBox() const { return m_checkBox; }
    VTRLCellViewElement* pathField() const { return m_path; }

    void layoutElements(const QRectF& bounds) override;

private:
    VTRLCellViewElement* m_checkBox = nullptr;
    VTRLCellViewElement* m_path = nullptr;
};
