#pragma once

#include <QVariant>

#include <memory>
#include <optional>

class QMenu;
class VTRLOutlineView;
class VTRLTableCellView;
class VTRLTableColumn;

// What an outline asks of its delegate. Every operation is optional: its default answers
// what a delegate that does not implement it answers. Held weakly by the outline: the
// object implementing this must be a QObject.
class VTRLOutlineViewDelegate
{
public:
    virtual ~VTRLOutlineViewDelegate() = default;

    // Whether the row (−1 below the last row) opens a context menu; yes by default.
    virtual bool outlineViewShouldOpenMenuForRow(VTRLOutlineView*, int) { return true; }
    // The row's menu; none by default, when the outline's own menu opens. A menu without a
    // parent belongs to the outline from then on and is deleted once it has closed.
    virtual QMenu* outlineViewMenuForRow(VTRLOutlineView*, int) { return nullptr; }
    // The cell view of an item's column; the outline keeps it. None by default: the
    // outline draws the cell's text.
    virtual std::unique_ptr<VTRLTableCellView>
    outlineViewViewForTableColumnItem(VTRLOutlineView*, VTRLTableColumn*, const QVariant&)
    {
        return nullptr;
    }
    // Whether the user may select the item; yes by default.
    virtual bool outlineViewShouldSelectItem(VTRLOutlineView*, const QVariant&) { return true; }
    // The item's row height; none for the outline's row height.
    virtual std::optional<int> outlineViewHeightOfRowByItem(VTRLOutlineView*, const QVariant&)
    {
        return std::nullopt;
    }
    // The selection changed (by the user or in code).
    virtual void outlineViewSelectionDidChange(VTRLOutlineView*) {}
};
