// The applications list of the Applications pane: its rows, their cell views, menu and
// type select, the selection, and the sizing of the rows on screen.
#include "app/panes/uninstall/VTRLApplicationsListController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/panes/uninstall/VTRLApplicationTableCellView.h"
#include "app/panes/uninstall/VTRLRelicApplicationTableCellView.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace {

// A fixed frame for a row view that has not been placed yet, as its nib would give it.
constexpr qreal kNibRowWidth = 300.0;

} // namespace

VTRLApplicationsListController::VTRLApplicationsListController(
    VTRLApplicationsSizingScheduler::Prioritize prioritize, QObject* parent)
    : QObject(parent), m_sizing(std::move(prioritize))
{}

// The table is not owned and may outlive this object, so it is released here. A table destroyed
// first has already cleared the QPointer, and nothing is left to do.
VTRLApplicationsListController::~VTRLApplicationsListController()
{
    setTableView(nullptr);
}

void VTRLApplicationsListController::setTableView(VTRLTableView* table)
{
    // Setting the same table again changes nothing, so the data source and delegate are not taken
    // off and put back.
    if (m_table == table)
        return;
    if (m_table) {
        m_table->setDelegate(nullptr);
        m_table->setDataSource(nullptr);
    }
    m_table = table;
    if (m_table) {
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        // Every row is as high as the table's rows: laid out without asking each of
        // thousands of rows.
        m_table->setUniformRowHeights(true);
    }
}

// Only stores the pop-up: views already made keep their kind, and the next view asked for follows
// the new pop-up.
void VTRLApplicationsListController::setFilterPopUp(QComboBox* filterPopUp)
{
    m_filterPopUp = filterPopUp;
}

// Needs the table from setTableView() and does nothing without it. Run it once per table: a second
// call adds a second scroll connection, and each scroll would then hand over the visible rows
// twice.
void VTRLApplicationsListController::registerRowViews()
{
    if (!m_table)
        return;
    m_table->registerCellViewFactory(QString::fromLatin1(kApplicationTableCellViewIdentifier),
                                     [] { return std::make_unique<VTRLApplicationTableCellView>(); });
    m_table->registerCellViewFactory(QString::fromLatin1(kRelicApplicationTableCellViewIdentifier),
                                     [] { return std::make_unique<VTRLRelicApplicationTableCellView>(); });
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &VTRLApplicationsListController::priorizeApps);
}

// ---- Rows and selection -------------------------------------------------------------------------

QList<VTRLApplicationBundlePtr> VTRLApplicationsListController::selectedApplications() const
{
    QList<VTRLApplicationBundlePtr> selected;
    if (!m_table)
        return selected;
    // Sorted here, so that the result is in row order whatever order the table reports its
    // selection in.
    QList<int> rows = m_table->selectedRowIndexes();
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (const VTRLApplicationBundlePtr application = m_model.applicationAt(row))
            selected.append(application);
    }
    return selected;
}

QList<int> VTRLApplicationsListController::indexesOfApplications(
    const QList<VTRLApplicationBundlePtr>& applications) const
{
    return m_model.rowsOf(applications);
}

int VTRLApplicationsListController::rowOfApplication(const VTRLApplicationBundlePtr& application) const
{
    return m_model.rowOf(application);
}

void VTRLApplicationsListController::selectRows(const QList<int>& rows, bool scroll)
{
    if (!m_table)
        return;
    m_table->selectRowIndexes(rows, false);
    // The last row is the last in the caller's list, not the lowest on screen: for rows 7, 2 the
    // table scrolls to row 2.
    if (scroll && !rows.isEmpty())
        m_table->scrollRowToVisible(rows.last());
}

namespace {

// The two kinds of row are told apart by their class; a view of another class, or null, gives 0.
double requiredWidthOfView(VTRLTableCellView* view)
{
    if (auto* applicationView = dynamic_cast<VTRLApplicationTableCellView*>(view))
        return applicationView->requiredWidth();
    const auto* relicView = dynamic_cast<const VTRLRelicApplicationTableCellView*>(view);
    return relicView ? relicView->requiredWidth() : 0.0;
}

} // namespace

double VTRLApplicationsListController::requiredWidthOfApplication(const VTRLApplicationBundlePtr& application)
{
    if (!m_table || !application)
        return 0;
    const QString identifier = rowViewIdentifier();
    // The measuring view is kept between calls and replaced only when the pop-up has switched
    // between relic rows and application rows, since the two kinds measure differently.
    if (!m_measuringView || m_measuringView->identifier() != identifier)
        m_measuringView = m_table->makeViewWithIdentifier(identifier);
    if (!m_measuringView)
        return 0;
    // The application must be set before measuring, because the row's texts come from it.
    m_measuringView->setObjectValue(VTRLModelObject::variant(application));
    // As a row's view is made, before the table places it.
    m_measuringView->setFrame(QRectF(0, 0, std::max<qreal>(kNibRowWidth, m_table->viewport()->width()),
                                     VTRLApplicationTableCellView::kRowHeight));
    return requiredWidthOfView(m_measuringView.get());
}

