/*
 * Turns the lists an array controller arranges into the row signals a Qt view understands, and
 * carries the selection between the two. m_rows holds the list as last announced to views;
 * arrangedObjectsChanged announces the way from it to the controller's new list and ends with both
 * equal. selectInView and selectInController pass the selection in opposite directions, and both
 * return while m_syncingSelection is set, so that neither answers the signals the other causes.
 */
#include "app/kit/tables/VTRLArrayControllerModel.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"

#include <QItemSelectionModel>

VTRLArrayControllerModel::VTRLArrayControllerModel(VTRLArrayController* controller, QList<Column> columns,
                                                   QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller), m_columns(std::move(columns))
{
    if (!controller)
        return;
    m_rows = controller->arrangedObjects();
    // The header only forward-declares the controller and so cannot name its nested enum; the
    // change travels as an int and is cast back in arrangedObjectsChanged.
    connect(controller, &VTRLArrayController::arrangedObjectsChanged, this,
            [this](VTRLArrayController::ArrangementChange change) { arrangedObjectsChanged(int(change)); });
    connect(controller, &VTRLArrayController::selectionChanged, this,
            &VTRLArrayControllerModel::selectInView);
}

int VTRLArrayControllerModel::columnWithIdentifier(const QString& identifier) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).identifier == identifier)
            return i;
    }
    return -1;
}

QVariant VTRLArrayControllerModel::objectAtRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QVariant();
}

QModelIndex VTRLArrayControllerModel::index(int row, int column, const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a row and has no children. The index carries no
    // pointer, so its row number is all that ties it to an object.
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return createIndex(row, column);
}

QModelIndex VTRLArrayControllerModel::parent(const QModelIndex&) const
{
    return {};
}

int VTRLArrayControllerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VTRLArrayControllerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant VTRLArrayControllerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QVariant object = m_rows.at(index.row());
    const Column& column = m_columns.at(index.column());
    // The path self is answered here with the object itself and never reaches the key path lookup.
    const auto valueAt = [&](const QString& keyPath) {
        return keyPath == u"self" ? object : KeyValueCoding::valueForKeyPath(object, keyPath);
    };
    switch (role) {
    case ObjectRole:
        return object;
    case ValueRole:
        return valueAt(column.keyPath);
    case Qt::DisplayRole: {
        const QVariant value = valueAt(column.keyPath);
        return column.transformer ? column.transformer(value) : value;
    }
    case Qt::DecorationRole:
        if (column.imageKeyPath.isEmpty())
            return {};
        return VTRLIconValueTransformer::transformedValue(valueAt(column.imageKeyPath));
    case Qt::ToolTipRole:
        if (!column.toolTip)
            return {};
        return column.toolTip(object);
    default:
        return {};
    }
}

Qt::ItemFlags VTRLArrayControllerModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (index.isValid() && m_selectableTest && !m_selectableTest(objectAtRow(index.row())))
        flags &= ~Qt::ItemIsSelectable;
    return flags;
}

void VTRLArrayControllerModel::setSelectableTest(std::function<bool(const QVariant&)> test)
{
    m_selectableTest = std::move(test);
    // Reads the view's selection again under the new test, so objects it refuses are left out of
    // the controller's selection at once.
    selectInController();
}

QVariant VTRLArrayControllerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section).title;
}

void VTRLArrayControllerModel::setSelectionModel(QItemSelectionModel* selectionModel)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_selectionConnections))
        disconnect(connection);
    m_selectionConnections.clear();
    m_selectionModel = selectionModel;
    if (!selectionModel)
        return;
    m_selectionConnections << connect(selectionModel, &QItemSelectionModel::selectionChanged, this,
                                      &VTRLArrayControllerModel::selectInController);
    // Here the controller wins: whatever the selection model held is replaced. The signal this
    // raises is already connected but has no effect, since selectInView holds the guard.
    selectInView();
}

void VTRLArrayControllerModel::arrangedObjectsChanged(int change)
{
    if (!m_controller)
        return;
    const QVariantList arranged = m_controller->arrangedObjects();
    // The selection model follows the rows on its own; what it reports meanwhile is not a
    // choice of the user's.
    m_syncingSelection = true;
    switch (VTRLArrayController::ArrangementChange(change)) {
    case VTRLArrayController::ArrangementChange::Inserted:
        insertRowsFromController(arranged);
        break;
    case VTRLArrayController::ArrangementChange::Removed:
        removeRowsFromController(arranged);
        break;
    case VTRLArrayController::ArrangementChange::Rearranged:
        rearrangeFromController(arranged);
        break;
    case VTRLArrayController::ArrangementChange::Reset:
        // New content may hold new instances of equal objects, with other values.
        beginResetModel();
        m_rows = arranged;
        endResetModel();
        break;
    }
    // Whatever the steps above could not express is a reset.
    if (m_rows.size() != arranged.size() || !std::equal(m_rows.begin(), m_rows.end(), arranged.begin(),
                                                        arranged.end(), KeyValueCoding::isSameObject)) {
        // For example, rows A B C and arranged A D C reported as Inserted: the run starting at D
        // never meets B, so D and C go in and the rows become A D C B C. Five rows against three
        // lead here.
        beginResetModel();
        m_rows = arranged;
        endResetModel();
    } else {
        m_rows = arranged; // the same objects; equal ones may be new instances
    }
    // Cleared first, or selectInView would return at once. It runs after the rows are final,
    // because the controller's selection counts positions in the new list.
    m_syncingSelection = false;
    selectInView();
}

