/*
 * Builds a tile whose selection is kept nowhere but in the state of its check box's cell. A click
 * changes that state first and then emits, while setSelected() sets the state and emits itself, so
 * both routes end in selectedChanged(). For the geometry, the label's measured height goes into
 * layoutFor(), a pure calculation, and layoutSubviews() applies the result to the three child
 * widgets.
 */
#include "app/shell/directories/VTRLDirectoryView.h"

#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cmath>

namespace {

constexpr qreal kLimit = 10000.0;
constexpr qreal kLabelX = 64.0;
constexpr qreal kLabelPadding = 72.0;
constexpr qreal kTileHeight = 40.0;

} // namespace

VTRLDirectoryView::Layout VTRLDirectoryView::layoutFor(const QSizeF& size, qreal labelHeight)
{
    const qreal middle = size.height() / 2;
    Layout layout;
    layout.checkBox = KitGeometry::flipRect(QRectF(8, middle - 12, 24, 24), size.height());
    layout.image = KitGeometry::flipRect(QRectF(36, middle - 12, 24, 24), size.height());
    // The rounding happens before the flip, so it moves the label up on screen: in a 40 high tile
    // a 15 high label gets ceil(12.5) = 13 from the bottom, which is 12 from the top.
    layout.label = KitGeometry::flipRect(
        QRectF(kLabelX, std::ceil(middle - labelHeight / 2), size.width() - kLabelX, labelHeight),
        size.height());
    return layout;
}

VTRLDirectoryView::VTRLDirectoryView(QWidget* parent) : VTRLView(parent)
{
    m_imageView = new QLabel(this);
    m_imageView->setScaledContents(true);

    m_label = new VTRLTextField(QString(), this);
    VTRLTextCell* cell = m_label->cell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
    cell->setTextColor(KitStyle::accentColor());
    cell->setDrawsBackground(false);
    cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);

    auto box = std::make_unique<VTRLCheckBoxCell>(QString());
    box->setButtonType(VTRLButtonCell::ButtonType::Switch);
    box->setState(VTRLButtonCell::kOnState);
    m_checkBox = new VTRLButton(std::move(box), this);
    // The click has moved the state on; the grid hears of it through the signal.
    connect(m_checkBox, &VTRLButton::clicked, this, [this] { emit selectedChanged(selected()); });
}

VTRLDirectoryView::~VTRLDirectoryView() = default;

void VTRLDirectoryView::setDirectoryInfo(const QVariantMap& info)
{
    m_directoryInfo = info;
    m_label->setStringValue(info.value(QStringLiteral("filename")).toString());
    m_imageView->setPixmap(QPixmap::fromImage(info.value(QStringLiteral("icon")).value<QImage>()));
    // A new tile is already on, so this emits only when the tile had been switched off before.
    setSelected(true);
    layoutSubviews();
}

bool VTRLDirectoryView::selected() const
{
    return m_checkBox->state() == VTRLButtonCell::kOnState;
}

void VTRLDirectoryView::setSelected(bool selected)
{
    if (selected == this->selected())
        return;
    m_checkBox->setState(selected ? VTRLButtonCell::kOnState : VTRLButtonCell::kOffState);
    m_checkBox->update();
    emit selectedChanged(selected);
}

qreal VTRLDirectoryView::labelHeight() const
{
    return m_label->cell()->cellSizeForBounds(QRectF(0, 0, kLimit, kLimit)).height();
}

QSizeF VTRLDirectoryView::requiredSize() const
{
    // Measured in a wide bound, so that the name counts in full and not as cut to the tile's
    // present width.
    const qreal labelWidth = m_label->cell()->cellSizeForBounds(QRectF(0, 0, kLimit, kLimit)).width();
    // The padding is the label's x of 64 and 8 more: a 100.3 wide name gives ceil(172.3) = 173.
    return QSizeF(std::ceil(labelWidth + kLabelPadding), kTileHeight);
}

void VTRLDirectoryView::layoutSubviews()
{
    const Layout layout = layoutFor(size(), labelHeight());
    m_checkBox->setGeometry(layout.checkBox.toRect());
    m_imageView->setGeometry(layout.image.toRect());
    m_label->setGeometry(layout.label.toAlignedRect());
}
