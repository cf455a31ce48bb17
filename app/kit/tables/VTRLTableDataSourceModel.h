#pragma once

#include <QAbstractItemModel>
#include <QPointer>

class VTRLTableView;

// The rows of a table that a data source (VTRLTableViewDataSource) supplies, one column
// per column of the table. The number of rows is asked on every reset; an object value
// only when a view asks for a cell's text or object, so a table asks only for the rows it
// shows. Main thread only.
class VTRLTableDataSourceModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The cell's object value itself, as the cells of the array controller's model answer it.
    static constexpr int ObjectValueRole = Qt::UserRole + 1;

    explicit VTRLTableDataSourceModel(VTRLTableView* table);

    // Asks the data source afresh: a reset.
    void reload();
    // The cells of the rows and columns (all columns when none are given) changed.
    void reloadRows(const QList<int>& rows, const QList<int>& columns);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int askRowCount() const;

    QPointer<VTRLTableView> m_table;
    int m_rowCount = 0;
    int m_columnCount = 0;
};