// Runs on each scroll through the connection made in registerRowViews(). It finds the first and
// last row on screen and passes them on together with the whole row list.
void VTRLApplicationsListController::priorizeApps()
{
    // Rows only where the list shows any (the view has a height).
    int first = 0;
    // First 0 with last -1 is the empty range, kept when there is no table, no row or no height.
    int last = -1;
    if (m_table && m_model.rowCount() > 0 && m_table->viewport()->height() > 0) {
        const int height = m_table->viewport()->height();
        // A negative answer at the top edge counts as row 0.
        first = std::max(m_table->rowAtPoint(QPoint(0, 0)), 0);
        // The lowest visible pixel is height - 1. When the rows end above it, the answer is
        // negative and the last row is used: 5 rows in a tall table give the range 0 to 4.
        last = m_table->rowAtPoint(QPoint(0, height - 1));
        if (last < 0)
            last = m_model.rowCount() - 1;
    }
    // Also called with the empty range, so the scheduler learns that nothing is on screen and does
    // not keep an earlier range.
    m_sizing.setVisibleRows(m_model.rows(), first, last);
}

// ---- The table's data source and delegate ---------------------------------------------------------

bool VTRLApplicationsListController::isListedRow(VTRLTableView* table, int row) const
{
    return table == m_table && row >= 0 && row < m_model.rowCount();
}

QString VTRLApplicationsListController::rowViewIdentifier() const
{
    // Without a pop-up the rows are application rows.
    const bool relics =
        m_filterPopUp && m_filterPopUp->currentData().toInt() == VTRLApplicationsListModel::kFilterRelics;
    return QString::fromLatin1(relics ? kRelicApplicationTableCellViewIdentifier
                                      : kApplicationTableCellViewIdentifier);
}

int VTRLApplicationsListController::numberOfRowsInTableView(VTRLTableView* table)
{
    return table == m_table ? m_model.rowCount() : 0;
}

QVariant VTRLApplicationsListController::tableViewObjectValueForTableColumnRow(VTRLTableView* table,
                                                                               VTRLTableColumn* column,
                                                                               int row)
{
    Q_UNUSED(column)
    if (!isListedRow(table, row))
        return {};
    return VTRLModelObject::variant(m_model.applicationAt(row));
}

std::unique_ptr<VTRLTableCellView>
VTRLApplicationsListController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                               int row)
{
    Q_UNUSED(column)
    if (!isListedRow(table, row))
        return nullptr;
    std::unique_ptr<VTRLTableCellView> view = table->makeViewWithIdentifier(rowViewIdentifier());
    if (!view)
        return nullptr;
    // The range check above comes first, so the row is known to be within the model here.
    const VTRLApplicationBundlePtr application = m_model.applicationAt(row);
    view->setObjectValue(VTRLModelObject::variant(application));
    // As the nib made it, until the table places it.
    view->setFrame(QRectF(0, 0, std::max<qreal>(kNibRowWidth, table->viewport()->width()),
                          VTRLApplicationTableCellView::kRowHeight));
    view->setToolTip(VTRLTooltipAuxiliaries::tooltipStringForPath(application));
    return view;
}

std::optional<QString>
VTRLApplicationsListController::tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                           VTRLTableColumn* column, int row)
{
    Q_UNUSED(column)
    if (!isListedRow(table, row))
        return std::nullopt;
    // The application is used without a null check, relying on isListedRow() having bounded the
    // row.
    return m_model.applicationAt(row)->displayName();
}

// Tests only that a row was hit; the upper bound and the table are checked in
// tableViewMenuForRow(), which returns null for a row not listed.
bool VTRLApplicationsListController::tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
{
    Q_UNUSED(table)
    return row >= 0;
}

QMenu* VTRLApplicationsListController::tableViewMenuForRow(VTRLTableView* table, int row)
{
    if (!isListedRow(table, row))
        return nullptr;
    // The menu has no parent and is not kept here, so whoever receives it decides how long it
    // lives.
    auto* menu = new QMenu;
    QAction* action = menu->addAction(KitStrings::localizedString(QStringLiteral("_REVEAL_IN_FINDER_")));
    action->setObjectName(QStringLiteral("revealAction"));
    // The action carries the application, not the row number, so sorting or filtering the list
    // while the menu is open cannot change which application is revealed.
    action->setData(VTRLModelObject::variant(m_model.applicationAt(row)));
    connect(action, &QAction::triggered, this, [this, action] { emit revealRequested(action->data()); });
    return menu;
}

void VTRLApplicationsListController::tableViewSelectionDidChange(VTRLTableView* table)
{
    if (table == m_table)
        emit selectionDidChange();
}

void VTRLApplicationsListController::scrollSelectionToVisibleInTableView(VTRLTableView* table)
{
    if (!m_table || !table)
        return;
    const int row = m_table->selectedRow();
    // A negative row means that nothing is selected.
    if (row >= 0)
        table->scrollRowToVisible(row);
}
