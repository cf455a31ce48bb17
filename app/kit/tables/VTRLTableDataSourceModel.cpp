/*
 * A flat model that asks for its row and column counts up front, on construction and on each
 * reload(), and for cell values only in data(). Between resets index(), rowCount() and
 * reloadRows() check against the stored counts, so rows added to the source appear only after
 * reload().
 */
#include "app/kit/tables/VTRLTableDataSourceModel.h"

#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"

VTRLTableDataSourceModel::VTRLTableDataSourceModel(VTRLTableView* table)
    : QAbstractItemModel(table), m_table(table)
{
    m_rowCount = askRowCount();
    m_columnCount = m_table ? int(m_table->tableColumns().size()) : 0;
}

int VTRLTableDataSourceModel::askRowCount() const
{
    // The source is held as a QObject, so its interface is found by a cast; an object without the
    // interface gives no rows, and a negative count becomes 0.
    auto* source = m_table ? dynamic_cast<VTRLTableViewDataSource*>(m_table->dataSource()) : nullptr;
    return source ? std::max(source->numberOfRowsInTableView(m_table), 0) : 0;
}

void VTRLTableDataSourceModel::reload()
{
    // The counts change only between the begin and end calls, because views drop their indexes and
    // ask again once the reset ends.
    beginResetModel();
    m_rowCount = askRowCount();
    m_columnCount = m_table ? int(m_table->tableColumns().size()) : 0;
    endResetModel();
}

void VTRLTableDataSourceModel::reloadRows(const QList<int>& rows, const QList<int>& columns)
{
    for (int row : rows) {
        if (row < 0 || row >= m_rowCount)
            continue;
        if (columns.isEmpty()) {
            // One signal spans the whole row. Without columns there is no last cell to name, so
            // nothing is sent.
            if (m_columnCount > 0)
                emit dataChanged(index(row, 0), index(row, m_columnCount - 1));
            continue;
        }
        for (int column : columns) {
            if (column >= 0 && column < m_columnCount)
                emit dataChanged(index(row, column), index(row, column));
        }
    }
}

QModelIndex VTRLTableDataSourceModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
        return {};
    return createIndex(row, column);
}

QModelIndex VTRLTableDataSourceModel::parent(const QModelIndex&) const
{
    return {};
}

int VTRLTableDataSourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int VTRLTableDataSourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant VTRLTableDataSourceModel::data(const QModelIndex& index, int role) const
{
    // Refuses indexes of another model and those outside the stored counts.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_table)
        return {};
    if (role != Qt::DisplayRole && role != ObjectValueRole)
        return {};
    auto* source = dynamic_cast<VTRLTableViewDataSource*>(m_table->dataSource());
    const QList<VTRLTableColumn*> columns = m_table->tableColumns();
    // The columns are read afresh while the index was checked against the count of the last reset,
    // so the two can differ.
    if (!source || index.column() >= columns.size())
        return {};
    const QVariant value =
        source->tableViewObjectValueForTableColumnRow(m_table, columns.at(index.column()), index.row());
    return VTRLTableViewBase::cellData(value, role, ObjectValueRole);
}

QVariant VTRLTableDataSourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_table)
        return {};
    return m_table->titleOfSection(section);
}

Qt::ItemFlags VTRLTableDataSourceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