void VTRLArrayControllerModel::insertRowsFromController(const QVariantList& arranged)
{
    // The rows known are a subsequence of the arranged objects: the others are inserted,
    // each run of them at once.
    qsizetype known = 0;
    for (qsizetype i = 0; i < arranged.size();) {
        // Rows A C, arranged A B D C: A matches, then B and D form the run 1 to 2, which ends
        // where C matches.
        if (known < m_rows.size() && KeyValueCoding::isSameObject(arranged.at(i), m_rows.at(known))) {
            ++known;
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < arranged.size() &&
               !(known < m_rows.size() && KeyValueCoding::isSameObject(arranged.at(i), m_rows.at(known))))
            ++i;
        // The last row is inclusive, hence i - 1. Everything before start already agrees with the
        // arranged list, so k is the right position in both lists.
        beginInsertRows({}, int(start), int(i - 1));
        for (qsizetype k = start; k < i; ++k)
            m_rows.insert(k, arranged.at(k));
        endInsertRows();
        // The inserted run pushed the next known row down by its length: in the example from 1 to
        // 3.
        known += i - start;
    }
}

void VTRLArrayControllerModel::removeRowsFromController(const QVariantList& arranged)
{
    // The arranged objects are a subsequence of the rows known: the others are removed,
    // each run of them at once.
    qsizetype kept = 0;
    for (qsizetype row = 0; row < m_rows.size();) {
        if (kept < arranged.size() && KeyValueCoding::isSameObject(m_rows.at(row), arranged.at(kept))) {
            ++kept;
            ++row;
            continue;
        }
        qsizetype end = row;
        while (end < m_rows.size() &&
               !(kept < arranged.size() && KeyValueCoding::isSameObject(m_rows.at(end), arranged.at(kept))))
            ++end;
        // Rows A B C D, arranged A D: the run is 1 to 2. Once it is removed D stands at row 1, so
        // row does not advance.
        beginRemoveRows({}, int(row), int(end - 1));
        m_rows.remove(row, end - row);
        endRemoveRows();
    }
}

void VTRLArrayControllerModel::rearrangeFromController(const QVariantList& arranged)
{
    // Must come before the persistent indexes are read: views and selection models may store their
    // indexes in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QVariantList objects;
    objects.reserve(persistent.size());
    // The objects are taken from the old rows, which is why m_rows is replaced only further down.
    for (const QModelIndex& index : persistent)
        objects.append(m_rows.value(index.row()));
    const QList<qsizetype> rows = KeyValueCoding::indexesOfObjects(arranged, objects);
    QModelIndexList moved;
    moved.reserve(persistent.size());
    // Rows A B C arranged as C A: an index on C moves from row 2 to 0, one on B becomes invalid
    // because its object has left the list. Columns stay.
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved.append(rows.at(i) < 0 ? QModelIndex()
                                    : createIndex(int(rows.at(i)), persistent.at(i).column()));
    m_rows = arranged;
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void VTRLArrayControllerModel::selectInView()
{
    if (!m_selectionModel || !m_controller || m_syncingSelection)
        return;
    m_syncingSelection = true;
    QItemSelection selection;
    const int lastColumn = int(m_columns.size()) - 1;
    for (int row : m_controller->selectionIndexes()) {
        // Positions that m_rows does not hold are skipped, and without columns there is no cell to
        // select.
        if (row < m_rows.size() && lastColumn >= 0)
            selection.select(index(row, 0), index(row, lastColumn));
    }
    m_selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

void VTRLArrayControllerModel::selectInController()
{
    if (!m_selectionModel || !m_controller || m_syncingSelection)
        return;
    m_syncingSelection = true;
    QList<int> rows;
    // The selection lists cells, not rows: a row selected across three columns adds its number
    // three times.
    for (const QModelIndex& index : m_selectionModel->selection().indexes())
        if (!m_selectableTest || m_selectableTest(objectAtRow(index.row())))
            rows.append(index.row());
    // If the controller reports the change during this call, the guard keeps selectInView from
    // rewriting the view's selection.
    m_controller->setSelectionIndexes(rows);
    m_syncingSelection = false;
}
