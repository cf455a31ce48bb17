#pragma once

#include "app/kit/cells/VTRLTableCellView.h"

#include <QRectF>
#include <QSizeF>

class VTRLCellViewElement;
class VTRLLightButtonCell;

// The last row of a container's parts: one light button that deletes the whole
// container, kept centred at its natural size whatever the row's width.
class VTRLDeleteButtonTableCellView : public VTRLTableCellView
{
public:
    static constexpr double kTitlePoints = 16;

    // The button's frame in bounds of a row: centred horizontally at the cell's size,
    // x = round(bounds x + bounds width × 0.5 − cell width × 0.5), at the given y.
    static QRectF deleteButtonFrame(const QRectF& bounds, const QSizeF& cellSize, qreal y);

    VTRLDeleteButtonTableCellView();

    VTRLCellViewElement* deleteButton() const { return m_deleteButton; }
    VTRLLightButtonCell* deleteButtonCell() const;

    // Centres the button once more (a new size of the row); its y stays where the row
    // put it, centred vertically.
    void layoutElements(const QRectF& bounds) override;

private:
    VTRLCellViewElement* m_deleteButton;
};
