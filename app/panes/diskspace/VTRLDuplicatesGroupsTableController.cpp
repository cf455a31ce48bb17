/*
 * Connects the array controller of duplicate groups to the table that shows them, and to the
 * filter that narrows them. The array controller holds the arranged groups, the selection and the
 * predicate; this class sets up the table, supplies its cells and turns changes into signals for
 * its owner. One RepeatedTitles object is shared by all the cells and marked out of date whenever
 * the titles may have changed. A filter must be set before resetFilter() is called.
 */
#include "app/panes/diskspace/VTRLDuplicatesGroupsTableController.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/panes/common/RepeatedTitles.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupTableCellView.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewController.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"

#include <QEvent>
#include <QHeaderView>

#include <algorithm>

namespace {

constexpr char kGroupColumn[] = "group";

} // namespace

VTRLDuplicatesGroupsTableController::VTRLDuplicatesGroupsTableController(VTRLTableView* table,
                                                                         VTRLArrayController* groups,
                                                                         QObject* parent)
    : QObject(parent), m_table(table), m_groups(groups)
{
    // Connected before the table's model is made: a new selection is told before the table
    // follows it.
    connect(m_groups, &VTRLArrayController::selectionChanged, this, [this] { emit selectionDidChange(); });
    // The list is reached through a weak pointer, because cells and the cell factory share the
    // titles and may hold them after the array controller is gone; the list is then empty.
    const QPointer<VTRLArrayController> shown = m_groups;
    m_repeatedTitles = std::make_shared<RepeatedTitles>(
        [shown] { return shown ? shown->arrangedObjects() : QVariantList(); },
        &VTRLDuplicatesGroupTableCellView::titleOfGroup);
    // Sorting, filtering or removing groups can make a title repeat or become unique.
    connect(m_groups, &VTRLArrayController::arrangedObjectsChanged, this,
            [this] { m_repeatedTitles->invalidate(); });
    m_table->setHeaderHidden(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setRowHeight(VTRLDuplicatesGroupTableCellView::kRowHeight);
    auto* column = new VTRLTableColumn(QLatin1String(kGroupColumn));
    column->setResizingMask(VTRLTableColumn::AutoresizingMask);
    m_table->addTableColumn(column);
    auto* model = new VTRLArrayControllerModel(
        m_groups, {{QLatin1String(kGroupColumn), QStringLiteral("localizedFiletype")}}, m_table);
    m_table->setModel(model);
    // This has to follow setModel(), which gives the view a new selection model; one fetched
    // earlier would not be the one in use.
    model->setSelectionModel(m_table->selectionModel());
    // The only column is also the last, so it fills the table's width.
    m_table->header()->setStretchLastSection(true);
    m_table->registerCellViewFactory(
        QLatin1String(VTRLDuplicatesGroupTableCellView::kIdentifier),
        [titles = m_repeatedTitles] { return std::make_unique<VTRLDuplicatesGroupTableCellView>(titles); });
    m_table->setDelegate(this);
    // Paint events go to the viewport, not to the table itself, so the filter sits there.
    m_table->viewport()->installEventFilter(this);
}

VTRLDuplicatesGroupsTableController::~VTRLDuplicatesGroupsTableController()
{
    if (m_table && m_table->viewport())
        m_table->viewport()->removeEventFilter(this);
}

bool VTRLDuplicatesGroupsTableController::eventFilter(QObject* watched, QEvent* event)
{
    // A title can change while the arranged list stays the same, for instance when a group's first
    // file is another one. Invalidating before each paint keeps the folder texts right; the event
    // itself goes on to the viewport.
    if (event->type() == QEvent::Paint && m_table && watched == m_table->viewport())
        m_repeatedTitles->invalidate();
    return QObject::eventFilter(watched, event);
}

std::shared_ptr<VTRLDuplicatesGroup> VTRLDuplicatesGroupsTableController::selectedGroup() const
{
    // Anything but exactly one selected object gives null, and so does an object that is no group.
    const QVariantList selected = m_groups->selectedObjects();
    return selected.size() == 1 ? std::dynamic_pointer_cast<VTRLDuplicatesGroup>(
                                      VTRLModelObject::fromVariant(selected.first()))
                                : nullptr;
}

// Measures every arranged group with a single cell that is never put in the table, and returns the
// largest wish, or 0 for an empty list. Rows scrolled out of sight count too.
qreal VTRLDuplicatesGroupsTableController::fittingWidth(qreal rowWidth) const
{
    qreal width = 0;
    m_repeatedTitles->invalidate();
    VTRLDuplicatesGroupTableCellView cell(m_repeatedTitles);
    cell.setFrame(QRectF(0, 0, rowWidth, VTRLDuplicatesGroupTableCellView::kRowHeight));
    for (const QVariant& group : m_groups->arrangedObjects()) {
        cell.setObjectValue(group);
        width = std::max(width, cell.fittingWidth());
    }
    // Clearing the value makes the badge drop the last group and its observations.
    cell.setObjectValue(QVariant());
    return width;
}

void VTRLDuplicatesGroupsTableController::scrollSelectionToVisible()
{
    // A negative index means that nothing is selected, so the table stays where it is.
    const int row = m_groups->selectionIndex();
    if (row >= 0)
        m_table->scrollRowToVisible(row);
}

// ---- The filter ---------------------------------------------------------------------------------

void VTRLDuplicatesGroupsTableController::setFilterViewController(
    VTRLDuplicatesGroupsFilterViewController* filter)
{
    m_filter = filter;
    // From here on each change of the choices comes back to this object. The current choices are
    // applied at once, without the two filter signals.
    m_filter->setDelegate(this);
    m_groups->setFilterPredicate(m_filter->filter());
}

void VTRLDuplicatesGroupsTableController::resetFilter(bool quiet)
{
    // With the delegate taken away, reset() reports to nobody, so neither filter signal is
    // emitted. The predicate must then be set by hand below. When not quiet, reset() reaches the
    // delegate method, which does both.
    if (quiet)
        m_filter->setDelegate(nullptr);
    m_filter->reset();
    if (quiet) {
        m_filter->setDelegate(this);
        m_groups->setFilterPredicate(m_filter->filter());
    }
}

void VTRLDuplicatesGroupsTableController::duplicatesGroupsFilterViewControllerFilterDidChange(
    VTRLDuplicatesGroupsFilterViewController* controller)
{
    // The two signals enclose the change, so a listener can note something such as the selection
    // before the list is rearranged and act on it afterwards.
    emit filterWillChange();
    m_groups->setFilterPredicate(controller->filter());
    emit filterDidChange();
}

// ---- The table ----------------------------------------------------------------------------------

std::unique_ptr<VTRLTableCellView>
VTRLDuplicatesGroupsTableController::tableViewViewForTableColumnRow(VTRLTableView* table,
                                                                    VTRLTableColumn* column, int row)
{
    Q_UNUSED(row)
    if (!table || !column)
        return nullptr;
    // Each row uses the same kind of cell, so the row number plays no part.
    return table->makeViewWithIdentifier(QLatin1String(VTRLDuplicatesGroupTableCellView::kIdentifier));
}

bool VTRLDuplicatesGroupsTableController::tableViewShouldOpenMenuForRow(VTRLTableView*, int)
{
    return false;
}

void VTRLDuplicatesGroupsTableController::scrollSelectionToVisibleInTableView(VTRLTableView*)
{
    scrollSelectionToVisible();
}
