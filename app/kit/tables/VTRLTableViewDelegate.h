#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <Qt>

#include <memory>
#include <optional>

class QMenu;
class VTRLTableCellView;
class VTRLTableColumn;
class VTRLTableView;

// What a table asks of its delegate. Every operation is optional: its default answers
// what a delegate that does not implement it answers. Held weakly by the table: the
// object implementing this must be a QObject.
class VTRLTableViewDelegate
{
public:
    // Where a drop goes: onto the row, or above it (above the row count: after the last).
    enum class DropOperation
    {
        On,
        Above,
    };

    virtual ~VTRLTableViewDelegate() = default;

    // Whether the row (−1 below the last row) opens a context menu; yes by default.
    virtual bool tableViewShouldOpenMenuForRow(VTRLTableView*, int) { return true; }
    // The row's menu; none by default, when the table's own menu opens. A menu without a
    // parent belongs to the table from then on and is deleted once it has closed.
    virtual QMenu* tableViewMenuForRow(VTRLTableView*, int) { return nullptr; }
    // Scrolls the selection into view after a reload; nothing by default.
    virtual void scrollSelectionToVisibleInTableView(VTRLTableView*) {}

    // The cell view of a row's column (usually one from makeViewWithIdentifier(), filled
    // in); the table keeps it. None by default: the table draws the cell's text.
    virtual std::unique_ptr<VTRLTableCellView> tableViewViewForTableColumnRow(VTRLTableView*,
                                                                              VTRLTableColumn*, int)
    {
        return nullptr;
    }
    // Whether the user may select the row; yes by default.
    virtual bool tableViewShouldSelectRow(VTRLTableView*, int) { return true; }
    // The selection changed (by the user or in code).
    virtual void tableViewSelectionDidChange(VTRLTableView*) {}
    // The row's height; none for the table's row height.
    virtual std::optional<int> tableViewHeightOfRow(VTRLTableView*, int) { return std::nullopt; }
    // The text type select matches in the row; none for the text of the first column.
    virtual std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView*,
                                                                              VTRLTableColumn*, int)
    {
        return std::nullopt;
    }

    // Dragged local files over the table: the action the drop would take (Qt::IgnoreAction
    // refuses it, the default), then, when dropped, whether it was taken.
    virtual Qt::DropAction tableViewValidateDrop(VTRLTableView*, const QList<QUrl>&, int, DropOperation)
    {
        return Qt::IgnoreAction;
    }
    virtual bool tableViewAcceptDrop(VTRLTableView*, const QList<QUrl>&, int, DropOperation) { return false; }
};
