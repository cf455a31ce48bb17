#pragma once

#include <QStyledItemDelegate>

class VTRLTableViewBase;

// How a table's cells are drawn: the cell view the table keeps for the cell, given its
// frame, object value and background style; without one the cell's text on the row the
// row view has drawn, never the style's own selection, focus or hover background, in
// white on a selected row. Every row is as high as the table says.
class VTRLTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit VTRLTableItemDelegate(VTRLTableViewBase* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    VTRLTableViewBase* m_table;
};
