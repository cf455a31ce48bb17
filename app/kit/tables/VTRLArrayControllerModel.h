#pragma once

#include "app/kit/drawing/ValueTransformers.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QItemSelectionModel;
class VTRLArrayController;

// An array controller's arranged objects as the rows of a table (a QTreeView), one column
// per entry of the builder's list. Additions and removals arrive as row insertions and
// removals, a new order or filter as a layout change that keeps persistent indexes on
// their objects, new content as a reset. With a selection model, the view's selection and
// the controller's follow each other both ways. Main thread only.
class VTRLArrayControllerModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role
    {
        ObjectRole = Qt::UserRole + 1, // the row's object
        ValueRole,                     // the value at the column's key path, untransformed
    };

    struct Column
    {
        QString identifier;
        QString keyPath;
        // Turns the value into what is shown (DisplayRole); none shows the value itself.
        ValueTransformers::Transformer transformer = {};
        QString title = {};
        // The key path of the image (DecorationRole, through VTRLIconValueTransformer);
        // empty for a column without one. "self" is the row's object.
        QString imageKeyPath = {};
        // The tool tip of a row's object, made when a tool tip is asked for.
        std::function<QString(const QVariant&)> toolTip = {};
    };

    VTRLArrayControllerModel(VTRLArrayController* controller, QList<Column> columns,
                             QObject* parent = nullptr);

    VTRLArrayController* controller() const { return m_controller; }
    QList<Column> columns() const { return m_columns; }
    // The column of that identifier; -1 for none.
    int columnWithIdentifier(const QString& identifier) const;
    // The object of a row; an invalid QVariant outside the rows.
    QVariant objectAtRow(int row) const;

    // Keeps the selection model's selected rows and the controller's selection equal,
    // starting from the controller's. Null ends it.
    void setSelectionModel(QItemSelectionModel* selectionModel);
    // Which rows' objects may be selected (all when empty): a row it refuses is neither
    // selectable in the view (its flags) nor taken into the controller's selection.
    void setSelectableTest(std::function<bool(const QVariant& object)> test);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void arrangedObjectsChanged(int change);
    void insertRowsFromController(const QVariantList& arranged);
    void removeRowsFromController(const QVariantList& arranged);
    void rearrangeFromController(const QVariantList& arranged);
    void selectInView();
    void selectInController();

    QPointer<VTRLArrayController> m_controller;
    QList<Column> m_columns;
    QVariantList m_rows; // the arranged objects as the view knows them
    QPointer<QItemSelectionModel> m_selectionModel;
    QList<QMetaObject::Connection> m_selectionConnections;
    bool m_syncingSelection = false;
    std::function<bool(const QVariant&)> m_selectableTest;
};
