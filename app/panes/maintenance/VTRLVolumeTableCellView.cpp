/*
 * Builds and lays out the row of a volume: icon on the left, name above an info line in the
 * middle, used-space disc on the right. The constructor creates the four elements and binds the
 * icon and both labels by key, while the disc gets no binding here. On each layout,
 * layoutElements() measures the label fonts and passes the heights to layout(), which only
 * calculates, then applies the resulting rectangles as frames.
 */
#include "app/panes/maintenance/VTRLVolumeTableCellView.h"

#include "app/kit/bindings/VTRLVolumeSizeValueTransformer.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/panes/maintenance/VTRLVolumeSpaceView.h"

#include <QFontMetricsF>

#include <algorithm>

VTRLVolumeTableCellView::Layout VTRLVolumeTableCellView::layout(const QRectF& bounds, qreal nameHeight,
                                                                qreal infoHeight)
{
    Layout parts;
    // The icon, the text block and the disc are each centred on this height, so they stay aligned
    // in a row of any height.
    const qreal middle = bounds.y() + bounds.height() / 2;
    parts.icon = QRectF(bounds.x() + kIconX, middle - kIconSide / 2, kIconSide, kIconSide);
    parts.disc =
        QRectF(bounds.right() - kRightMargin - kDiscSide, middle - kDiscSide / 2, kDiscSide, kDiscSide);
    const qreal x = bounds.x() + kTextX;
    // The text takes the space left between the icon's side and the disc. In a very narrow row
    // that difference goes negative, and the clamp makes the width 0 instead.
    const qreal width = std::max<qreal>(0, parts.disc.left() - kGap - x);
    // Both lines and their gap are centred as one block: with heights of 16 and 12 and a gap of 2,
    // say, it starts 15 above the middle.
    const qreal top = middle - (nameHeight + kLineGap + infoHeight) / 2;
    parts.name = QRectF(x, top, width, nameHeight);
    parts.info = QRectF(x, top + nameHeight + kLineGap, width, infoHeight);
    return parts;
}

VTRLVolumeTableCellView::VTRLVolumeTableCellView()
    : m_iconImageView(addImageView(QStringLiteral("iconImageView"))),
      m_nameLabel(addTextField(QStringLiteral("nameLabel"))),
      m_infoLabel(addTextField(QStringLiteral("infoLabel"))),
      m_volumeSpaceView(
          static_cast<VTRLVolumeSpaceView*>(addElement(std::make_unique<VTRLVolumeSpaceView>())))
{
    setIdentifier(QStringLiteral("volumeTableCellView"));
    // The key "self" hands the transformer the whole object instead of one of its properties.
    m_iconImageView->bindValue(QStringLiteral("self"), &VTRLIconValueTransformer::transformedValue);
    m_nameLabel->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), kNamePoints));
    m_nameLabel->textCell()->setTextColor(KitStyle::textGreyColor());
    // Cutting in the middle keeps the start and the end of a long name readable.
    m_nameLabel->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateMiddle);
    m_nameLabel->bindValue(QStringLiteral("localizedFilename"));
    m_infoLabel->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), kInfoPoints));
    m_infoLabel->textCell()->setTextColor(KitStyle::secondaryGreyColor());
    m_infoLabel->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    m_infoLabel->bindValue(QStringLiteral("self"), &VTRLVolumeSizeValueTransformer::transformedValue);
}

void VTRLVolumeTableCellView::layoutElements(const QRectF& bounds)
{
    const Layout parts = layout(bounds, QFontMetricsF(m_nameLabel->textCell()->font()).height(),
                                QFontMetricsF(m_infoLabel->textCell()->font()).height());
    m_iconImageView->setFrame(parts.icon);
    m_nameLabel->setFrame(parts.name);
    m_infoLabel->setFrame(parts.info);
    // The disc is painted into this frame, and its equal sides keep the circle and the wedge
    // matched.
    m_volumeSpaceView->setFrame(parts.disc);
}
