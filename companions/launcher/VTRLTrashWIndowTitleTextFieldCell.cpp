/*
 * Draws a list row by hand: the style paints the panel with its selection colour, then the icon
 * and the name go on top. paint() leaves the name's place to titleRect(), and sizeHint() asks for
 * the height at which the icon keeps its decoration size.
 */
#include "companions/launcher/VTRLTrashWIndowTitleTextFieldCell.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace {

constexpr qreal kMargin = 4;

} // namespace

QRectF VTRLTrashWIndowTitleTextFieldCell::titleRect(const QRectF& frame, const QSizeF& textSize)
{
    // A text 16 high in a frame 40 high starts 20 - 8 = 12 below the frame's top.
    return {frame.x(), frame.y() + frame.height() / 2 - textSize.height() / 2,
            std::min(frame.width(), textSize.width()), textSize.height()};
}

void VTRLTrashWIndowTitleTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, item.widget);

    const QRectF row = QRectF(item.rect).adjusted(kMargin, 0, -kMargin, 0);
    // A row lower than its two margins gives 0, not a negative side; a row of 40 gives 40 - 8 =
    // 32.
    const qreal side = std::max<qreal>(0, row.height() - 2 * kMargin);
    const QRectF iconFrame(row.x(), row.y() + (row.height() - side) / 2, side, side);
    const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!icon.isNull())
        painter->drawPixmap(iconFrame, icon, QRectF(icon.rect()));

    const QRectF textFrame = row.adjusted(side + kMargin, 0, 0, 0);
    const QFontMetricsF metrics(item.font);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QRectF rect = titleRect(textFrame, QSizeF(metrics.horizontalAdvance(name), metrics.height()));
    const bool selected = item.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        item.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // The view paints its other rows with the same painter, so font and pen are put back
    // afterwards.
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // A name wider than the frame loses its middle, so its beginning and its extension stay
    // readable.
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(name, Qt::ElideMiddle, rect.width()));
    painter->restore();
}

QSize VTRLTrashWIndowTitleTextFieldCell::sizeHint(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QSize icon = option.decorationSize;
    // With an icon of 32 this asks for at least 40, from which paint() takes the 8 off again.
    size.setHeight(std::max(size.height(), icon.height() + int(2 * kMargin)));
    return size;
}
