#pragma once

#include "app/kit/tables/VTRLOutlineViewDelegate.h"
#include "app/kit/tables/VTRLTableViewBase.h"

#include <QHash>
#include <QVariant>

class VTRLOutlineDataSourceModel;

// A tree of rows: the related files of an application. Its items come from a data source
// (setDataSource) through a model that builds them lazily. Rows are the shown items, top
// to bottom; items are known by identity. Expanded items stay expanded across reloads.
// Unlike a table, it frames no row while a menu is open and the preview panel does not
// follow its selection.
class VTRLOutlineView : public VTRLTableViewBase
{
    Q_OBJECT

public:
    explicit VTRLOutlineView(QWidget* parent = nullptr);
    ~VTRLOutlineView() override;

    // A VTRLOutlineViewDataSource (a QObject). Null ends it.
    QObject* dataSource() const { return m_dataSource; }
    void setDataSource(QObject* dataSource);

    // Never alternating row colours, whatever is set.
    bool usesAlternatingRowBackgroundColors() const { return false; }

    int numberOfRows() const override;
    QModelIndex indexAtRow(int row, int column = 0) const override;
    int rowForIndex(const QModelIndex& index) const override;
    int heightOfRowAtIndex(const QModelIndex& index) const override;
    void setDelegate(QObject* delegate) override;
    void addTableColumn(VTRLTableColumn* column) override;
    void reloadData() override;

    // The item of a row; an invalid QVariant outside the rows.
    QVariant itemAtRow(int row) const;
    // The row of an item; −1 when it is not shown.
    int rowForItem(const QVariant& item) const;
    // The parent of an item; an invalid QVariant for a top-level item and for an unknown one.
    QVariant parentForItem(const QVariant& item) const;
    // 0 for a top-level item; −1 for an unknown one.
    int levelForItem(const QVariant& item) const;
    void expandItem(const QVariant& item, bool expandChildren = false);
    void collapseItem(const QVariant& item, bool collapseChildren = false);
    bool isItemExpanded(const QVariant& item) const;
    // Forgets which items were expanded: the next reload shows every item collapsed, and
    // keeps only what is expanded from then on.
    void forgetExpandedItems();
    // Asks for the item's values again; with children, for its children too (an invalid item: all).
    void reloadItem(const QVariant& item, bool reloadChildren = false);

    // The item of an index of the outline's model.
    QVariant itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const QVariant& item) const;

protected:
    bool shouldOpenMenuAtRow(int row) override;
    QMenu* menuForRowFromDelegate(int row) override;
    bool shouldSelectRow(int row) const override;
    void selectionDidChange() override;
    std::unique_ptr<VTRLTableCellView> makeCellViewForColumnRow(int column, int row) const override;

private:
    VTRLOutlineViewDelegate* outlineDelegate() const;
    void watchModel();
    void invalidateRows() const;
    void buildRows() const;
    void appendRows(const QModelIndex& parent) const;
    void restoreExpansion(const QModelIndex& parent);
    bool wasExpanded(const QVariant& item) const;
    void noteExpanded(const QModelIndex& index, bool expanded);

    QPointer<QObject> m_dataSource;
    VTRLOutlineDataSourceModel* m_dataSourceModel = nullptr;
    QVariantList m_expandedItems;
    bool m_restoring = false;
    // The shown rows, built when asked for after a change.
    mutable bool m_rowsValid = false;
    mutable QList<QModelIndex> m_rows;
    mutable QHash<QModelIndex, int> m_rowOfIndex;
    QList<QMetaObject::Connection> m_modelConnections;
};
