#pragma once

#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>

// A row of the trash window's list: the application's icon, then its name centred
// vertically in the rest of the row, cut to the row's width.
class VTRLTrashWIndowTitleTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a text of textSize is drawn in frame: at the frame's left, centred vertically,
    // as wide as the smaller of the frame and the text, as high as the text.
    static QRectF titleRect(const QRectF& frame, const QSizeF& textSize);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
