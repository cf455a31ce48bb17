#pragma once

#include <QVariant>

class VTRLTableColumn;
class VTRLTableView;

// The rows of a table that has no model of its own: their number and the object value of
// each cell, asked only for the rows the table shows. Held weakly by the table: the
// object implementing this must be a QObject.
class VTRLTableViewDataSource
{
public:
    virtual ~VTRLTableViewDataSource() = default;

    virtual int numberOfRowsInTableView(VTRLTableView* table) = 0;
    virtual QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                           int row) = 0;
};
