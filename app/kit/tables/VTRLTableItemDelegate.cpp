#include "app/kit/tables/VTRLTableItemDelegate.h"

#include "app/kit/cells/VTRLTextCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLTableViewBase.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal kCellInset = 3;

} // namespace

VTRLTableItemDelegate::VTRLTableItemDelegate(VTRLTableViewBase* table)
    : QStyledItemDelegate(table), m_table(table)
{}

void VTRLTableItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const int row = m_table->rowForIndex(index);
    if (VTRLTableCellView* view = m_table->viewAtColumnRow(index.column(), row, true)) {
        view->setFrame(option.rect);
        view->setObjectValue(m_table->objectValueAtColumnRow(index.column(), row));
        view->setRowSelected(selected);
        view->setBackgroundStyle(selected ? VTRLTableCellView::BackgroundStyle::Dark
                                          : VTRLTableCellView::BackgroundStyle::Light);
        VTRLCellContext context;
        context.rowSelected = selected;
        context.windowActive = option.state & QStyle::State_Active;
        view->paint(*painter, context);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The icon, if any, at the left, then the text centred vertically.
    // Clear of the 3-pixel frame of a row whose menu is open.
    QRectF textRect = QRectF(opt.rect).adjusted(kCellInset, 0, -kCellInset, 0);
    if (!opt.icon.isNull()) {
        const int side = std::min(opt.rect.height() - 4, opt.decorationSize.height());
        const QRect iconRect(int(textRect.x()), opt.rect.y() + (opt.rect.height() - side) / 2, side, side);
        opt.icon.paint(painter, iconRect);
        textRect.setLeft(iconRect.right() + 5);
    }
    VTRLTextCell cell(opt.text);
    cell.setFont(opt.font);
    cell.setTextColor(KitStyle::textColor());
    const qreal textHeight = QFontMetricsF(opt.font).height();
    const QRectF line(textRect.x(), textRect.y() + (textRect.height() - textHeight) / 2, textRect.width(),
                      textHeight);
    VTRLCellContext context;
    context.rowSelected = selected;
    cell.drawInteriorWithFrame(*painter, line, context);
}

QSize VTRLTableItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the height matters to the table; asking the model for the text would ask a data
    // source for rows that are not shown.
    Q_UNUSED(option);
    return QSize(1, m_table->heightOfRowAtIndex(index));
}
