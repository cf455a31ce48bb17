/*
 * Gives tests a pane that answers a table from public fields and notes many of the calls it gets.
 * showRows connects it: it sets the names, adds a column if there is none, sets the pane as
 * delegate and data source and reloads; from then on the table calls the pane. Tests change a
 * field to change an answer and read the counters and lists afterwards. TesterMessages stands
 * apart from this and replaces Qt's message handler for as long as it exists.
 */
#pragma once

// A pane as the tables meet it: data source, delegate and preview data source at once,
// recording what it is asked.
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLOutlineViewDataSource.h"
#include "app/kit/tables/VTRLOutlineViewDelegate.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"

#include <QMenu>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtMessageHandler>

#include <functional>

class RecordingTablePane : public QObject,
                           public VTRLTableViewDataSource,
                           public VTRLTableViewDelegate,
                           public VTRLQuickLookPreviewDataSource
{
public:
    QStringList names;
    // A set, so it tells which rows were asked for but not how often. The menu rows below are a
    // list and keep order and repeats.
    QSet<int> rowsAsked;
    QList<int> menuRowsAsked;
    bool allowMenus = true;
    std::function<QMenu*(int)> menuForRow;
    int scrollRequests = 0;
    QSet<int> refusedRows;
    std::function<std::optional<int>(int)> heightOfRow;
    bool typeSelectByName = false;
    int selectionChanges = 0;
    // Drops: what validate answers, and what the two were told.
    Qt::DropAction dropAnswer = Qt::CopyAction;
    QList<QUrl> validatedFiles;
    // Starts at -2 because -1 is a row value the table itself passes for a place below the rows,
    // as with menus. A -2 left here means the call never came.
    int validatedRow = -2;
    DropOperation validatedOperation = DropOperation::On;
    int acceptCount = 0;
    int acceptedRow = -2;
    // Preview items: one file per selected row, from these URLs.
    QList<QUrl> files;
    int previewCountAsked = 0;
    int screenRectAsked = 0;

    int numberOfRowsInTableView(VTRLTableView*) override { return int(names.size()); }
    // The text is made from the row number and not from names, so row 2 reads "Row 2" even where
    // its name is "Item 2". Tests use the difference to tell which source was read. In other
    // columns row 1 gives "16 KB", from 1 * 12 + 4.
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView*, VTRLTableColumn* column, int row) override
    {
        rowsAsked.insert(row);
        if (column && column->identifier() != u"name")
            return QStringLiteral("%1 KB").arg(row * 12 + 4);
        return QStringLiteral("Row %1").arg(row);
    }

    bool tableViewShouldOpenMenuForRow(VTRLTableView*, int row) override
    {
        menuRowsAsked.append(row);
        return allowMenus;
    }
    QMenu* tableViewMenuForRow(VTRLTableView*, int row) override
    {
        return menuForRow ? menuForRow(row) : nullptr;
    }
    void scrollSelectionToVisibleInTableView(VTRLTableView*) override { ++scrollRequests; }
    bool tableViewShouldSelectRow(VTRLTableView*, int row) override { return !refusedRows.contains(row); }
    void tableViewSelectionDidChange(VTRLTableView*) override { ++selectionChanges; }
    std::optional<int> tableViewHeightOfRow(VTRLTableView*, int row) override
    {
        return heightOfRow ? heightOfRow(row) : std::nullopt;
    }
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView*, VTRLTableColumn*,
                                                                      int row) override
    {
        // No value at all sends the table to the text of its first column, which an empty string
        // would not express.
        if (!typeSelectByName)
            return std::nullopt;
        return names.value(row);
    }
    Qt::DropAction tableViewValidateDrop(VTRLTableView*, const QList<QUrl>& dropped, int row,
                                         DropOperation operation) override
    {
        validatedFiles = dropped;
        validatedRow = row;
        validatedOperation = operation;
        return dropAnswer;
    }
    bool tableViewAcceptDrop(VTRLTableView*, const QList<QUrl>&, int row, DropOperation) override
    {
        ++acceptCount;
        acceptedRow = row;
        return true;
    }

    int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) override
    {
        ++previewCountAsked;
        return int(table->selectedRowIndexes().size());
    }
    std::shared_ptr<VTRLQuickLookPreviewItem> tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                                   int index) override
    {
        // An index beyond the selection gives row -1, and files.value then gives an empty URL. The
        // row travels with the item as its represented object, and the screen rectangle below is
        // found from it.
        const int row = table->selectedRowIndexes().value(index, -1);
        return VTRLQuickLookPreviewItem::previewItemWithURL(files.value(row), row);
    }
    QRect tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                            const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override
    {
        ++screenRectAsked;
        const QRect row = table->rectOfRow(item->representedObject().toInt());
        return QRect(table->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
};

// A table with one column "name" over a recording pane with the names as rows.
inline void showRows(VTRLTableView& table, RecordingTablePane& pane, const QStringList& names)
{
    pane.names = names;
    // The column is added only once, so a test may call this again on the same table to exchange
    // the rows.
    if (table.tableColumns().isEmpty()) {
        auto* column = new VTRLTableColumn(QStringLiteral("name"));
        column->setTitle(QStringLiteral("Name"));
        column->setWidth(220);
        table.addTableColumn(column);
    }
    table.setDelegate(&pane);
    table.setDataSource(&pane);
    table.reloadData();
}

inline QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("Item %1").arg(i));
    return names;
}

// Counts the model tester's complaints.
struct TesterMessages
{
    // Static because Qt's handler is a plain function without an object. Two of these alive at
    // once would share the count, and making the second would set it back to zero.
    static inline int failures = 0;
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (message.contains(u"FAIL")) {
            ++failures;
            fprintf(stderr, "%s\n", qPrintable(message));
        }
    }
    // This initialiser runs before the constructor body and both installs the handler and
    // remembers the old one. The destructor puts that one back, so nested uses must end in reverse
    // order. Meanwhile messages without "FAIL" are dropped.
    QtMessageHandler previous = qInstallMessageHandler(&TesterMessages::handler);
    TesterMessages() { failures = 0; }
    ~TesterMessages() { qInstallMessageHandler(previous); }
};
